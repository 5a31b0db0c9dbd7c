#!/usr/bin/env bash
# The recent-uploads tab as a user meets it: two uploads (one by the hotkey, one as the editor
# sends it), the tray's "Son yüklemelerim" shows both newest first, "Kopyala" puts the direct
# link on the clipboard, "Sil" deletes at the service; an upload made offline waits in the
# queue box, and "Tekrar dene" sends it once the service is back.
source "$(dirname "$0")/lib.sh"
# The token belongs to this run's service; later runs in the session must not inherit it.
on_exit forget_device_token

cards="document.querySelectorAll('[data-testid=image-card]')"
card_button() { echo "[...$cards[$1].querySelectorAll('button')].find(b=>b.textContent.trim()==='$2')"; }
card_count_is() { [[ $(page_value main "$cards.length") == "$1" ]]; }
clipboard_is() { [[ $(xclip -selection clipboard -o 2>/dev/null) == "$1" ]]; }
queue_box="document.querySelector('[data-testid=queue-box]')"
queue_title_is() { [[ $(page_value main "$queue_box?.querySelector('h2')?.textContent") == "$1" ]]; }
queue_gone() { [[ $(page_value main "$queue_box === null") == true ]]; }
image_count_is() { [[ $(curl -sf "$service_control/_control/state" | jq '.images | length') == "$1" ]]; }

forget_device_token
paint_screen
start_tray_host
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 10 tray_icon_xy || fail "the tray icon did not appear in the tray"

# First upload: hotkey, drag, Enter.
capture_and_upload
wait_for 20 image_count_is 1 || fail "the service did not get the first upload"
first_id=$(curl -sf "$service_control/_control/state" | jq -r '.images[0].id')

# Second upload, as the editor sends it.
upload_from_page main up2 b.png '#22aa66'
answer=$(probe_answer up2)
[[ $answer == "200 "* ]] || fail "the second upload answered $answer"
second=${answer#200 }
[[ $(jq -r .queued <<<"$second") == false ]] || fail "the second upload was queued: $second"
second_id=$(jq -r .image.id <<<"$second")
second_direct=$(jq -r .image.direct <<<"$second")
first_direct=${second_direct/$second_id.png/$first_id.png}

# The tray's item shows the main window with both, newest first.
tray_menu_item 2   # Son yüklemelerim
wait_for 10 main_window_visible || fail "the recent item did not show the main window"
wait_for 10 card_count_is 2 || fail "the tab shows $(page_value main "$cards.length") cards, not 2"
page_painted main
screenshot recent-two-uploads

# The mark lasts a moment, shorter than a few probes on a loaded machine: the page notes it.
confirmed=$(fresh_tag copied)
probe main "{const b=$cards[0].querySelectorAll('button')[1];const o=new MutationObserver(()=>{if(b.textContent==='Kopyalandı'){o.disconnect();($JS_LOG)('probe $confirmed: yes')}});o.observe(b,{childList:true,subtree:true,characterData:true})}"
click_in_main "$(card_button 0 Kopyala)"
wait_for 5 clipboard_is "$second_direct" ||
  fail "the first card copied '$(xclip -selection clipboard -o 2>/dev/null)', not the newest link $second_direct"
wait_for 10 log_has "probe $confirmed: yes" || fail "the copy button does not confirm"
click_in_main "$(card_button 1 Kopyala)"
wait_for 5 clipboard_is "$first_direct" || fail "the second card copied '$(xclip -selection clipboard -o 2>/dev/null)', not $first_direct"

# "Sil" removes the newest card and the service records its DELETE.
click_in_main "$(card_button 0 Sil)"
wait_for 10 card_count_is 1 || fail "the deleted card is still shown"
wait_for 10 image_count_is 1 || fail "the service still holds both images"
deletes=$(service_requests | jq -r '.[] | select(.method=="DELETE") | .path')
[[ $deletes == "/api/v1/images/$second_id" ]] || fail "the service saw the deletes '$deletes'"
[[ $(curl -sf "$service_control/_control/state" | jq -r '.images[0].id') == "$first_id" ]] || fail "the wrong image was deleted"

# Offline: the upload goes to the queue, shown in the queue box when the tab is opened again.
service offline
upload_from_page main up3 kuyruk.png '#aa2222'
answer=$(probe_answer up3)
[[ $answer == "200 "* && $(jq -r .queued <<<"${answer#200 }") == true ]] || fail "the offline upload answered $answer"
click_in_main "$(button_by_text Hesabım)"
wait_page_value main "document.querySelector('nav button[aria-pressed=\"true\"]').textContent" Hesabım
click_in_main "$(button_by_text 'Son yüklemelerim')"
wait_for 10 queue_title_is 'Bekleyen yüklemeler (1)' || fail "the queue box title is '$(page_value main "$queue_box?.querySelector('h2')?.textContent")'"
[[ $(page_value main "$queue_box.querySelector('li span').textContent") == kuyruk.png ]] || fail "the queue box does not name the file"
page_painted main
screenshot recent-queue

# Back online, "Tekrar dene" uploads it and both lists reload.
service online
click_in_main "$(button_by_text 'Tekrar dene')"
wait_for 15 image_count_is 2 || fail "the retry did not upload the queued image"
wait_for 10 queue_gone || fail "the queue box is still shown"
wait_for 10 card_count_is 2 || fail "the uploaded queue item is not in the list"
! ls "$app_dir/queue/"*.json >/dev/null 2>&1 || fail "the queue still holds the item"
queued_id=$(curl -sf "$service_control/_control/state" | jq -r '.images[1].id')
click_in_main "$(card_button 0 Kopyala)"
wait_for 5 clipboard_is "${second_direct/$second_id.png/$queued_id.png}" || fail "the retried upload is not first in the list"
page_painted main
screenshot recent-after-retry
echo "recent: ok"
