# Monitor capture on X11 (RandR, MIT-SHM).
target_sources(zevrik_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/x11/x11_screen_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11/edid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11/pixel_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11/xsettings.cpp
)
