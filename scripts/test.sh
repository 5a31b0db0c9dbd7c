#!/usr/bin/env bash
# Sets up, builds and runs every test (C++ units, the front end's tests, the end-to-end runs),
# then the unit tests once more under the sanitizers, then the Windows cross build and its tests
# under Wine. Arguments go to the Linux suite's ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
"$here/scripts/setup.sh"
# Every build through ccache: a fresh clone on a machine that built before compiles little.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here} CCACHE_NOHASHDIR=1
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
# Each part says how long it took, so a slow run shows where its time went.
timed() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "test.sh: $name: $((SECONDS - start)) s (status $rc)"
  return "$rc"
}
cmake --preset ci >/dev/null
timed "Linux build" cmake --build --preset ci
# A failed part still lets the later ones report; the script fails if any failed.
status=0
timed "Linux tests" "$here/scripts/with-session.sh" ctest --preset ci -j"$(nproc)" "$@" || status=$?

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer; the build holds
# only what they need.
cmake --preset asan >/dev/null
timed "sanitizer build" cmake --build --preset asan
timed "sanitizer tests" "$here/scripts/with-session.sh" ctest --preset asan -j"$(nproc)" || status=$?

timed "Windows" "$here/scripts/with-session.sh" "$here/scripts/windows-test.sh" || status=$?
exit "$status"
