#!/usr/bin/env bash
# Sets up, builds and starts the program on the current X or Wayland display, against the local service
# and in a sealed demo profile of its own (build/demo-profile), so the user's own settings,
# autostart entries, logs and keyring stay untouched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
"$here/scripts/setup.sh"
# Configured once; the build itself configures again when a CMake file changes.
[[ -f $here/build/dev/build.ninja ]] || cmake --preset dev >/dev/null
# Only what the demo runs: the program and the local service, not the tests and benchmarks.
cmake --build --preset dev --target zevrik zevrik-local-service
[[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] ||
  { echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2; exit 1; }
"$here/scripts/demo-session.sh" "$here/build/demo-profile" "$here/build/dev/zevrik" \
  "$here/build/dev/tests/service/zevrik-local-service" "$@"
