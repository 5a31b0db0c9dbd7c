#!/usr/bin/env bash
# A desktop with no program for web addresses: "Tarayıcıda giriş yap" still shows the code and
# the address, with a short note that the browser could not be opened, and the login completes
# when the code is approved elsewhere.
source "$(dirname "$0")/lib.sh"
on_exit forget_device_token

tab_text() { page_value main "(document.querySelector('main') ?? document.body).innerText.replace(/\\s*\\n\\s*/g,' | ')"; }
tab_text_has() { [[ $(tab_text) == *"$1"* ]]; }
has_button() { [[ $(page_value main "$(button_by_text "$1")!==undefined") == true ]]; }

gio mime x-scheme-handler/https 2>&1 | grep -q '^No default applications' ||
  fail "this machine has a program for web addresses: $(gio mime x-scheme-handler/https 2>&1 | head -2)"
start_service
start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"
"$ZEVRIK_BIN" || fail "the second start did not exit 0"
wait_for 10 main_window_visible || fail "the second start did not show the main window"
click_in_main "$(button_by_text Hesabım)"
wait_for 10 has_button 'Tarayıcıda giriş yap' || fail "the account tab shows no login button: $(tab_text)"
click_in_main "$(button_by_text 'Tarayıcıda giriş yap')"

wait_for 10 log_has "login: tarayıcı açılamadı: " || fail "the failed browser start was not logged"
code=$(curl -sf "$service_control/_control/state" | jq -r .pendingCode)
[[ $code =~ ^[A-Z]{4}-[0-9]{4}$ ]] || fail "the service has no pending code ($code)"
wait_for 10 eval '[[ $(page_value main "document.querySelector(\"[data-testid=user-code]\")?.textContent") == "$code" ]]' ||
  fail "the code is not shown: $(tab_text)"
tab_text_has "${service_api%/api/v1}/verify?code=$code" || fail "the address is not shown: $(tab_text)"
tab_text_has 'Tarayıcı açılamadı; adresi başka bir cihazda açıp kodu gir.' || fail "no note about the browser: $(tab_text)"
! tab_text_has 'not supported' || fail "the tab shows the opener's error: $(tab_text)"
page_painted main
screenshot login-no-browser

service approve '{"displayName":"Ayşe Deneme"}' || fail "the service found no pending login"
wait_for 15 tab_text_has 'Hoş geldin Ayşe Deneme' || fail "the approved code did not link the device: $(tab_text)"
echo "login_no_browser: ok"
