#!/usr/bin/env bash
# How long the event loop is held by a page's queue listing and by a page's clipboard image:
# the main page starts the call and, at once behind it, a js_log; the figure is the time until
# js_log answers (a call that waits for nothing answers in a few ms). Prints figures; judges
# nothing.
#   ZEVRIK_BIN=build/ci/tests/e2e/zevrik-e2e-host scripts/with-session.sh bash bench/loop_wait.sh
# Options by environment: RECORDS (5000), CLAIMS ("20000x20000 12000x12000"), RUNS (5).
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/e2e/lib.sh"
records=${RECORDS:-5000}
runs=${RUNS:-5}

queue=$app_dir/queue
mkdir -p "$queue"
for ((i = 0; i < records; i++)); do
  printf '{"id":"r%05d","filename":"r%05d.png","mime":"image/png","createdAt":%d,"attempts":3,"lastError":"offline","failed":true}' \
    "$i" "$i" "$i" >"$queue/r$(printf %05d "$i").json"
done
start_app
wait_for 30 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

# Starts $1 (a JS promise-returning expression) and measures the js_log behind it.
behind() {
  local tag
  tag=$(fresh_tag wait)
  probe main "{const t0=performance.now();const ahead=($1);fetch('ipc://localhost/js_log',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify({level:'info',message:'x'})}).then(()=>{const t=performance.now()-t0;ahead.finally(()=>($JS_LOG)('probe $tag: '+t.toFixed(1)))})}"
  wait_for 200 log_has "probe $tag: " || { echo "cut off"; return; }
  grep -F "probe $tag: " "$log_file" | tail -1 | sed "s/.*probe $tag: //"
}

list="fetch('ipc://localhost/queue_list',{method:'POST',headers:{'Content-Type':'application/json'},body:'{}'})"
echo -n "queue_list over $records records, js_log behind it (ms):"
for ((r = 0; r < runs; r++)); do echo -n " $(behind "$list")"; done
echo

for claim in ${CLAIMS:-20000x20000 12000x12000}; do
  b64=$(python3 - "${claim%x*}" "${claim#*x}" <<'PY'
import base64, struct, sys, zlib
w, h = int(sys.argv[1]), int(sys.argv[2])
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + \
      chunk(b'IDAT', zlib.compress(b'\0' * 64, 9)) + chunk(b'IEND', b'')
print(base64.b64encode(png).decode())
PY
)
  image="fetch('ipc://localhost/'+encodeURIComponent('plugin:clipboard|write_image'),{method:'POST',headers:{'Content-Type':'application/octet-stream'},body:Uint8Array.from(atob('$b64'),c=>c.charCodeAt(0))})"
  echo -n "clipboard write_image of a $(($(echo -n "$b64" | base64 -d | wc -c)))-byte PNG claiming $claim, js_log behind it (ms):"
  for ((r = 0; r < runs; r++)); do echo -n " $(behind "$image")"; done
  echo
done
