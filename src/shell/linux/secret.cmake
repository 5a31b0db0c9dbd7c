# The credential store on libsecret. Included from this folder's CMakeLists.txt.
add_library(zevrik_secret STATIC
  ${CMAKE_CURRENT_LIST_DIR}/secret_credentials.cpp
)
target_link_libraries(zevrik_secret PUBLIC zevrik_shell PkgConfig::SECRET)
