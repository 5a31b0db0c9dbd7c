#!/usr/bin/env bash
# The run command's demo on a Wayland desktop (headless sway): it starts on the compositor,
# though its sealed profile has a runtime folder of its own, and a key binding reaches its
# capture action on the demo's private bus through scripts/demo-capture.sh, which brings up the
# dimmed overlays; Escape closes them.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

here=$(cd "$(dirname "$0")/../.." && pwd)
demo=$profile/demo
start_desktop
# In a process group of its own, so the whole demo session ends with the run. (setsid does not
# fork in the background: its pid names the group.)
as_user_bg "$profile/demo.out" env ZEVRIK_DEMO_PORT=0 setsid "$here/scripts/demo-session.sh" \
  "$demo" "$ZEVRIK_BIN" "$LOCAL_SERVICE"
demo_group=${wl_pids[-1]}
on_exit 'kill -- "-$demo_group" 2>/dev/null'
log_file=$demo/data/com.zevrik.desktop/logs/zevrik.log
wait_for 30 log_has "[js:main] pencere yüklendi: #main" ||
  { cat "$profile/demo.out" >&2; fail "the demo's main page did not load on Wayland"; }
grep -qF "demo: bind the capture key to $here/scripts/demo-capture.sh $demo" "$profile/demo.out" ||
  fail "the demo does not say what to bind: $(cat "$profile/demo.out")"
# Not on the desktop's own bus: a binding there would find no program.
! as_user gapplication action com.zevrik.desktop capture 2>/dev/null || fail "the demo runs on the desktop's bus"

as_user "$here/scripts/demo-capture.sh" "$demo" || fail "demo-capture.sh could not call the action"
wait_for 20 log_has "[js:overlay-0] overlay 0: görsel 1920x1080" || fail "the demo's overlay 0 did not load its image"
wait_for 10 output_dimmed HEADLESS-1 "$profile/output-1.png" "500,450 1400,500" ||
  fail "HEADLESS-1 does not show the demo's dimmed overlay"
mkdir -p "$E2E_ARTIFACTS" && cp "$profile/dim-HEADLESS-1.png" "$E2E_ARTIFACTS/demo-wayland-overlay.png"
wl_key Escape
wait_for 10 output_shows HEADLESS-1 "$profile/output-1.png" || fail "Escape did not close the demo's overlay"
echo "demo_wayland: ok"
