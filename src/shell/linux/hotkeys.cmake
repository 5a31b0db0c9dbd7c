# Global shortcuts on X11 (included from this folder's list).
add_library(zevrik_x11hotkeys STATIC
  ${CMAKE_CURRENT_LIST_DIR}/x11_global_shortcuts.cpp
)
target_link_libraries(zevrik_x11hotkeys PUBLIC zevrik_store PkgConfig::GTK3 PkgConfig::X11LIBS)
