#!/usr/bin/env bash
# Standard output a pipe that nobody reads, as under a launcher that never drains it or a
# terminal paused with Ctrl+S: a flood of log records fills the pipe, and the program still
# answers its pages, captures, and keeps every record in its log file.
source "$(dirname "$0")/lib.sh"

# Opened for reading and writing, the FIFO has a reader (this shell) that never reads.
mkfifo "$profile/stdout.fifo"
exec 3<>"$profile/stdout.fifo"
paint_screen
"$ZEVRIK_BIN" >"$profile/stdout.fifo" 2>"$profile/stderr.log" &
app_pids+=($!)
app_pid=$!
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

# About 600 kB of records, ten times what the pipe holds, then a line once all are written.
probe main "{const line='x'.repeat(180);Promise.all(Array.from({length:3000},(_,i)=>fetch('ipc://localhost/js_log',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify({level:'info',message:'flood '+i+' '+line})}))).then(()=>($JS_LOG)('flood done'))}"
wait_for 30 log_has "[js:main] flood done" || fail "the flood of records did not get through"
log_has "[js:main] flood 2999 " || fail "the last record of the flood is not in the log file"
kill -0 "$app_pid" || fail "the program died"

page_call main settings get_settings
[[ $(probe_answer settings) == '200 {"hotkey":'* ]] || fail "get_settings answered $(probe_answer settings)"
page_call main capture capture_now
wait_overlay "the capture did not open with standard output full"
xdotool key Escape
wait_for 10 no_overlay || fail "Escape did not close the overlay"

# Once read again, standard output gets the records it could take and a count of the rest.
told=""
while IFS= read -r -t 30 line <&3; do
  [[ $line == *'standart çıktı okunmadı: '*' kayıt yalnız günlük dosyasında' ]] && { told=$line; break; }
done
[[ -n $told ]] || fail "standard output does not tell of the records it missed"
echo "standard output, read again: $told"
echo "unread_stdout: ok"
