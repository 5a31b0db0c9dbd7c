#!/usr/bin/env bash
# Starts a capture in the running demo (scripts/run.sh), whose private session bus a desktop key
# binding does not reach:  demo-capture.sh [profile folder, build/demo-profile by default]
# On Wayland, bind the capture key to this script (sway: bindsym Print exec <path>/demo-capture.sh).
set -euo pipefail
profile=$(realpath -m "${1:-$(dirname "$0")/../build/demo-profile}")
bus_file=$profile/run/demo-bus-address
[[ -s $bus_file ]] || { echo "demo-capture: no demo runs on $profile" >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(<"$bus_file") exec gapplication action com.zevrik.desktop capture
