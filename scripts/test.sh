#!/usr/bin/env bash
# Sets up, builds and runs every test (C++ units, the front end's tests, the end-to-end runs),
# then the Windows cross build and its tests under Wine. Arguments go to the Linux suite's ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
"$here/scripts/setup.sh"
cmake --preset ci >/dev/null
cmake --build --preset ci
"$here/scripts/with-session.sh" ctest --preset ci -j"$(nproc)" "$@"
"$here/scripts/with-session.sh" "$here/scripts/windows-test.sh"
