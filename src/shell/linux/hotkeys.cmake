# Global shortcuts on X11 (included from this folder's list).
target_sources(zevrik_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/x11/x11_global_shortcuts.cpp
)
