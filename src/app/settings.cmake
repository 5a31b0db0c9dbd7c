# Settings record and store, hotkey registration (included from this folder's list). A library
# of their own, so that their tests need only the store and not the whole program.
add_library(zevrik_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hotkey.cpp
)
target_link_libraries(zevrik_settings PUBLIC zevrik_store)
target_link_libraries(zevrik_app PUBLIC zevrik_settings)
