#!/usr/bin/env bash
# The run command's demo is sealed: ticking "Başlangıçta çalıştır" writes the autostart entry
# into the demo profile (its Exec path quoted), never into the user's own autostart folder; the
# demo's settings, log and device token stay in the profile and its keyring too.
source "$(dirname "$0")/lib.sh"

here=$(cd "$(dirname "$0")/../.." && pwd)
demo=$profile/demo
user_autostart_empty() { [[ -z $(ls -A "$XDG_CONFIG_HOME/autostart" "$HOME/.config/autostart" 2>/dev/null) ]]; }

# The user's own session: the test's folders and bus stand for them.
forget_device_token
user_settings=$(sha256sum <"$app_dir/settings.json")
user_autostart_empty || fail "the user's autostart folder is not empty before the run"

# In a process group of its own, so the whole demo session ends with the run.
# (Started in the background, setsid does not fork: its pid names the group.)
ZEVRIK_DEMO_PORT=0 setsid "$here/scripts/demo-session.sh" "$demo" "$ZEVRIK_BIN" "$LOCAL_SERVICE" \
  >"$profile/demo.out" 2>&1 &
demo_group=$!
on_exit 'kill -- "-$demo_group" 2>/dev/null'
on_exit forget_device_token
log_file=$demo/data/com.zevrik.desktop/logs/zevrik.log
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || { cat "$profile/demo.out" >&2; fail "the demo's main page did not load"; }
service_control=$(sed -n 's/^control //p' "$demo/service.out")
wait_for 20 eval 'service_requests | jq -e "any(.[]; .path==\"/api/v1/devices/register\")"' ||
  fail "the demo did not register with its local service"

# The demo's device token went into the demo's own keyring, not the user's.
wait_for 10 eval 'ls "$demo/keyring/keyrings/"*.keyring >/dev/null 2>&1' || fail "the demo keyring holds no keyring file"
[[ -z $(stored_device_token) ]] || fail "the demo stored its device token in the user's keyring"
# The user's data folder holds only the settings file every test profile starts with, unchanged.
[[ $(cd "$XDG_DATA_HOME" && find . -mindepth 1 | sort | tr '\n' ' ') == "./com.zevrik.desktop ./com.zevrik.desktop/settings.json " ]] ||
  fail "the demo wrote into the user's data folder: $(ls -R "$XDG_DATA_HOME")"
[[ $(sha256sum <"$app_dir/settings.json") == "$user_settings" ]] || fail "the demo changed the user's settings"

page_call main show show_main "{route:'settings'}"
probe_answer show >/dev/null
wait_for 10 main_window_visible || fail "the demo's main window did not show"
autostart_box=$(control_by_label 'Başlangıçta çalıştır')
wait_for 10 eval '[[ $(page_value main "$autostart_box.checked") == false ]]' || fail "the autostart box is not shown unticked"
click_in_main "$autostart_box"
entry=$demo/config/autostart/zevrik.desktop
wait_for 10 test -f "$entry" || fail "ticking the box wrote no entry under the demo profile"
wait_for 10 eval '[[ $(page_value main "$autostart_box.checked") == true ]]' || fail "the box did not stay ticked"
grep -qxF "Exec=\"$(realpath "$ZEVRIK_BIN")\" --minimized" "$entry" || fail "the entry's Exec line is $(grep '^Exec=' "$entry")"
user_autostart_empty || fail "the demo wrote into the user's autostart folder: $(ls -A "$XDG_CONFIG_HOME/autostart" "$HOME/.config/autostart" 2>&1)"
page_painted main
screenshot demo-autostart

click_in_main "$autostart_box"
wait_for 10 eval '[[ ! -e $entry ]]' || fail "unticking the box left the entry"
user_autostart_empty || fail "unticking touched the user's autostart folder"
echo "demo_profile: ok"
