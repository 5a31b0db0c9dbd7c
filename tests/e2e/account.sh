#!/usr/bin/env bash
# The account tab as a user meets it: "Tarayıcıda giriş yap" asks the browser for the
# verification page with the code, the code approved at the service brings the welcome text,
# and "Çıkış yap" unlinks the old token, registers a fresh device and shows the login again.
source "$(dirname "$0")/lib.sh"
# The token belongs to this run's service; later runs in the session must not inherit it.
on_exit forget_device_token

forget_device_token
register_url_recorder
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
# The queue worker registers the device at start-up.
wait_for 15 token_stored || fail "no device token was stored at start-up"
old_token=$(stored_device_token)

# A second start shows the main window; the user picks the account tab.
"$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 main_window_visible || fail "the second start did not show the main window"
click_in_main "$(button_by_text Hesabım)"
wait_for 10 has_button 'Tarayıcıda giriş yap' || fail "the account tab shows no login button: $(tab_text)"
tab_text_has 'Anonim mod: yüklemeler bu cihaza bağlı.' || fail "the anonymous note is missing"

click_in_main "$(button_by_text 'Tarayıcıda giriş yap')"
wait_for 10 test -s "$opened_urls" || fail "the browser was not asked to open anything"
code=$(service_state | jq -r .pendingCode)
[[ $code =~ ^[A-Z]{4}-[0-9]{4}$ ]] || fail "the service has no pending code ($code)"
origin=${service_api%/api/v1}
[[ $(cat "$opened_urls") == "$origin/verify?code=$code" ]] || fail "the browser was asked for '$(cat "$opened_urls")'"
[[ $(page_value main "document.querySelector('[data-testid=user-code]')?.textContent") == "$code" ]] || fail "the tab does not show the code"
tab_text_has 'Onay bekleniyor…' || fail "the tab does not say it is waiting"
page_painted main
screenshot account-waiting

service approve '{"displayName":"Ayşe Deneme","claimed":2}' || fail "the service found no pending login"
wait_for 10 tab_text_has 'Hoş geldin Ayşe Deneme — 2 ekran görüntün hesabına aktarıldı.' ||
  fail "no welcome text; the tab shows: $(tab_text)"
page_painted main
screenshot account-linked

click_in_main "$(button_by_text 'Çıkış yap')"
wait_for 10 has_button 'Tarayıcıda giriş yap' || fail "logout did not bring the login back: $(tab_text)"
! tab_text_has 'Hoş geldin' || fail "the welcome text stayed after logout"
unlinks=$(service_requests | jq -r '.[] | select(.path=="/api/v1/devices/unlink") | .headers[] | select(.[0]|ascii_downcase=="x-device-token") | .[1]')
[[ $unlinks == "$old_token" ]] || fail "the service saw unlinks with '$unlinks', not the old token"
registers=$(service_requests | jq '[.[] | select(.method=="POST" and .path=="/api/v1/devices/register")] | length')
[[ $registers == 2 ]] || fail "expected a second device registration, the service saw $registers"
# The login and unlink requests carry no body: no content type, and a length of 0.
for path in /api/v1/devices/auth/start /api/v1/devices/auth/poll /api/v1/devices/unlink; do
  seen=$(service_requests | jq --arg p "$path" '[.[] | select(.method=="POST" and .path==$p)] | length')
  ((seen > 0)) || fail "the service saw no $path"
  body_headers=$(service_requests | jq -r --arg p "$path" \
    '.[] | select(.path==$p) | (.headers[] | select(.[0]|ascii_downcase=="content-type") | join(": ")),
       (select(.body != "") | "a body of \(.bodySize) bytes"),
       (.headers[] | select((.[0]|ascii_downcase)=="content-length" and .[1] != "0") | join(": "))')
  [[ -z $body_headers ]] || fail "$path carried $body_headers"
done
new_token=$(stored_device_token)
[[ -n $new_token && $new_token != "$old_token" ]] || fail "no fresh device token is stored"
page_call main status auth_status
probe_answer status | grep -q '^200 {"hasDevice":true,' || fail "auth_status after logout: $(probe_answer status)"
# The fresh device is not linked: a new mount of the tab stays on the login.
click_in_main "$(button_by_text 'Son yüklemelerim')"
wait_page_value main "document.querySelector('nav button[aria-pressed=\"true\"]').textContent" 'Son yüklemelerim'
click_in_main "$(button_by_text Hesabım)"
wait_for 10 has_button 'Tarayıcıda giriş yap' || fail "the fresh device shows as linked: $(tab_text)"
page_painted main
has_button 'Tarayıcıda giriş yap' || fail "the fresh device shows as linked after its status came"
screenshot account-after-logout
echo "account: ok"
