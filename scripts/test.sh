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
# The sanitizer build and the Windows libraries are made beside the other parts, at the lowest
# priority, so that they take only what those leave idle: the end-to-end runs mostly wait on a
# display, and the libraries' downloads and one-by-one configure checks barely use a processor.
# Each in a session and process group of its own (setsid does not fork in the background: its
# pid names the group), to raise its priority once it is waited for and to stop it whole if the
# script ends. A session is also a scheduling group of its own (autogroup), whose weight a nice
# value inside it does not change: the group's own nice is set too.
logs=$here/build/logs
mkdir -p "$logs"
low_priority() { # log name command...
  local log=$1 name=$2
  shift 2
  setsid nice -n 19 bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true
    start=$SECONDS rc=0; "$@" || rc=$?
    echo "test.sh: $0: $((SECONDS - start)) s (status $rc)"; exit "$rc"' "$name" "$@" >"$log" 2>&1 &
}
# Back to the usual priority (only root may raise it; a failure leaves it low).
usual_priority() {
  local group
  renice -n 0 -g "$@" >/dev/null 2>&1 || true
  for group in "$@"; do { echo 0 >"/proc/$group/autogroup"; } 2>/dev/null || true; done
}
background=()
trap '((${#background[@]} == 0)) || kill -- "${background[@]/#/-}" 2>/dev/null || true' EXIT
# One machine, one prefix: a second run (another clone) waits for the first one's libraries.
deps_lock=${XDG_CACHE_HOME:-$HOME/.cache}/zevrik/windows-deps.lock
mkdir -p "${deps_lock%/*}"
low_priority "$logs/windows-deps.log" "Windows libraries" flock "$deps_lock" "$here/scripts/windows-deps.sh"
windows_deps=$!
background+=("$windows_deps")

cmake --preset ci >/dev/null
timed "Linux build" cmake --build --preset ci
# After the Linux build: it embeds the front end that build made.
low_priority "$logs/asan-build.log" "sanitizer build" \
  bash -c 'cmake --preset asan >/dev/null && cmake --build --preset asan'
asan_build=$!
background+=("$asan_build")
# A failed part still lets the later ones report; the script fails if any failed.
status=0
timed "Linux tests" "$here/scripts/with-session.sh" ctest --preset ci -j"$(nproc)" "$@" || status=$?
usual_priority "$asan_build" "$windows_deps"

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
