#!/usr/bin/env python3
"""A part of a headless GNOME Shell's screen to a PNG, without the pointer. The shell answers
only the owner of org.gnome.Screenshot, so this takes that name first.

  gnome_screenshot.py X Y WIDTH HEIGHT FILE
"""
import sys

from gi.repository import Gio, GLib

x, y, w, h = map(int, sys.argv[1:5])
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "RequestName", GLib.Variant("(su)", ("org.gnome.Screenshot", 4)), None,
              Gio.DBusCallFlags.NONE, 5000, None)
ok, _ = bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                      "org.gnome.Shell.Screenshot", "ScreenshotArea",
                      GLib.Variant("(iiiibs)", (x, y, w, h, False, sys.argv[5])),
                      GLib.VariantType("(bs)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()
sys.exit(0 if ok else 1)
