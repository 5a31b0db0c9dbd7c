# The web engine: its headers for the shell, and the engine itself loaded with the shell's first
# call into it (gtk/web_engine_loader.cpp), so that the start to the tray does not load and
# relocate it. Included from this folder's CMakeLists.txt.
add_library(zevrik_web_engine_headers INTERFACE)
target_include_directories(zevrik_web_engine_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:PkgConfig::WEBKIT,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(zevrik_web_engine_headers INTERFACE
  $<TARGET_PROPERTY:PkgConfig::WEBKIT,INTERFACE_COMPILE_OPTIONS>)
target_link_libraries(zevrik_linux PUBLIC zevrik_web_engine_headers)

include(${PROJECT_SOURCE_DIR}/cmake/lazy_library.cmake)
if(ZEVRIK_LAZY_LIBRARIES)
  zevrik_lazy_library(zevrik_web_engine FROM zevrik_linux PREFIXES "webkit|jsc|soup"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gtk/web_engine_loader.cpp)
  # webkit2gtk-4.1's soname.
  target_compile_definitions(zevrik_web_engine PRIVATE
    ZEVRIK_WEB_ENGINE_LIBRARY="libwebkit2gtk-4.1.so.0")
else()
  target_link_libraries(zevrik_linux PUBLIC PkgConfig::WEBKIT)
endif()
