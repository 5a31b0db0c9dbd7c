#!/usr/bin/env bash
# Runs a command inside a headless desktop session of its own: an Xvfb display, a private
# session bus and an unlocked keyring, so tests never touch the user's own session.
set -euo pipefail

# The server picks a free display itself (-displayfd): a number chosen here could be taken by
# another session starting at the same moment, whose server this run would then use.
display_file=$(mktemp -t zevrik-display.XXXXXX)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
display=""
for _ in $(seq 300); do
  kill -0 "$xvfb_pid" 2>/dev/null || break
  [[ -z $display && -s $display_file ]] && display=":$(tr -dc '0-9' <"$display_file")"
  [[ -n $display ]] && xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.05
done
[[ -n $display ]] && xdpyinfo -display "$display" >/dev/null 2>&1 ||
  { echo "with-session: Xvfb did not start" >&2; exit 1; }

export DISPLAY=$display
export NO_AT_BRIDGE=1
session_home=$(mktemp -d -t zevrik-session.XXXXXX)
export XDG_RUNTIME_DIR=$session_home/run
export ZEVRIK_SESSION_HOME=$session_home
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

dbus-run-session -- bash -c '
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
