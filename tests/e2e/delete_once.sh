#!/usr/bin/env bash
# "Sil" leaves the card in its place with "Geri al" for a moment before the request goes out, so
# a double click on it deletes exactly one image: the next card never slides under the pointer.
source "$(dirname "$0")/lib.sh"

start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
for colour in '#aa2222' '#22aa22' '#2222aa'; do
  tag=up${colour#\#}
  upload_from_page main "$tag" "$tag.png" "$colour"
  [[ $(probe_answer "$tag") == "200 "* ]] || fail "the upload answered $(probe_answer "$tag")"
done
state() { curl -sf "$service_control/_control/state"; }
[[ $(state | jq '.images | length') == 3 ]] || fail "the service holds $(state | jq -c .images)"

page_call main show show_main "{route:'recent'}"
probe_answer show >/dev/null
wait_for 10 main_window_visible || fail "the main window did not show"
cards="document.querySelectorAll('[data-testid=image-card]')"
wait_page_value main "$cards.length" 3
first_id=$(state | jq -r '.images[-1].id')  # the newest, shown first

# A double click on the first card's "Sil", as an impatient hand gives it.
sil="[...$cards][0].querySelector('div button:last-child')"
[[ $(page_value main "$sil.textContent") == Sil ]] || fail "the first card's last button is not Sil"
xy=$(page_rect main sil "$sil") || fail "no Sil button"
eval "$(xdotool getwindowgeometry --shell "$(main_window_visible)")"
xdotool mousemove $((X + ${xy% *})) $((Y + ${xy#* })); sleep 0.1
xdotool mousemove $((X + ${xy% *})) $((Y + ${xy#* } + 1)); sleep 0.1
xdotool click --repeat 2 --delay 120 1

wait_for 5 page_text_has main "Geri al" || fail "the deleted card offers no Geri al"
page_painted main
screenshot delete-undo
# The positive sign: the one request went out and its card left the grid.
wait_for 20 eval '[[ $(state | jq ".images | length") == 2 ]]' || fail "the delete never reached the service"
wait_page_value main "$cards.length" 2
! page_text_has main "Siliniyor" || fail "another card still waits to be deleted"
deletes=$(service_requests | jq '[.[] | select(.method=="DELETE")] | length')
[[ $deletes == 1 ]] || fail "the service saw $deletes deletes"
! state | jq -e --arg id "$first_id" 'any(.images[]; .id==$id)' >/dev/null || fail "the image deleted was not the one clicked"
echo "delete_once: ok"
