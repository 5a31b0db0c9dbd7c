#!/usr/bin/env bash
# Sets up, builds and starts the program on the current X display, against the local service
# and in a demo profile of its own, so the user's own settings stay untouched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
"$here/scripts/setup.sh"
cmake --preset dev >/dev/null
cmake --build --preset dev
[[ -n ${DISPLAY:-} ]] || { echo "run: no X display (DISPLAY is not set)" >&2; exit 1; }

profile=$here/build/demo-profile
port=${ZEVRIK_DEMO_PORT:-18080}
mkdir -p "$profile/data/com.zevrik.desktop"
settings=$profile/data/com.zevrik.desktop/settings.json
if [[ ! -f $settings ]]; then
  cat >"$settings" <<JSON
{
  "settings": {
    "apiUrl": "http://127.0.0.1:$port/api/v1"
  }
}
JSON
fi
# The local stand-in of the image service; its control port stays free for tests.
"$here/build/dev/tests/service/zevrik-local-service" --port "$port" --control-port 0 &
service_pid=$!
trap 'kill $service_pid 2>/dev/null || true' EXIT
XDG_DATA_HOME=$profile/data "$here/build/dev/zevrik" "$@"
