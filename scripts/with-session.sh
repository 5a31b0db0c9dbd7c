#!/usr/bin/env bash
# Runs a command inside a headless desktop session of its own: an Xvfb display, a private
# session bus and an unlocked keyring, so tests never touch the user's own session.
set -euo pipefail

display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=":$n"; break; fi
done
[[ -n $display ]] || { echo "with-session: no free X display" >&2; exit 1; }

Xvfb "$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.05
done

export DISPLAY=$display
export NO_AT_BRIDGE=1
session_home=$(mktemp -d -t zevrik-session.XXXXXX)
export XDG_RUNTIME_DIR=$session_home/run
export ZEVRIK_SESSION_HOME=$session_home
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# A bus that starts only what a machine without a desktop would have.
"$(dirname "$0")/test-bus.sh" "$session_home/bus"

dbus-run-session --config-file="$session_home/bus/session.conf" -- bash -c '
  set -euo pipefail
  export XDG_DATA_HOME="$ZEVRIK_SESSION_HOME/keyring-data"
  mkdir -p "$XDG_DATA_HOME"
  printf "%s" session | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  for _ in $(seq 100); do
    if dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
      break
    fi
    sleep 0.05
  done
  unset XDG_DATA_HOME
  exec "$@"
' with-session "$@"
