#!/usr/bin/env bash
# Writes a session bus configuration of the tests' own into FOLDER (FOLDER/session.conf) whose
# bus can start only the services named here: the ones a machine without any desktop has, plus
# those given on the command line. The desktops' packages bring services of their own (a second
# notification daemon, the portal and its back ends) that a GTK program or a peer would
# otherwise start and wait for on a bus that is not theirs.
#   test-bus.sh FOLDER [SERVICE-NAME...]
set -euo pipefail
folder=$1
shift
base=(ca.desrt.dconf org.a11y.Bus org.freedesktop.secrets org.freedesktop.impl.portal.Secret
  org.gnome.keyring org.gnome.keyring.PrivatePrompter org.gnome.keyring.SystemPrompter
  org.gtk.GLib.PACRunner org.knopwob.dunst)
mkdir -p "$folder/services"
rm -f "$folder/services"/*.service
for name in "${base[@]}" "$@"; do
  for dir in /usr/share/dbus-1/services /usr/local/share/dbus-1/services; do
    [[ -f $dir/$name.service ]] && ln -sf "$dir/$name.service" "$folder/services/$name.service" && break
  done
done
source "$(dirname "$0")/../tests/support/bus_conf.sh"
session_bus_conf unix:tmpdir=/tmp "<servicedir>$folder/services</servicedir>" >"$folder/session.conf"
