# The web engine: its headers for the shell, and the engine itself loaded with the shell's first
# call into it (gtk/web_engine_loader.cpp), so that the start to the tray does not load and
# relocate it. Included from this folder's CMakeLists.txt.
add_library(zevrik_web_engine_headers INTERFACE)
target_include_directories(zevrik_web_engine_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:PkgConfig::WEBKIT,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(zevrik_web_engine_headers INTERFACE
  $<TARGET_PROPERTY:PkgConfig::WEBKIT,INTERFACE_COMPILE_OPTIONS>)
target_link_libraries(zevrik_linux PUBLIC zevrik_web_engine_headers)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  enable_language(ASM)
  # The entries are written from the shell's own calls into the engine, found in its archive.
  set(zevrik_web_engine_entries ${CMAKE_CURRENT_BINARY_DIR}/web_engine_entries.S)
  add_custom_command(
    OUTPUT ${zevrik_web_engine_entries}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVE=$<TARGET_FILE:zevrik_linux>
            -DOUTPUT=${zevrik_web_engine_entries} -P ${CMAKE_CURRENT_LIST_DIR}/web_engine_entries.cmake
    DEPENDS zevrik_linux ${CMAKE_CURRENT_LIST_DIR}/web_engine_entries.cmake
    VERBATIM)
  add_library(zevrik_web_engine STATIC ${zevrik_web_engine_entries}
    ${CMAKE_CURRENT_LIST_DIR}/gtk/web_engine_loader.cpp)
  # The one library to load (webkit2gtk-4.1's soname): it brings JavaScriptCore and libsoup.
  target_compile_definitions(zevrik_web_engine PRIVATE
    ZEVRIK_WEB_ENGINE_LIBRARY="libwebkit2gtk-4.1.so.0")
  target_link_libraries(zevrik_web_engine PRIVATE zevrik_base ${CMAKE_DL_LIBS})
  target_link_libraries(zevrik_linux INTERFACE zevrik_web_engine)
else()
  # Elsewhere the entries are not written: the program links the engine.
  target_link_libraries(zevrik_linux PUBLIC PkgConfig::WEBKIT)
endif()
