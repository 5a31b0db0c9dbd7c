# The shell's plugins on Linux (clipboard, notifications, dialogs, file writes, launch at login,
# updater, process control) with the portable logic they rest on. Included from this folder's list.
add_library(zevrik_plugins STATIC
  ${CMAKE_CURRENT_LIST_DIR}/autostart_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fs_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_plugin.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/autostart.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/http_get.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/minisign.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/semver.cpp
  ${PROJECT_SOURCE_DIR}/src/shell/updater.cpp
)
# The plugins reach the host (windows, page permissions) in zevrik_linux, which links this
# library in turn: a cycle of static libraries, repeated on the link line.
target_link_libraries(zevrik_plugins PUBLIC zevrik_shell zevrik_store PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::NOTIFY
  PkgConfig::CURL PkgConfig::SODIUM
  PRIVATE $<LINK_ONLY:zevrik_linux> $<LINK_ONLY:zevrik_config>)
