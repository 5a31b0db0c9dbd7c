#!/usr/bin/env bash
# Two session bus configurations: one on which the desktop portal and its GTK, GNOME and KDE
# back ends can be started, as on a desktop where those packages are installed, and one on which
# they cannot, whatever this machine has installed. Where the packages are missing they are
# unpacked into a folder of their own (nothing is installed) and the bus is told where their
# services are.
#
#   bench/portal_profile.sh DIR    # writes DIR/with-portal.conf and DIR/without-portal.conf
#   dbus-run-session --config-file=DIR/with-portal.conf -- COMMAND
#
# Needs apt-get (download only, no root) when the packages are not installed.
set -euo pipefail
dir=${1:?usage: portal_profile.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
root=$dir/root
portals=(xdg-desktop-portal xdg-desktop-portal-gtk xdg-desktop-portal-gnome xdg-desktop-portal-kde)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
all_installed=1
for p in "${portals[@]}"; do installed "$p" || all_installed=0; done

services=$dir/services
rm -rf "$services" && mkdir -p "$services"
if ((!all_installed)); then
  if [[ ! -x $root/usr/libexec/xdg-desktop-portal ]]; then
    mkdir -p "$dir/debs" "$root"
    # The portals and whatever of their dependencies this machine lacks.
    mapfile -t needed < <(apt-get install -s --no-install-recommends "${portals[@]}" 2>/dev/null |
      awk '/^Inst / {print $2}')
    (cd "$dir/debs" && apt-get download "${needed[@]}" >/dev/null 2>&1)
    for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$root"; done
  fi
  libs=$root/usr/lib/x86_64-linux-gnu
  for file in "$root"/usr/share/dbus-1/services/*.service; do
    name=$(sed -n 's/^Name=//p' "$file")
    exec_line=$(sed -n 's/^Exec=//p' "$file")
    wrapper=$services/$name.sh
    cat >"$wrapper" <<EOF
#!/bin/sh
export LD_LIBRARY_PATH="$libs\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}"
export XDG_DESKTOP_PORTAL_DIR="$root/usr/share/xdg-desktop-portal/portals"
exec $root$exec_line
EOF
    chmod +x "$wrapper"
    printf '[D-BUS Service]\nName=%s\nExec=%s\n' "$name" "$wrapper" >"$services/$name.service"
  done
fi

# Without: every session service of the machine but the portals.
hidden=$dir/without-portal-services
rm -rf "$hidden" && mkdir -p "$hidden"
for file in /usr/share/dbus-1/services/*.service /usr/local/share/dbus-1/services/*.service; do
  [[ -f $file ]] || continue
  grep -q '^Name=org\.freedesktop\.\(impl\.\)\?portal\.' "$file" || cp "$file" "$hidden/"
done

source "$(dirname "$0")/../tests/support/bus_conf.sh"
session_bus_conf unix:tmpdir=/tmp "<servicedir>$services</servicedir><standard_session_servicedirs/>" \
  >"$dir/with-portal.conf"
session_bus_conf unix:tmpdir=/tmp "<servicedir>$hidden</servicedir>" >"$dir/without-portal.conf"
