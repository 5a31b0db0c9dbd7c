# The credential store on libsecret. Included from this folder's CMakeLists.txt.
target_sources(zevrik_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/plugins/secret_credentials.cpp
)
target_link_libraries(zevrik_linux PUBLIC PkgConfig::SECRET)
