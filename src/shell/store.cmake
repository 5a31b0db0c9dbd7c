# The key-value store and the portable shortcut parser (included from this folder's list).
add_library(zevrik_store STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kv_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcut_parse.cpp
)
target_link_libraries(zevrik_store PUBLIC zevrik_shell nlohmann_json::nlohmann_json)
