#!/usr/bin/env bash
# Runs a command against a fresh Xorg with the dummy video driver and several RandR monitors
# side by side (the first one primary), then stops that server.
#
#   with-xorg-dummy.sh [--monitors "1920x1080 1280x1024"] [--xorg-args "-extension MIT-SHM"] [--] command [args...]
#
# The display number is chosen by the server (-displayfd) unless ZEVRIK_XORG_DISPLAY is set.
# Xorg must be allowed to start with a config of its own (running as root works).
set -euo pipefail

monitors="1920x1080 1280x1024"
extra_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --monitors) monitors="$2"; shift 2 ;;
    --xorg-args) read -r -a extra_args <<<"$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [[ $# -eq 0 ]]; then
  echo "usage: $0 [--monitors \"WxH ...\"] [--] command [args...]" >&2
  exit 2
fi
for tool in Xorg xrandr; do
  command -v "$tool" >/dev/null || { echo "with-xorg-dummy: $tool is not installed" >&2; exit 1; }
done

read -r -a sizes <<<"$monitors"
tmp=$(mktemp -d)
xorg_pid=""
cleanup() {
  if [[ -n "$xorg_pid" ]] && kill -0 "$xorg_pid" 2>/dev/null; then
    kill "$xorg_pid" 2>/dev/null || true
    wait "$xorg_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

modelines=""
total_width=0
max_height=0
for size in "${sizes[@]}"; do
  [[ "$size" =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "with-xorg-dummy: bad monitor size '$size'" >&2; exit 2; }
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]}
  # Tight blanking, and a refresh rate that keeps even 4K under the dummy driver's pixel-clock limit.
  total=$(((w + 24) * (h + 3)))
  refresh=$((290000000 / total))
  ((refresh > 60)) && refresh=60
  ((refresh < 1)) && refresh=1
  clock=$((total * refresh / 1000))
  modelines+=$(printf '  Modeline "zv%s" %d.%03d %d %d %d %d %d %d %d %d' "$size" $((clock / 1000)) $((clock % 1000)) \
    "$w" $((w + 8)) $((w + 16)) $((w + 24)) "$h" $((h + 1)) $((h + 2)) $((h + 3)))$'\n'
  total_width=$((total_width + w))
  ((h > max_height)) && max_height=$h
done

mkdir "$tmp/conf.d"
cat >"$tmp/xorg.conf" <<CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
${modelines}EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "zv${sizes[0]}"
    Virtual ${total_width} ${max_height}
  EndSubSection
EndSection
CONF

args=(-config "$tmp/xorg.conf" -configdir "$tmp/conf.d" -logfile "$tmp/xorg.log" -noreset -nolisten tcp
      -novtswitch -sharevts "${extra_args[@]}")
if [[ -n "${ZEVRIK_XORG_DISPLAY:-}" ]]; then
  display=":${ZEVRIK_XORG_DISPLAY#:}"
  Xorg "$display" "${args[@]}" >"$tmp/xorg.out" 2>&1 &
  xorg_pid=$!
else
  display=""
  Xorg "${args[@]}" -displayfd 3 3>"$tmp/displayfd" >"$tmp/xorg.out" 2>&1 &
  xorg_pid=$!
fi

fail() {
  echo "with-xorg-dummy: $1" >&2
  tail -n 20 "$tmp/xorg.log" "$tmp/xorg.out" >&2 2>/dev/null || true
  exit 1
}
for _ in $(seq 150); do
  kill -0 "$xorg_pid" 2>/dev/null || fail "Xorg exited during start-up"
  if [[ -z "$display" && -s "$tmp/displayfd" ]]; then
    display=":$(tr -dc '0-9' <"$tmp/displayfd")"
  fi
  if [[ -n "$display" ]] && xrandr -display "$display" >/dev/null 2>&1; then
    break
  fi
  sleep 0.1
done
[[ -n "$display" ]] && xrandr -display "$display" >/dev/null 2>&1 || fail "Xorg did not come up in 15 s"
export DISPLAY="$display"

layout=()
x=0
for i in "${!sizes[@]}"; do
  size=${sizes[$i]}
  ((i > 0)) && xrandr --addmode "DUMMY$i" "zv$size"
  layout+=(--output "DUMMY$i" --mode "zv$size" --pos "${x}x0")
  ((i == 0)) && layout+=(--primary)
  x=$((x + ${size%x*}))
done
xrandr "${layout[@]}" || fail "xrandr could not lay out the monitors"
# GTK sees the new layout only after a full query of the screen's resources.
xrandr >/dev/null

set +e
"$@"
status=$?
set -e
exit "$status"
