# The shell's plugins on Linux (clipboard, notifications, dialogs, file writes, launch at login,
# updater, process control) with the logic of launch at login and of the updater. Included from
# this folder's list.
target_sources(zevrik_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autostart_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fs_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_plugin.cpp
)
