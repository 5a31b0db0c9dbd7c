# Monitor capture on X11 (RandR, MIT-SHM).
add_library(zevrik_x11capture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/x11_screen_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xsettings.cpp
)
target_link_libraries(zevrik_x11capture PUBLIC zevrik_shell PkgConfig::X11LIBS)
