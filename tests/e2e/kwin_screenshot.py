#!/usr/bin/env python3
"""A part of KWin's screen to a PNG, without the pointer, through its ScreenShot2 interface
(open to every caller when KWin runs with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1).

  kwin_screenshot.py X Y WIDTH HEIGHT FILE
"""
import os
import subprocess
import sys
import threading

from gi.repository import Gio, GLib


def capture_area(bus, x, y, w, h):
    """The area's pixels as KWin gives them: (width, height, rows of BGRA bytes)."""
    read_end, write_end = os.pipe()
    chunks = []

    def read_all():
        with os.fdopen(read_end, "rb") as pipe:
            while chunk := pipe.read(1 << 20):
                chunks.append(chunk)

    # KWin may write before it answers: the reading starts first.
    reader = threading.Thread(target=read_all)
    reader.start()
    fds = Gio.UnixFDList.new_from_array([write_end])
    options = {"include-cursor": GLib.Variant("b", False),
               "native-resolution": GLib.Variant("b", True)}
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        GLib.Variant("(iiuua{sv}h)", (x, y, w, h, options, 0)), GLib.VariantType("(a{sv})"),
        Gio.DBusCallFlags.NONE, 10000, fds, None)
    # The list holds our copy of the pipe's writing end: the picture ends when it goes.
    del fds
    info = reply.unpack()[0]
    reader.join(10)
    data = b"".join(chunks)
    width, height, stride = info["width"], info["height"], info["stride"]
    rows = b"".join(data[r * stride:r * stride + width * 4] for r in range(height))
    return width, height, rows


if __name__ == "__main__":
    x, y, w, h = map(int, sys.argv[1:5])
    width, height, rows = capture_area(Gio.bus_get_sync(Gio.BusType.SESSION), x, y, w, h)
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-", "-alpha",
                    "off", "-depth", "8", f"PNG24:{sys.argv[5]}"], input=rows, check=True)
