#!/usr/bin/env bash
# The portal road of the Wayland capture: the desktop portal's Screenshot hands over one
# picture of the whole layout, which is cut into the outputs by their positions and sizes; the
# portal's file is removed; a refusal is a clear error.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

start_desktop
# The layout's picture as a portal would give it: each output's own picture in its place.
convert -size 3200x1080 xc:'#101010' "$profile/output-1.png" -geometry +0+0 -composite \
  "$profile/output-2.png" -geometry +1920+0 -composite -depth 8 "PNG24:$profile/layout.png"
mkdir -p "$profile/handed" "$profile/pngs"
[[ $(id -u) == 0 ]] && chown "$wl_user:" "$profile/handed" "$profile/pngs" "$profile/layout.png"

as_user_bg "$profile/portal.log" python3 "$(dirname "$0")/screenshot_portal.py" "$profile/layout.png" "$profile/handed"
wait_for 10 user_bus_name_owned org.freedesktop.portal.Desktop || fail "the test portal did not start"
as_user "$WL_PORTAL_CAPTURE" "$profile/pngs" >"$profile/capture.out" 2>&1 ||
  fail "the portal capture failed: $(cat "$profile/capture.out")"
grep -q "interactive=False answer=0" "$profile/portal.log" || fail "the portal saw: $(cat "$profile/portal.log")"
[[ $(sed -n 1p "$profile/capture.out") == "0 HEADLESS-1 0,0 1920x1080 1" ]] ||
  fail "monitor 0: $(sed -n 1p "$profile/capture.out")"
[[ $(sed -n 2p "$profile/capture.out") == "1 HEADLESS-2 1920,0 1280x1024 1" ]] ||
  fail "monitor 1: $(sed -n 2p "$profile/capture.out")"
for n in 1 2; do
  [[ $(differing_pixels "$profile/pngs/monitor-$((n - 1)).png" "$profile/output-$n.png") == 0 ]] ||
    fail "the portal's picture of HEADLESS-$n is cut wrong"
done
[[ -z $(ls -A "$profile/handed") ]] || fail "the portal's file was left behind: $(ls "$profile/handed")"

# --- a refusal is an error, not an empty capture ---
kill "${wl_pids[-1]}"
wait "${wl_pids[-1]}" 2>/dev/null || true
portal_gone() { ! user_bus_name_owned org.freedesktop.portal.Desktop; }
wait_for 10 portal_gone ||
  fail "the first portal did not go"
as_user_bg "$profile/portal2.log" python3 "$(dirname "$0")/screenshot_portal.py" "$profile/layout.png" "$profile/handed" --refuse
wait_for 10 user_bus_name_owned org.freedesktop.portal.Desktop || fail "the refusing portal did not start"
if as_user "$WL_PORTAL_CAPTURE" "$profile/pngs" >"$profile/refused.out" 2>&1; then
  fail "a refused screenshot was taken as a capture"
fi
grep -qF "capture failed: screenshot portal: the screenshot was refused" "$profile/refused.out" ||
  fail "the refusal reads: $(cat "$profile/refused.out")"
echo "wayland_portal: ok"
