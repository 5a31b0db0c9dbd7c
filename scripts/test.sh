#!/usr/bin/env bash
# Sets up, builds and runs every test (C++ units, the front end's tests, the end-to-end runs),
# then the unit tests once more under the sanitizers, then the Windows cross build and its tests
# under Wine; the sanitizer build and the Windows libraries are made while the Linux tests run.
# Each part's log is in build/logs. Arguments go to the Linux suite's ctest.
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
# The end-to-end runs mostly wait on a display, leaving the processors idle: the sanitizer build
# and the Windows libraries are made meanwhile, at the lowest priority so the runs keep theirs.
logs=$here/build/logs
mkdir -p "$logs"
timed "sanitizer build" nice -n 19 bash -c 'cmake --preset asan >/dev/null && cmake --build --preset asan' \
  >"$logs/asan-build.log" 2>&1 &
asan_build=$!
timed "Windows libraries" nice -n 19 "$here/scripts/windows-deps.sh" >"$logs/windows-deps.log" 2>&1 &
windows_deps=$!
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
# A failed part still lets the later ones report; the script fails if any failed.
status=0
timed "Linux tests" "$here/scripts/with-session.sh" ctest --preset ci -j"$(nproc)" "$@" || status=$?

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer; the build holds
# only what they need.
if wait "$asan_build"; then
  tail -n 1 "$logs/asan-build.log"
  timed "sanitizer tests" "$here/scripts/with-session.sh" ctest --preset asan -j"$(nproc)" || status=$?
else
  tail -n 40 "$logs/asan-build.log"
  status=1
fi

# windows-test.sh finds the libraries built (or, after a failure, tries once more and says why).
wait "$windows_deps" || true
tail -n 1 "$logs/windows-deps.log"
timed "Windows" "$here/scripts/with-session.sh" "$here/scripts/windows-test.sh" || status=$?
exit "$status"
