#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build, run and test the program.
# Idempotent: quiet when everything is present.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

APT_PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git ccache clang-format
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxrandr-dev libxext-dev libxtst-dev
  libcurl4-openssl-dev libsecret-1-dev libnotify-dev libpng-dev libjpeg-dev
  libbrotli-dev libsodium-dev nlohmann-json3-dev libcpp-httplib-dev libasio-dev libdbusmenu-glib-dev
  libgtest-dev libgmock-dev libbenchmark-dev curl jq libxkbcommon-dev
  # test and run tools
  xvfb xauth x11-xserver-utils x11-utils xdotool imagemagick dbus gnome-keyring
  libsecret-tools xclip trayer dunst libnotify-bin xserver-xorg-core
  xserver-xorg-video-dummy minisign nodejs npm
  # load for the tests that must pass on a busy two-core machine
  stress-ng
  # the Turkish locale, for GTK's and WebKit's own texts in the user's language
  locales
  # a StatusNotifierItem watcher and host
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
  # Wayland: the backend's libraries, a headless compositor, a screencopy client, a virtual
  # keyboard, a clipboard reader, and Python's GLib bindings for the tests' own portal
  libwayland-dev libwayland-bin wayland-protocols libgtk-layer-shell-dev
  sway swaybg grim wl-clipboard python3-gi
  # headless GNOME Shell and KWin with their screenshot portals, for the desktops' own tests
  # (GNOME's shell needs gjs, which --no-install-recommends leaves out; KDE's portal needs Qt's
  # Wayland plugin and Plasma's QML modules), and KWin's fake-input protocol for their input
  gnome-shell gjs gnome-settings-daemon xdg-desktop-portal xdg-desktop-portal-gnome
  kwin-wayland xdg-desktop-portal-kde qtwayland5 plasma-workspace plasma-wayland-protocols
  # Windows: the cross compilers, the Windows zlib, Wine to run the tests, and what
  # scripts/windows-deps.sh needs to unpack and build Debian's source packages
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  dpkg-dev autoconf automake libtool
)

sudo_cmd=(); [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
need_update=0
# The Windows libraries are built from Debian's source packages, which apt-get source finds
# only with deb-src entries; they live in a file of their own. The security archive's sources
# are left out: its mirror here serves the binary packages only.
src_list=/etc/apt/sources.list.d/zevrik-deb-src.sources
if [[ ! -f $src_list ]]; then
  echo "setup: adding Debian source entries ($src_list)"
  "${sudo_cmd[@]}" tee "$src_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  need_update=1
fi

# One query for the whole list: a package per process made a run with nothing to do slow.
missing=()
declare -A installed=()
while read -r status package; do
  [[ $status == ii ]] && installed[$package]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${APT_PACKAGES[@]}" 2>/dev/null || true)
for p in "${APT_PACKAGES[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
# node and npm may come from elsewhere than Debian; only ask apt when they are absent
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  need_update=0
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ((need_update)); then "${sudo_cmd[@]}" apt-get update -qq; fi

# GTK's dialogs and WebKit's menus speak Turkish only where the Turkish locale is built.
if ! locale -a 2>/dev/null | grep -qix 'tr_TR.utf8'; then
  echo "setup: building the tr_TR.UTF-8 locale"
  "${sudo_cmd[@]}" localedef -i tr_TR -c -f UTF-8 tr_TR.UTF-8
fi

if [[ -f $here/web/package-lock.json ]]; then
  stamp=$here/web/node_modules/.setup-stamp
  if [[ ! -f $stamp || $here/web/package-lock.json -nt $stamp ]]; then
    echo "setup: installing web packages"
    (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
fi
