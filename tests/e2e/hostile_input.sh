#!/usr/bin/env bash
# Hostile files and page input never crash the program or lose data: settings files that cannot
# be read (or are too large to) give the defaults and stay as they are; queue entries that cannot
# be read are listed as given up while the good items go up and the start-up sweep removes crash leftovers; a write through
# a symbolic link out of the scope, a deeply nested argument and a forged log line all fail.
# Tests run as root, so permissions cannot make a file unreadable: a folder, a link loop and a
# pipe in the file's place do.
source "$(dirname "$0")/lib.sh"

settings=$app_dir/settings.json
queue=$app_dir/queue
main_loaded() { log_has "[js:main] pencere yüklendi: #main"; }
warnings() { grep -cF "[WARN][zevrik_desktop_lib] store: $settings okunamadı: " "$log_file" || true; }
stop_app() { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; }

# --- settings files that cannot be read: defaults, one warning, the file left alone ---
deep=$(head -c 200000 /dev/zero | tr '\0' '['; head -c 200000 /dev/zero | tr '\0' ']')
for variant in folder loop pipe deep huge; do
  rm -rf "$settings" "$log_file"
  mkdir -p "$app_dir"
  case $variant in
    folder) mkdir "$settings" ;;
    loop) ln -s settings.json "$settings" ;;
    pipe) mkfifo "$settings" ;;
    deep) printf '{"settings":{"hotkey":"F8"},"junk":%s}' "$deep" >"$settings" ;;
    # Past the store's 1 MiB: refused before it is read.
    huge) printf '{"settings":{"hotkey":"F8"},"junk":"%s"}' "$(head -c $((8 << 20)) /dev/zero | tr '\0' 'x')" >"$settings" ;;
  esac
  before=$(stat -c '%F %s %Y' "$settings")
  start_app
  wait_for 30 main_loaded || fail "$variant: the main page did not load"
  page_call main "get$variant" get_settings
  answer=$(probe_answer "get$variant")
  [[ $answer == '200 {"hotkey":"PrintScreen",'* ]] || fail "$variant: get_settings answered $answer"
  [[ $(warnings) == 1 ]] || fail "$variant: expected one warning about the settings file, got $(warnings)"
  kill -0 "$app_pid" || fail "$variant: the program died"
  stop_app
  after=$(stat -c '%F %s %Y' "$settings")
  [[ $after == "$before" ]] || fail "$variant: the settings file changed from '$before' to '$after'"
done
rm -rf "$settings" "$log_file"

# --- a queue with bad entries beside two good items ---
start_service
mkdir -p "$queue"
item() { printf '{"id":"%s","filename":"%s.png","mime":"image/png","createdAt":%s,"attempts":1,"lastError":null,"failed":false}' "$1" "$1" "$2"; }
printf 'PNG-A' >"$queue/a.bin"; item a 1 >"$queue/a.json"
printf 'PNG-B' >"$queue/b.bin"; item b 2 >"$queue/b.json"
mkdir "$queue/dir.json"
ln -s loop.json "$queue/loop.json"
mkfifo "$queue/pipe.json"
head -c 50000 /dev/zero | tr '\0' '[' >"$queue/deep.json"
printf 'orphan' >"$queue/orphan.bin"; touch -d '1 hour ago' "$queue/orphan.bin"
printf '{' >"$queue/.c.json.tmp-1-0"; touch -d '1 hour ago' "$queue/.c.json.tmp-1-0"
printf '{' >"$app_dir/.settings.json.tmp-1-0"

start_app
wait_for 30 main_loaded || fail "the main page did not load"
two_uploaded() { [[ $(curl -sf "$service_control/_control/state" | jq '.images | length') == 2 ]]; }
wait_for 30 two_uploaded || fail "the good queue items were not uploaded: $(curl -sf "$service_control/_control/state")"
queue_is_clean() { [[ $(ls -A "$queue" | sort | paste -sd' ') == "deep.json dir.json loop.json pipe.json" ]]; }
wait_for 10 queue_is_clean || fail "the queue holds $(ls -A "$queue" | paste -sd' ')"
[[ ! -e $app_dir/.settings.json.tmp-1-0 ]] || fail "the settings temporary was not swept"
log_has "kuyruk: dir: kayıt okunamadı: " || fail "the unreadable entry was not named in the log"
log_has "kuyruk: artık dosya silindi: $queue/orphan.bin" || fail "the orphan's removal was not logged"

# --- write_file through a symbolic link out of the scope ---
outside=$profile/outside
mkdir -p "$outside"
printf 'old' >"$outside/kept.png"
ln -s "$outside" "$HOME/link"
ln -s "$outside/kept.png" "$HOME/kept-link.png"
write_file() {
  probe main "fetch('ipc://localhost/'+encodeURIComponent('plugin:fs|write_file'),{method:'POST',headers:{'Content-Type':'application/octet-stream','x-path':encodeURIComponent('$2')},body:new Uint8Array([80,78,71])}).then(r=>r.text().then(t=>($JS_LOG)('probe $1: '+r.status+' '+t)))"
}
for target in "$HOME/link/x.png" "$HOME/link/kept.png" "$HOME/kept-link.png"; do
  tag=$(fresh_tag write)
  write_file "$tag" "$target"
  [[ $(probe_answer "$tag") == "400 \"forbidden path: $target\"" ]] || fail "write to $target answered $(probe_answer "$tag")"
done
[[ $(ls -A "$outside") == kept.png && $(cat "$outside/kept.png") == old ]] || fail "something was written outside the scope: $(ls -A "$outside")"
write_file inside "$HOME/inside.png"
[[ $(probe_answer inside) == "200 null" && $(cat "$HOME/inside.png") == PNG ]] || fail "a write inside the scope answered $(probe_answer inside)"

# --- a command argument nested 300000 levels deep ---
probe main "fetch('ipc://localhost/set_settings',{method:'POST',headers:{'Content-Type':'application/json'},body:'{\"settings\":'+'['.repeat(300000)+']'.repeat(300000)+'}'}).then(r=>r.text().then(t=>($JS_LOG)('probe deep: '+r.status+' '+t)))"
[[ $(probe_answer deep) == '400 "invalid args for command set_settings: the value is nested deeper than 128 levels"' ]] ||
  fail "the deep argument answered $(probe_answer deep)"
kill -0 "$app_pid" || fail "the program died on a deep argument"
page_call main after get_settings
[[ $(probe_answer after) == "200 "* ]] || fail "the program does not answer after the deep argument"

# --- a log message with line breaks is one record ---
page_call main jslog js_log '{level:"info",message:"one\n[1999-01-01][00:00:00][ERROR][zevrik_desktop_lib] forged\r\nend"}'
[[ $(probe_answer jslog) == "200 null" ]] || fail "js_log answered $(probe_answer jslog)"
wait_for 5 log_has 'forged\r\nend' || fail "the message was not written escaped"
[[ $(grep -c 'forged' "$log_file") == 1 ]] || fail "the message wrote more than one record: $(grep 'forged' "$log_file")"
! grep -q '^\[1999-01-01\]' "$log_file" || fail "a forged record starts a line"
grep -qF '[INFO][zevrik_desktop_lib] [js:main] one\n[1999-01-01][00:00:00][ERROR][zevrik_desktop_lib] forged\r\nend' "$log_file" ||
  fail "the record is not as written: $(grep 'forged' "$log_file")"
echo "hostile_input: ok"
