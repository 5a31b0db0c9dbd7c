# zevrik_lazy_library(NAME FROM <static library> PREFIXES <"a|b"> SOURCES <binder .cpp>)
# The library NAME holds the entries of FROM's calls into functions named PREFIX_...
# (lazy_entries.cmake) and the binder that loads their shared library at the first call
# (base/lazy_library.hpp). FROM links it, so whatever links FROM gets the entries. x86-64 only.
function(zevrik_lazy_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FROM;PREFIXES" "SOURCES")
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.c)
  add_custom_command(
    OUTPUT ${entries}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVE=$<TARGET_FILE:${arg_FROM}>
            -DPREFIXES=${arg_PREFIXES} -DSET=${name} -DOUTPUT=${entries}
            -P ${PROJECT_SOURCE_DIR}/cmake/lazy_entries.cmake
    DEPENDS ${arg_FROM} ${PROJECT_SOURCE_DIR}/cmake/lazy_entries.cmake
    VERBATIM)
  add_library(${name} STATIC ${entries} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE zevrik_base ${CMAKE_DL_LIBS})
  target_link_libraries(${arg_FROM} INTERFACE ${name})
endfunction()

# Where the entries can be written.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT WIN32)
  set(ZEVRIK_LAZY_LIBRARIES ON)
else()
  set(ZEVRIK_LAZY_LIBRARIES OFF)
endif()
