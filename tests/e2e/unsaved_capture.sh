#!/usr/bin/env bash
# Offline, and the data disk cannot take the screenshot either (full, or read-only): the user is
# told at once why, by a notification and a toast that stays; the picture waits in memory, and
# the toast's "Tekrar dene" sends it once the disk takes it again (to the queue while offline)
# or the service answers. Nothing captured vanishes without a word.
#
# The disk is a small tmpfs mounted over the queue folder, filled up or read-only: real ENOSPC
# and EROFS. Tests run as root; where mounting is not allowed (a container without the right),
# a file in the queue folder's place refuses the write the same way, and the run says so.
source "$(dirname "$0")/lib.sh"

queue=$app_dir/queue
mounted=false
unmount_queue() {
  if $mounted; then umount "$queue" 2>/dev/null || umount -l "$queue" 2>/dev/null || true; fi
  mounted=false
}
# At the end, pass or fail: the program is ended before its disk goes (a program left running
# would take over the next run's start), then the session's keyring forgets this run's token.
stop_program() {
  [[ -n ${app_pid:-} ]] || return 0
  kill "$app_pid" 2>/dev/null || return 0
  wait_for 10 eval '! kill -0 "$app_pid" 2>/dev/null' || kill -9 "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}
on_exit stop_program
on_exit unmount_queue
on_exit forget_device_token

mkdir -p "$queue"
can_mount=false
if mount -t tmpfs -o size=64k tmpfs "$queue" 2>/dev/null; then
  umount "$queue"
  can_mount=true
else
  echo "unsaved_capture: mounting is not allowed here; a file in the queue folder's place stands in"
fi

# Makes the queue refuse writes: "full" (ENOSPC) or "read-only" (EROFS).
refuse_writes() {
  if ! $can_mount; then
    rm -rf "$queue"; printf 'x' >"$queue"; return
  fi
  case $1 in
    full)
      mount -t tmpfs -o size=64k tmpfs "$queue"
      dd if=/dev/zero of="$queue/filler" bs=4k 2>/dev/null || true ;;
    read-only) mount -t tmpfs -o ro,size=64k tmpfs "$queue" ;;
  esac
  mounted=true
}
allow_writes() {
  if ! $can_mount; then rm -f "$queue"; mkdir -p "$queue"; return; fi
  unmount_queue
}

token_stored() { [[ -n $(stored_device_token) ]]; }
toast_window() { visible_window '^Bildirim$' | head -1; }
notification_shown_like() { notifications | grep -qF -- "$1"; }
images() { curl -sf "$service_control/_control/state" | jq '.images | length'; }
toast_keeps() {
  local text
  text=$(page_text toast)
  [[ $text == *"Kaydedilemedi, görüntü bellekte"* && $text == *"$1"* ]]
}
kept_lines() { grep -c "upload: görüntü kuyruğa yazılamadı, bellekte tutuluyor: " "$log_file" || true; }


# A real click on the toast's button.
click_in_toast() {
  local w xy X Y WIDTH HEIGHT SCREEN WINDOW
  w=$(toast_window) || fail "the toast is not shown"
  wait_for 10 page_rect toast toastbtn "$(button_by_text "$1")" || fail "the toast has no button $1"
  xy=$(page_rect toast toastbtn "$(button_by_text "$1")")
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove $((X + ${xy% *})) $((Y + ${xy#* })); sleep 0.1
  xdotool mousemove $((X + ${xy% *})) $((Y + ${xy#* } + 1)); sleep 0.1
  xdotool click 1
}

forget_device_token
paint_screen
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 15 token_stored || fail "no device token was stored at start-up"
service offline

declare -A reasons=([full]="No space left on device" [read-only]="Read-only file system")
kept=0
for variant in full read-only; do
  reason=${reasons[$variant]}
  $can_mount || reason=""
  refuse_writes "$variant"
  capture_and_upload
  kept=$((kept + 1))
  wait_for 15 notification_shown_like "Ekran görüntüsü kaydedilemedi|Yüklenemedi ve kuyruğa yazılamadı ($reason" ||
    fail "$variant: no notification that says why: $(notifications)"
  wait_for 15 toast_window || fail "$variant: the toast did not show"
  # The toast shown is the one of the step before until the page takes this picture's record:
  # waited for is this picture's text, kept and why.
  wait_for 15 toast_keeps "$reason" ||
    fail "$variant: the toast does not say the picture is kept and why: $(page_text toast)"
  wait_for 15 eval '[[ $(kept_lines) == "$kept" ]]' ||
    fail "$variant: $(kept_lines) log lines for kept pictures, not $kept"
  screenshot "unsaved-toast-$variant"
  allow_writes

  case $variant in
    full)
      # Still offline: the retry puts the picture in the queue.
      click_in_toast "Tekrar dene"
      wait_for 15 eval 'ls "$queue/"*.json >/dev/null 2>&1' || fail "the retry did not queue the picture"
      page_shows toast "Bağlantı yok" 15 || fail "no queued toast after the retry"
      rm -f "$queue/"* ;;
    read-only)
      # The service answers again: the retry uploads it.
      service online
      click_in_toast "Tekrar dene"
      wait_for 20 eval '[[ $(images) == 1 ]]' || fail "the retry did not upload the picture: $(images)"
      [[ -z $(ls -A "$queue") ]] || fail "the uploaded picture was also queued: $(ls -A "$queue")" ;;
  esac
done
kill -0 "$app_pid" || fail "the program died"
echo "unsaved_capture: ok"
