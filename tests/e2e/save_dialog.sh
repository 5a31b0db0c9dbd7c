#!/usr/bin/env bash
# The save dialog opens in the user's pictures folder, or in the home folder when there is none,
# not in the folder the program was started from.
source "$(dirname "$0")/lib.sh"

mkdir -p "$HOME/Resimler" "$profile/started-here"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Resimler"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
no_service_settings
cd "$profile/started-here"
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

# The dialog has no title of its own, so GTK names it after the program.
dialog() { xdotool search --onlyvisible --name "^$(basename "$ZEVRIK_BIN")\$" 2>/dev/null | head -1; }
# Asks the page's save dialog for a bare file name, accepts what the dialog offers, and prints
# the path it answered.
save_here() {
  local tag=$1 w
  page_call main "$tag" plugin%3Adialog%7Csave "{defaultPath:'zevrik-20250131-140509.png',filters:[{name:'PNG',extensions:['png']}]}"
  wait_for 10 eval '[[ -n $(dialog) ]]' || fail "no save dialog appeared"
  w=$(dialog)
  xdotool windowfocus --sync "$w" 2>/dev/null || true
  wait_until 10 "the save dialog did not take the focus" bash -c "[[ \$(xdotool getwindowfocus) == $w ]]"
  screenshot "save-dialog-$tag"
  xdotool key --window "$w" Return
  probe_answer "$tag"
}

answer=$(save_here pictures)
[[ $answer == "200 \"$HOME/Resimler/zevrik-20250131-140509.png\"" ]] || fail "the dialog answered $answer, not a file in the pictures folder"
rmdir "$HOME/Resimler"
answer=$(save_here home)
[[ $answer == "200 \"$HOME/zevrik-20250131-140509.png\"" ]] || fail "without a pictures folder the dialog answered $answer, not a file at home"
echo "save_dialog: ok"
