#!/usr/bin/env bash
# A service that answers login polls slowly: however many polls the pages ask for, one goes out
# and an upload goes up beside it; and polls still out when the user logs out never bring the
# welcome back.
source "$(dirname "$0")/lib.sh"
trap 'cleanup; forget_device_token' EXIT

polls_held() { service_state | jq -r .pollsHeld; }
polls_held_is() { [[ $(polls_held) == "$1" ]]; }
polls_seen() { service_requests | jq '[.[] | select(.path=="/api/v1/devices/auth/poll")] | length'; }
polls_seen_from() { (($(polls_seen) >= $1)); }
poll_delay() { service poll-delay "{\"delayMs\":$1}" || fail "the service took no poll delay"; }

register_url_recorder
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
wait_for 15 token_stored || fail "no device token was stored at start-up"
"$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 main_window_visible || fail "the second start did not show the main window"
click_in_main "$(button_by_text Hesabım)"
wait_for 10 has_button 'Tarayıcıda giriş yap' || fail "the account tab shows no login button: $(tab_text)"

# --- polls held by the service: one goes out, and an upload does not wait for it ---
wait_for 10 polls_seen_from 1 || fail "the tab's mount poll did not reach the service"
mount_polls=$(polls_seen)
poll_delay 600000
click_in_main "$(button_by_text 'Tarayıcıda giriş yap')"
wait_for 10 tab_text_has 'Onay bekleniyor…' || fail "the login did not start: $(tab_text)"
wait_for 10 polls_held_is 1 || fail "the tab's first poll did not reach the service"
# More polls than the runtime has threads, as overlapping timers or several pages would ask.
for i in $(seq 1 24); do page_call main "poll$i" auth_poll; done
upload_from_page main beside beside.png '#3366cc'
wait_for 10 log_has "probe beside: " || fail "the upload waited behind the held polls"
[[ $(probe_answer beside) == '200 {"queued":false,'* ]] || fail "the upload failed: $(probe_answer beside)"
polls_held_is 1 || fail "the service holds $(polls_held) polls"
(( $(polls_seen) == mount_polls + 1 )) || fail "the service saw $(( $(polls_seen) - mount_polls )) polls for one login"

# Let them go: every caller gets the one poll's answer.
poll_delay 0
for i in $(seq 1 24); do
  [[ $(probe_answer "poll$i") == '200 {"status":"pending"}' ]] || fail "poll $i answered $(probe_answer "poll$i")"
done

# --- a slow approval, then a logout: late polls change nothing ---
poll_delay 3000
service approve '{"displayName":"Ayşe Deneme","claimed":2}' || fail "the service found no pending login"
wait_for 20 tab_text_has 'Hoş geldin Ayşe Deneme — 2 ekran görüntün hesabına aktarıldı.' ||
  fail "no welcome text; the tab shows: $(tab_text)"
click_in_main "$(button_by_text 'Çıkış yap')"
wait_for 10 has_button 'Tarayıcıda giriş yap' || fail "logout did not bring the login back: $(tab_text)"
wait_for 20 polls_held_is 0 || fail "the service still holds polls"
# Whatever was still out has answered; a round trip through the page comes after its answers.
page_call main after auth_status
probe_answer after >/dev/null
! tab_text_has 'Hoş geldin' || fail "a poll answered after the logout linked the tab again: $(tab_text)"
has_button 'Tarayıcıda giriş yap' || fail "the login button went away: $(tab_text)"
page_painted main
screenshot slow-login-after-logout
echo "slow_login: ok"
