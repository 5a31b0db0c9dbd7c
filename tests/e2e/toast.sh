#!/usr/bin/env bash
# The toast as a user meets it: it appears without a black frame, goes away by itself after 8 s,
# and neither it nor the main window (whose capture button started it) is in a capture.
source "$(dirname "$0")/lib.sh"

toast_window() { visible_window '^Bildirim$' | head -1; }
toast_gone() { ! visible_window '^Bildirim$' >/dev/null 2>&1; }
# The painted screen's colour at x y, as rrggbb.
screen_pixel() { convert "$profile/screen.png" -format "%[hex:p{$1,$2}]" info: | tr 'A-F' 'a-f' | cut -c1-6; }
# Mean brightness (0 to 1) of a part of a picture ("WxH+X+Y").
brightness() { convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:mean]' info:; }

paint_screen
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

# --- the toast appears without a black frame ---
# The toast's page loads with the first payload; take pictures of its corner from before the
# upload until it has shown.
series=$E2E_ARTIFACTS/toast-appearing
rm -rf "$series" && mkdir -p "$series"
card=320x80+1564+916  # inside the card, away from its transparent margin
stop=$profile/stop-series
( i=100; until [[ -e $stop ]]; do import -window root -crop 360x120+1544+896 +repage "$series/$i.png"; i=$((i + 1)); done ) &
sampler=$!
app_pids+=($sampler)
wait_until 10 "the screen sampler took no picture" test -e "$series/101.png"
upload_from_page main up1 first.png '#3366cc'
wait_for 10 toast_window || fail "the toast did not show"
shown_at=$(date +%s%3N)
eval "$(xdotool getwindowgeometry --shell "$(toast_window)")"
[[ "$X,$Y,$WIDTH,$HEIGHT" == "1544,896,360,120" ]] || fail "the toast is at $X,$Y size ${WIDTH}x$HEIGHT"
# A few more pictures once it shows.
frames_now=$(ls "$series" | wc -l)
wait_until 20 "the sampler stopped" bash -c "(( \$(ls '$series' | wc -l) >= $frames_now + 5 ))"
touch "$stop"
wait "$sampler" || true
[[ $(probe_answer up1) == 200* ]] || fail "the upload failed: $(probe_answer up1)"
shown=0
for f in "$series"/*.png; do
  b=$(brightness "$f" 320x80+20+20)
  # The screen there is the gold end of the gradient; the card is white; black means a frame
  # of the window with nothing painted in it.
  awk -v b="$b" 'BEGIN { exit !(b < 0.2) }' && fail "a black frame in $(basename "$f") (brightness $b)"
  white=$(convert "$f" -crop 320x80+20+20 +repage -fuzz 3% -fill black +opaque white -fill white -opaque white -format '%[fx:round(mean*w*h)]' info:)
  ((white > 5000)) && shown=$((shown + 1))
done
((shown > 0)) || fail "no picture of the series shows the toast"
echo "toast frames showing the card: $shown of $(ls "$series" | wc -l)"

# --- it hides itself 8 s after it showed (a time of its own, so this part waits it out) ---
# shown_at is when this run first saw it mapped, a little after the page's timer started.
rest=$(( 6000 - ($(date +%s%3N) - shown_at) ))
((rest <= 0)) || sleep "$((rest / 1000)).$(printf '%03d' $((rest % 1000)))"
toast_window >/dev/null || fail "the toast went away $(( $(date +%s%3N) - shown_at )) ms after it showed, before 6 s (expected 8 s)"
wait_for 6 toast_gone || fail "the toast was still shown 12 s after it showed (expected 8 s)"
echo "toast: hid itself $(( $(date +%s%3N) - shown_at )) ms after it showed (expected 8000 ms; 6000 to 12000 pass)"

# --- the pointer over it keeps it; the next capture does not show it ---
upload_from_page main up2 second.png '#33cc66'
wait_for 10 toast_window || fail "the second toast did not show"
xdotool mousemove 1700 950; xdotool mousemove 1701 951
wait_until 10 "the toast's page did not see the pointer" page_value_is toast \
  "document.querySelector('[data-testid=toast-view]').matches(':hover')" true
# The page's own clock passes its 8 s: a timer set later than the hide timer fires after it.
tag=$(fresh_tag hovered)
probe toast "setTimeout(()=>($JS_LOG)('probe $tag: waited'),8500)"
wait_until 20 "the toast's page timer did not fire" log_has "probe $tag: waited"
toast_window >/dev/null || fail "the toast hid with the pointer over it"
xdotool mousemove 400 400
xdotool key Print
wait_overlay
page_image overlay-0 cap1 0 "1700,950 1600,930"
cap=$(probe_answer cap1)
screen_px="$(screen_pixel 1700 950) $(screen_pixel 1600 930)"
[[ $cap == *" $screen_px" ]] || fail "the capture shows the toast: $cap (screen: $screen_px)"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlays"

# --- the main window's capture button captures the screen, not the main window ---
page_call main show show_main '{}'
wait_for 10 main_window_visible || fail "the main window did not show"
eval "$(xdotool getwindowgeometry --shell "$(main_window_visible)")"
mx=$((X + WIDTH / 2)) my=$((Y + HEIGHT / 2))
page_painted main
click_in_main "[...document.querySelectorAll('button')].find(b=>/Ekran görüntüsü al|Yakala/.test(b.textContent))"
wait_overlay "the capture button did not capture"
page_image overlay-0 cap2 0 "$mx,$my"
cap=$(probe_answer cap2)
screen_px=$(screen_pixel $mx $my)
[[ $cap == *" $screen_px" ]] || fail "the capture shows the main window: $cap (screen: $screen_px)"
main_window_hidden || fail "the main window is still shown during the capture"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlays"
echo "toast: ok"
