#!/usr/bin/env python3
"""A desktop portal of the tests' own with the one call the program uses: Screenshot. Each
call copies a known picture to a new file and answers with its URI, as xdg-desktop-portal
does; with --refuse it answers as a user who said no. Logs each call to stdout.

  screenshot_portal.py PICTURE FOLDER [--refuse]
"""
import os
import shutil
import sys

from gi.repository import Gio, GLib

XML = """<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

picture, folder = sys.argv[1], sys.argv[2]
refuse = "--refuse" in sys.argv[3:]
calls = 0


def on_call(connection, sender, path, interface, method, params, invocation):
    global calls
    _, options = params.unpack()
    token = options.get("handle_token", "t%d" % calls)
    request = "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender[1:].replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (request,)))
    calls += 1
    if refuse:
        results = {}
        code = 1
    else:
        copy = os.path.join(folder, "Screenshot-%d.png" % calls)
        shutil.copyfile(picture, copy)
        results = {"uri": GLib.Variant("s", "file://" + copy)}
        code = 0
    print("screenshot interactive=%s answer=%d" % (options.get("interactive"), code), flush=True)
    connection.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                           GLib.Variant("(ua{sv})", (code, results)))


def on_get(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call,
                               on_get, None)


def on_name(connection, name):
    print("portal ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
