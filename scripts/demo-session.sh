#!/usr/bin/env bash
# Runs the program in a sealed demo profile on the current X or Wayland display, against the local stand-in
# of the image service:  demo-session.sh <profile folder> <program> <local service> [args...]
# The profile has its own configuration (autostart entry included), data, logs, caches and
# keyring, and the program gets a session bus of its own on which that keyring answers, so
# nothing it does reaches the user's own settings, files or stored tokens. The stand-in keeps
# its devices, logins and images in the profile too, so a later run goes on where this one ended.
# A second run on a profile whose demo still runs brings that demo's main window forward.
set -euo pipefail
[[ $# -ge 3 ]] || { echo "usage: $0 <profile folder> <program> <local service> [args...]" >&2; exit 2; }
profile=$(realpath -m "$1") program=$2 local_service=$3
shift 3
[[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] ||
  { echo "demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2; exit 1; }
port=${ZEVRIK_DEMO_PORT:-18080}

# The user's own folders stay readable as search paths (their browser choice, their desktop
# files) but are never written: every *_HOME points into the profile.
user_config=${XDG_CONFIG_HOME:-$HOME/.config}
user_data=${XDG_DATA_HOME:-$HOME/.local/share}
export XDG_CONFIG_DIRS=$user_config:${XDG_CONFIG_DIRS:-/etc/xdg}
export XDG_DATA_DIRS=$user_data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
# The toast's beep still reaches the user's sound server, which lives in their runtime folder.
if [[ -z ${PULSE_SERVER:-} && -S ${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native ]]; then
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
fi
# The compositor's socket lies in the user's runtime folder, which the profile replaces below.
if [[ -n ${WAYLAND_DISPLAY:-} && $WAYLAND_DISPLAY != /* ]]; then
  export WAYLAND_DISPLAY=${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY
fi
export XDG_CONFIG_HOME=$profile/config
export XDG_DATA_HOME=$profile/data
export XDG_CACHE_HOME=$profile/cache
export XDG_STATE_HOME=$profile/state
export XDG_RUNTIME_DIR=$profile/run
export ZEVRIK_DEMO_KEYRING=$profile/keyring
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/com.zevrik.desktop" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$ZEVRIK_DEMO_KEYRING"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# The running demo's bus, kept while it lives: a second start on it hands over to the running
# program (which shows its main window) and ends, with no second stand-in.
bus_file=$XDG_RUNTIME_DIR/demo-bus-address
if [[ -s $bus_file ]]; then
  address=$(<"$bus_file")
  if DBUS_SESSION_BUS_ADDRESS=$address dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner string:com.zevrik.desktop >/dev/null 2>&1; then
    echo "demo: already running; its main window comes forward"
    DBUS_SESSION_BUS_ADDRESS=$address exec "$program" "$@"
  fi
fi

# The local stand-in of the image service (port 0: any free one); it prints its addresses and
# refuses a port that another program listens on.
"$local_service" --port "$port" --control-port 0 --state "$profile/service-state.json" \
  >"$profile/service.out" 2>&1 &
service_pid=$!
trap 'kill $service_pid 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in $(seq 200); do
  grep -q '^api ' "$profile/service.out" 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$profile/service.out" >&2; exit 1; }
  sleep 0.05
done
api=$(sed -n 's/^api //p' "$profile/service.out")
[[ -n $api ]] || { echo "demo: the local service did not start" >&2; exit 1; }
origin=${api%/api/v1}
settings=$XDG_DATA_HOME/com.zevrik.desktop/settings.json
if [[ ! -f $settings ]]; then
  printf '{\n  "settings": {\n    "apiUrl": "%s",\n    "webUrl": "%s"\n  }\n}\n' "$api" "$origin" >"$settings"
fi
# The update check asks the stand-in, which answers as a release server with nothing newer.
export ZEVRIK_UPDATE_URL=$origin/update/latest.json

DEMO_CAPTURE=$(dirname "$(realpath "$0")")/demo-capture.sh
export DEMO_CAPTURE DEMO_PROFILE=$profile
dbus-run-session -- bash -c '
  set -euo pipefail
  owner_pid() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null | sed -n "s/.*uint32 //p"
  }
  # The demo keyring keeps its files in the profile; its password is not a secret of anyone.
  printf %s zevrik-demo | XDG_DATA_HOME=$ZEVRIK_DEMO_KEYRING \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  for _ in $(seq 100); do
    [[ -n $(owner_pid org.freedesktop.secrets) ]] && break
    sleep 0.05
  done
  unset ZEVRIK_DEMO_KEYRING
  printf %s "$DBUS_SESSION_BUS_ADDRESS" >"$XDG_RUNTIME_DIR/demo-bus-address"
  # A desktop key binding reaches the capture action on this bus through demo-capture.sh.
  [[ -z ${WAYLAND_DISPLAY:-} ]] || echo "demo: bind the capture key to $DEMO_CAPTURE $DEMO_PROFILE" >&3
  trap "rm -f \"\$XDG_RUNTIME_DIR/demo-bus-address\"" EXIT
  status=0
  "$@" 2>&3 || status=$?
  # The daemons this bus started end with it.
  for name in org.freedesktop.secrets org.freedesktop.Notifications; do
    pid=$(owner_pid "$name")
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  done
  exit $status
' demo-session "$program" "$@" 3>&2 2>>"$profile/session.log"
