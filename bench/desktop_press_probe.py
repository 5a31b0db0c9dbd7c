#!/usr/bin/env python3
"""One press under headless GNOME Shell or KWin, timed from the outside through the compositor's
own screenshot interface (what is on its screen, not what a client drew).

  desktop_press_probe.py gnome|kde press Y X1,X2,... -- command [args...]
      Reads a one-pixel row at Y across the whole layout, runs the command, and from the
      portal's answer on (seen on the bus) reads the row again and again until every X shows
      its first colour under the overlay's dim. Prints "press_ms <ms> call_ms <ms>
      portal_ms <ms> after_answer_ms <ms> samples <n>" (or "press_ms timeout"), all from
      the command's start but the portal's (call to answer) and after_answer_ms.
  desktop_press_probe.py gnome|kde portal
      Asks the screenshot portal for a picture as the program does (not interactive) and prints
      "portal_ms <ms>" from the call to the portal's answer; the picture is deleted.

GNOME's interface answers only the owner of org.gnome.Screenshot, which this takes; KWin's
needs KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 (the test harness sets it).
"""
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import kwin_screenshot  # noqa: E402

DIM = 0.55  # what is left of a colour under the overlay's dim
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
desktop = sys.argv[1]
if desktop == "gnome":
    from gi.repository import GdkPixbuf
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "RequestName", GLib.Variant("(su)", ("org.gnome.Screenshot", 4)), None,
                  Gio.DBusCallFlags.NONE, 5000, None)
    shot_file = tempfile.NamedTemporaryFile(suffix=".png", delete=False).name


def row_gnome(y, width):
    ok, _ = bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                          "org.gnome.Shell.Screenshot", "ScreenshotArea",
                          GLib.Variant("(iiiibs)", (0, y, width, 1, False, shot_file)),
                          GLib.VariantType("(bs)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()
    if not ok:
        raise RuntimeError("the shell's screenshot failed")
    pix = GdkPixbuf.Pixbuf.new_from_file(shot_file)
    data, n = pix.get_pixels(), pix.get_n_channels()
    return [tuple(data[x * n:x * n + 3]) for x in range(pix.get_width())]


def row_kde(y, width):
    _, _, data = kwin_screenshot.capture_area(bus, 0, y, width, 1)  # BGRA
    return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data) - 3, 4)]


def row(y, width):
    return row_gnome(y, width) if desktop == "gnome" else row_kde(y, width)


def dimmed(seen, first):
    return all(abs(s - round(f * DIM)) <= 4 for s, f in zip(seen, first))


class PortalWatch:
    """Watches the bus as a monitor: when a screenshot portal call goes out and when the portal
    answers a request, as the program's own calls to it are seen on the bus."""

    def __init__(self):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.conn = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.calls, self.answers = [], []
        rules = ["type='method_call',interface='org.freedesktop.portal.Screenshot'",
                 "type='signal',interface='org.freedesktop.portal.Request',member='Response'"]
        self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                            GLib.Variant("(asu)", (rules, 0)), None, Gio.DBusCallFlags.NONE,
                            5000, None)
        # From here on the connection only listens: nothing it is sent gets an answer.
        self.conn.add_filter(self.seen)

    def seen(self, _conn, message, _incoming):
        now = time.monotonic()
        if message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            self.calls.append(now)
        elif message.get_member() == "Response":
            self.answers.append(now)
        return None


def press(y, xs, command):
    width = max(xs) + 1
    first = row(y, width)
    watch = PortalWatch()
    start = time.monotonic()
    proc = subprocess.Popen(command)
    samples = 0
    # Nothing of ours can show before the portal has answered, and the compositor takes the
    # portal's picture itself: sampling starts with the answer, late by up to one sample.
    while not watch.answers and time.monotonic() - start < 20:
        time.sleep(0.002)
    while time.monotonic() - start < 20:
        time.sleep(0.005)  # room for the compositor between the reads
        seen = row(y, width)
        samples += 1
        if all(dimmed(seen[x], first[x]) for x in xs):
            end = time.monotonic()
            proc.wait()
            ms = lambda t: f"{(t - start) * 1000:.0f}"
            # The program's portal call and the portal's last answer before the screen changed.
            call = next((t for t in watch.calls if t >= start), None)
            answer = max((t for t in watch.answers if start <= t <= end), default=None)
            portal = f"{(answer - call) * 1000:.0f}" if call and answer else "none"
            return (f"press_ms {ms(end)} call_ms {ms(call) if call else 'none'} "
                    f"portal_ms {portal} after_answer_ms {ms(end) if not answer else f'{(end - answer) * 1000:.0f}'}"
                    f" samples {samples}")
    proc.wait()
    return "press_ms timeout"


def portal():
    loop = GLib.MainLoop()
    answer = {}
    sender = bus.get_unique_name()[1:].replace(".", "_")
    token = f"bench{os.getpid()}"
    path = f"/org/freedesktop/portal/desktop/request/{sender}/{token}"

    def on_response(_bus, _sender, _path, _iface, _signal, params):
        answer["code"], answer["results"] = params.unpack()
        loop.quit()

    bus.signal_subscribe("org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request",
                         "Response", path, None, Gio.DBusSignalFlags.NONE, on_response)
    start = time.monotonic()
    bus.call_sync("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                  "org.freedesktop.portal.Screenshot", "Screenshot",
                  GLib.Variant("(sa{sv})", ("", {"handle_token": GLib.Variant("s", token),
                                                 "interactive": GLib.Variant("b", False)})),
                  GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, 30000, None)
    GLib.timeout_add_seconds(30, loop.quit)
    loop.run()
    ms = (time.monotonic() - start) * 1000
    if answer.get("code") != 0:
        return "portal_ms failed"
    uri = answer["results"].get("uri", "")
    if uri.startswith("file://"):
        os.unlink(GLib.filename_from_uri(uri)[0])
    return f"portal_ms {ms:.0f}"


if sys.argv[2] == "press":
    y = int(sys.argv[3])
    xs = [int(x) for x in sys.argv[4].split(",")]
    print(press(y, xs, sys.argv[sys.argv.index("--") + 1:]), flush=True)
else:
    print(portal(), flush=True)
