#!/usr/bin/env bash
# The Windows cross build and its tests under Wine: the libraries (built once, then kept; see
# scripts/windows-deps.sh), the build, a Wine prefix of this run's own, ctest. Run it inside
# scripts/with-session.sh: the Win32 backends' tests need a display. Arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

start=$SECONDS
deps_lock=${XDG_CACHE_HOME:-$HOME/.cache}/zevrik/windows-deps.lock
mkdir -p "${deps_lock%/*}"
ZEVRIK_WINDOWS_DEPS=$(flock "$deps_lock" "$here/scripts/windows-deps.sh")
export ZEVRIK_WINDOWS_DEPS
echo "windows: libraries ready in $((SECONDS - start)) s ($ZEVRIK_WINDOWS_DEPS)"

# A fresh prefix per run, booted before anything runs in it (the build runs its tools and lists
# the tests under Wine too). No Mono or Gecko: nothing here needs them, and their installer
# would wait for an answer.
WINEPREFIX=$(mktemp -d -t zevrik-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
step=$SECONDS
wineboot -i >/dev/null 2>&1
wineserver -w
echo "windows: Wine prefix booted in $((SECONDS - step)) s"

step=$SECONDS
cmake --preset windows >/dev/null
cmake --build --preset windows -j"${ZEVRIK_BUILD_JOBS:-$(nproc)}"
echo "windows: built in $((SECONDS - step)) s"

step=$SECONDS
ctest --preset windows -L windows -j"${ZEVRIK_TEST_JOBS:-4}" "$@"
echo "windows: tests under Wine passed in $((SECONDS - step)) s"
