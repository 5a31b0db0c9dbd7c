#!/usr/bin/env bash
# Copy and save close the overlay and say what they did, in a notification in the program's
# words. On a Turkish desktop GTK's own texts are Turkish: the save dialog's buttons and labels.
# The local-copy folder dialog opens on the folder in use and takes a typed path.
source "$(dirname "$0")/lib.sh"

locale -a | grep -qix 'tr_TR.utf8' || fail "the tr_TR.UTF-8 locale is not built (scripts/setup.sh builds it)"
mkdir -p "$HOME/Resimler/kopyalar" "$HOME/Resimler/yeni"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Resimler"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
paint_screen
no_service_settings
# The program alone runs in Turkish; the test's own tools keep the session's language.
LANG=tr_TR.UTF-8 start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
dialog() { xdotool search --onlyvisible --name "^$(basename "$ZEVRIK_BIN")\$" 2>/dev/null | head -1; }
editor() {
  xdotool key Print
  wait_overlay
  drag 400 250 1000 650
  wait_for 5 page_rect overlay-0 "$1" "$(button_by_text 'Yükle (Enter)')" || fail "the editor did not open"
}

# --- copy ---
editor e1
click_in_page overlay-0 copy "$(button_by_text 'Panoya kopyala')"
wait_for 10 no_overlay || fail "copy did not close the overlays"
wait_for 10 notification_shown "zevrik|Ekran görüntüsü panoya kopyalandı" ||
  fail "the copy was not confirmed: $(notifications)"

# --- save, in a dialog that speaks Turkish ---
editor e2
click_in_page overlay-0 save "$(button_by_text 'Dosyaya kaydet')"
wait_for 10 eval '[[ -n $(dialog) ]]' || fail "no save dialog appeared"
w=$(dialog)
xdotool windowfocus --sync "$w" 2>/dev/null || true
probe @dialogs d1
wait_for 10 log_has "probe d1: end" || fail "the dialogs were not listed"
buttons=$(grep -F "probe d1: title=" "$log_file" | tail -1 | sed 's/.* buttons=//')
[[ $buttons == *_Kaydet* && $buttons == *"_İptal"* ]] || fail "the save dialog's buttons are $buttons"
[[ $buttons != *_Save* && $buttons != *_Cancel* ]] || fail "the save dialog still speaks English: $buttons"
screenshot save-dialog-tr
xdotool key --window "$w" Return
wait_for 10 no_overlay || fail "the save did not end the capture"
saved=$(ls "$HOME/Resimler/"*.png 2>/dev/null | head -1)
[[ -n $saved ]] || fail "nothing was saved in the pictures folder"
wait_for 10 notification_shown "zevrik|Kaydedildi: $saved" || fail "the save was not confirmed: $(notifications)"

# --- the folder dialog: on the folder in use, and a typed path is taken ---
page_call main folder plugin%3Adialog%7Copen "{directory:true,multiple:false,defaultPath:'$HOME/Resimler/kopyalar'}"
wait_for 10 eval '[[ -n $(dialog) ]]' || fail "no folder dialog appeared"
w=$(dialog)
xdotool windowfocus --sync "$w" 2>/dev/null || true
wait_until 10 "the folder dialog did not take the focus" bash -c "[[ \$(xdotool getwindowfocus) == $w ]]"
screenshot folder-dialog-tr
xdotool key --window "$w" ctrl+l
xdotool type --window "$w" --delay 20 "$HOME/Resimler/yeni/"
xdotool key --window "$w" Return
answer=$(probe_answer folder)
[[ $answer == "200 \"$HOME/Resimler/yeni\"" ]] || fail "the folder dialog answered $answer"
echo "action_answers: ok"
