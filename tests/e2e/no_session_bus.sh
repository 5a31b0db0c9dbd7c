#!/usr/bin/env bash
# Without a session bus GtkApplication cannot see a running instance: the profile's lock file
# does, so a second start ends with status 0 and says why, and one tray, hotkey and queue worker
# remain.
source "$(dirname "$0")/lib.sh"

start_service
export DBUS_SESSION_BUS_ADDRESS=unix:path=$profile/no-such-bus
export XDG_RUNTIME_DIR=$profile/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

start_app
first=$app_pid
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the first start did not load its main page"
[[ -e $app_dir/instance.lock ]] || fail "no lock file in the data folder"

set +e
timeout 20 "$ZEVRIK_BIN" --minimized 2>"$profile/second.err" >/dev/null
status=$?
set -e
[[ $status == 0 ]] || fail "the second start ended with status $status: $(cat "$profile/second.err")"
grep -q "program bu profille zaten çalışıyor (süreç $first) ve ona ulaşılamıyor" "$profile/second.err" ||
  fail "the second start did not say why it ended: $(cat "$profile/second.err")"
kill -0 "$first" || fail "the first instance ended"
[[ $(grep -c "pencere yüklendi: #main" "$log_file") == 1 ]] || fail "a second instance loaded its pages"
# Only this run's instances count: those started with this profile, wherever they were re-parented.
ours=$(own_instances)
[[ $ours == "$first" ]] || fail "more than one instance of this profile runs: $ours"

# Once the first has ended, a new start runs again.
kill "$first"
wait "$first" 2>/dev/null || true
start_app
wait_for 20 bash -c "[[ \$(grep -c 'pencere yüklendi: #main' '$log_file') == 2 ]]" ||
  fail "a start after the first ended did not run"
echo "no_session_bus: ok"
