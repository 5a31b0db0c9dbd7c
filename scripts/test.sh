#!/usr/bin/env bash
# Sets up, builds and runs every test (C++ units, the front end's tests, the end-to-end runs).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
"$here/scripts/setup.sh"
cmake --preset ci >/dev/null
cmake --build --preset ci
"$here/scripts/with-session.sh" ctest --preset ci -j"$(nproc)" "$@"
