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
  libgtest-dev libgmock-dev libbenchmark-dev curl jq
  # test and run tools
  xvfb xauth x11-xserver-utils x11-utils xdotool imagemagick dbus gnome-keyring
  libsecret-tools xclip trayer dunst libnotify-bin xserver-xorg-core
  xserver-xorg-video-dummy minisign nodejs npm
  # a StatusNotifierItem watcher and host
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
  # Wayland: the backend's libraries, a headless compositor, a screencopy client, a virtual
  # keyboard, a clipboard reader, and Python's GLib bindings for the tests' own portal
  libwayland-dev libwayland-bin wayland-protocols libgtk-layer-shell-dev
  sway swaybg grim wtype wl-clipboard python3-gi
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node and npm may come from elsewhere than Debian; only ask apt when they are absent
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=(); [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ -f $here/web/package-lock.json ]]; then
  stamp=$here/web/node_modules/.setup-stamp
  if [[ ! -f $stamp || $here/web/package-lock.json -nt $stamp ]]; then
    echo "setup: installing web packages"
    (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
fi
