# The Wayland backends (chosen at start when GDK runs on Wayland): outputs and screencopy on a
# connection of their own, the Screenshot portal, layer-shell windows, the capture action.
# Protocol code comes from wayland-scanner at build time. Included from this folder's list.
set(zevrik_wl_gen ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${zevrik_wl_gen})
set(zevrik_wl_protocols
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wlr-screencopy-unstable-v1.xml
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wlr-data-control-unstable-v1.xml
  ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml
)
set(zevrik_wl_sources)
foreach(xml ${zevrik_wl_protocols})
  get_filename_component(base ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${zevrik_wl_gen}/${base}-client.h ${zevrik_wl_gen}/${base}.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${zevrik_wl_gen}/${base}-client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${zevrik_wl_gen}/${base}.c
    DEPENDS ${xml}
    VERBATIM)
  list(APPEND zevrik_wl_sources ${zevrik_wl_gen}/${base}-client.h ${zevrik_wl_gen}/${base}.c)
endforeach()
target_sources(zevrik_linux PRIVATE
  ${zevrik_wl_sources}
  ${CMAKE_CURRENT_LIST_DIR}/portal/portal_screenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wayland_data_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/gnome_keybinding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/kglobalaccel_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wayland_global_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wayland_layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wayland_outputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wayland_screen_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland/wayland_session.cpp
)
target_include_directories(zevrik_linux PRIVATE ${zevrik_wl_gen})
target_link_libraries(zevrik_linux PUBLIC PkgConfig::WAYLAND)
