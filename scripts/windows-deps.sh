#!/usr/bin/env bash
# Builds the Windows (mingw-w64) libraries the cross build links, from Debian's source packages,
# into a prefix kept outside the work tree so fresh clones on this machine reuse it. A library
# is rebuilt only when its stamp is missing; the libraries build side by side. Prints the prefix
# on its last line. The prefix's name carries a hash of this script: a changed recipe builds anew.
#   ZEVRIK_WINDOWS_DEPS   the prefix (default: the user's cache folder)
#   ZEVRIK_DEPS_JOBS      compile jobs per library (default 2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
triple=x86_64-w64-mingw32
toolchain=$here/cmake/mingw-w64.cmake

recipe=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
prefix=${ZEVRIK_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/zevrik/windows-deps/$recipe}
jobs=${ZEVRIK_DEPS_JOBS:-2}
stamps=$prefix/.stamps
work=$prefix/.work
mkdir -p "$stamps" "$work"

say() { echo "windows-deps: $*" >&2; }

# Unpacks Debian's source package $1 into a fresh folder and prints the source tree's path.
unpack() {
  local dir=$work/$1
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "$1" >/dev/null 2>&1) || { say "apt-get source $1 failed"; return 1; }
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

cmake_lib() { # source build-folder cmake-options...
  local src=$1 bld=$2; shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DZEVRIK_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  cmake --build "$bld" -j"$jobs"
  cmake --install "$bld"
}

build_sodium() {
  local src; src=$(unpack libsodium)
  cd "$src" && autoreconf -fi
  # Minimal: the program uses hashing, signature checks and random bytes only.
  ./configure --host=$triple --prefix="$prefix" --disable-shared --enable-static \
    --disable-dependency-tracking --enable-minimal
  make -j"$jobs" && make install
}

build_curl() {
  local src; src=$(unpack curl)
  # Schannel for TLS: no OpenSSL on Windows; only what the HTTP client uses (HTTP and HTTPS).
  # Its configure checks run one by one and are most of its time: the warning-flag ones go.
  cmake_lib "$src" "$src/build" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DHTTP_ONLY=ON -DPICKY_COMPILER=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}

build_png() {
  local src; src=$(unpack libpng1.6)
  cmake_lib "$src" "$src/build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF
}

build_jpeg() {
  local src; src=$(unpack libjpeg-turbo)
  # No SIMD: it needs nasm, and the Windows build is for tests.
  cmake_lib "$src" "$src/build" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF
}

build_brotli() {
  local src; src=$(unpack brotli)
  cmake_lib "$src" "$src/build" -DBROTLI_DISABLE_TESTS=ON
  # It always builds DLLs too; the static archives take the plain names the .pc files give.
  rm -f "$prefix"/lib/libbrotli*.dll.a "$prefix"/bin/libbrotli*.dll
  local lib
  for lib in common dec enc; do
    mv "$prefix/lib/libbrotli$lib-static.a" "$prefix/lib/libbrotli$lib.a"
  done
}

# The header-only libraries come from Debian's own -dev packages; its cpp-httplib is split into
# a Linux library, so its single header comes from the source package.
build_headers() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  cp -r /usr/include/asio /usr/include/asio.hpp "$prefix/include/"
  local src; src=$(unpack cpp-httplib)
  cp "$src/httplib.h" "$prefix/include/"
}

pids=() names=()
for lib in headers sodium curl png jpeg brotli; do
  [[ -f $stamps/$lib ]] && continue
  say "building $lib (log: $work/$lib.log)"
  (
    set -e
    build_$lib
    date -u +%FT%TZ >"$stamps/$lib"
  ) >"$work/$lib.log" 2>&1 &
  pids+=($!) names+=("$lib")
done

failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    say "${names[$i]} failed; the end of its log:"
    tail -n 30 "$work/${names[$i]}.log" >&2
    failed=1
  fi
done
((failed == 0)) || exit 1
# Sources and build folders are not needed once installed.
find "$work" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
echo "$prefix"
