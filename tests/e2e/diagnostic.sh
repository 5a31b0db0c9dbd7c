#!/usr/bin/env bash
# The tray's diagnostic capture writes only new files of its own: when the Desktop folder is
# missing the notification gives the system's reason and no folder is made; a FIFO or a link of
# the file's name is refused (never opened, never written through) while the program goes on
# answering; a plain file of the last run is replaced.
source "$(dirname "$0")/lib.sh"

desktop=$HOME/Desktop
shot=$desktop/zevrik-teshis-0.png
rmdir "$desktop"
paint_screen
start_tray_host
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 tray_icon_xy || fail "the tray icon did not appear in the tray"
tray_menu_item 5   # Teşhis
wait_for 15 notification_shown "Teşhis başarısız|No such file or directory (os error 2)" ||
  fail "no failure notification with the system's text: $(notifications)"
[[ ! -e $desktop ]] || fail "the diagnostic capture made the Desktop folder: $(ls -la "$desktop")"
! log_has "diag: monitör" || fail "a diag line was logged for a file that was not written"

# A FIFO of the file's name (an open for writing would wait for a reader for ever) and a link
# to a file elsewhere (whose content must stay): each refused by its kind, no diag line.
mkdir "$desktop"
printf 'keep' >"$profile/target.txt"
for variant in fifo link; do
  rm -f "$shot"
  case $variant in
    fifo) mkfifo "$shot"; reason="not a regular file" ;;
    link) ln -s "$profile/target.txt" "$shot"; reason="symbolic link" ;;
  esac
  tray_menu_item 5
  wait_for 15 notification_shown "Teşhis başarısız|$reason" ||
    fail "$variant: no refusal in a notification: $(notifications)"
  page_call main "alive-$variant" js_log "{level:'info',message:'still here'}"
  [[ $(probe_answer "alive-$variant") == "200 null" ]] || fail "$variant: the program stopped answering"
  ! log_has "diag: monitör" || fail "$variant: a diag line was logged for a refused file"
done
[[ $(cat "$profile/target.txt") == keep ]] || fail "the link's target was written"
[[ -L $shot ]] || fail "the link itself was replaced"

# A plain file of the last run is replaced by the new capture.
rm -f "$shot"
printf 'old' >"$shot"
tray_menu_item 5
wait_for 15 notification_shown "Teşhis kaydedildi|Masaüstü: zevrik-teshis-0.png" ||
  fail "no success notification: $(notifications)"
identify "$shot" | grep -q 'PNG 1920x1080' || fail "the old file was not replaced by the capture"
echo "diagnostic: ok"
