#!/usr/bin/env python3
"""Keys and the pointer of a headless GNOME Shell, through mutter's remote desktop. One session
for the whole run (mutter drops the first key of each new session, so it taps Shift first).
Reads commands, one a line, from standard input; prints "done N" after the N-th:

  key NAME[+NAME...]       press the keys in order, release them in reverse (Return, ctrl+shift+s)
  move X Y                 the pointer to the layout's point X,Y
  drag X1 Y1 X2 Y2         press the left button at X1,Y1, move to X2,Y2 in steps, release
"""
import sys

from gi.repository import Gio, GLib

KEYSYMS = {"return": 0xFF0D, "escape": 0xFF1B, "shift": 0xFFE1, "ctrl": 0xFFE3, "alt": 0xFFE9,
           "super": 0xFFEB, "print": 0xFF61, "tab": 0xFF09, "space": 0x20}
BTN_LEFT = 0x110

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, iface, method, args=None, reply=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, iface, method, args,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
                         5000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
               "CreateSession", None, "(o)").unpack()[0]
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, SESSION, "Start")


def keysym(name):
    name = name.lower()
    return KEYSYMS[name] if name in KEYSYMS else ord(name)


def key(sym, down):
    call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, down)))


def relative(dx, dy):
    call(session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))


def move(x, y):
    # No stream to place it on: push the pointer into the top left corner, then go from there.
    relative(-20000, -20000)
    relative(x, y)


def button(down):
    call(session, SESSION, "NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, down)))


key(KEYSYMS["shift"], True)
key(KEYSYMS["shift"], False)
print("ready", flush=True)
done = 0
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "key":
        syms = [keysym(n) for n in words[1].split("+")]
        for s in syms:
            key(s, True)
        for s in reversed(syms):
            key(s, False)
    elif words[0] == "move":
        move(float(words[1]), float(words[2]))
    elif words[0] == "drag":
        x1, y1, x2, y2 = map(float, words[1:5])
        move(x1, y1)
        button(True)
        steps = 10
        for _ in range(steps):
            relative((x2 - x1) / steps, (y2 - y1) / steps)
        button(False)
    # A round trip, so that mutter has taken every event before the caller goes on.
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "GetId", None, None, Gio.DBusCallFlags.NONE, 5000, None)
    done += 1
    print("done", done, flush=True)
