# The shell's plugins on Linux (clipboard, notifications, dialogs, file writes, launch at login,
# updater, process control) with the logic of launch at login and of the updater. Included from
# this folder's list.
target_sources(zevrik_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/plugins/autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins/autostart_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins/clipboard_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins/dialog_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins/fs_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins/notification_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins/process_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater/updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater/updater_plugin.cpp
)
