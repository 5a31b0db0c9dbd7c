#!/usr/bin/env bash
# Start-up as a user sees it: nothing visible but the tray, the log written, the main window
# hidden on close, a second start handing over, a full log file begun anew.
source "$(dirname "$0")/lib.sh"

# A log file already at its limit is begun anew before the first record.
mkdir -p "$app_dir/logs"
head -c 40000 /dev/zero | tr '\0' 'o' >"$log_file"

start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
! grep -q 'ooo' "$log_file" || fail "the full log file was not begun anew"
line_re='^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\]\[[^]]+\] '
bad=$(grep -Evc "$line_re" "$log_file" || true)
[[ $bad == 0 ]] || fail "log lines out of format"
today=$(date -u +%Y-%m-%d)
grep -q "^\[$today\]" "$log_file" || fail "log dates are not UTC"

visible_window '^zevrik$' && fail "a window is visible after start-up"
xdotool search --name '^zevrik$' >/dev/null || fail "the main window was not created"

# A second start hands over, exits 0, and the first shows its main window.
"$ZEVRIK_BIN" --minimized || fail "the second start did not exit 0"
kill -0 "$app_pid" || fail "the first instance ended"
wait_for 10 visible_window '^zevrik$' || fail "the second start did not show the main window"
screenshot startup-main-window

# Closing the main window hides it; the program keeps running.
win=$(visible_window '^zevrik$' | head -1)
"$X_CLOSE_WINDOW" "$win"
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^zevrik$'" || fail "closing did not hide the main window"
# A round trip through the page: the program has handled the close and still runs.
[[ $(page_value main 1+1) == 2 ]] || fail "the page does not answer after the close"
kill -0 "$app_pid" || fail "closing the main window ended the program"
xdotool search --name '^zevrik$' >/dev/null || fail "the main window was destroyed instead of hidden"
echo "startup: ok"
