#!/usr/bin/python3
"""Drops files on an X window the way a file manager does, through the X
drag-and-drop protocol (XDND), and waits a bounded time for the drop to be
finished. Wine turns such a drop into WM_DROPFILES for the Windows program,
and answers XdndFinished only once the program's handler has returned, so the
wait also bounds the handling of every dropped file.

    xdnd_drop.py [--timeout SECONDS] WINDOW_ID FILE...

Prints "finished_seconds=S", the time from XdndDrop to XdndFinished.
Exit status: 0 dropped and finished, 1 refused or not finished in time,
2 usage.
"""

import os
import select
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, error
from Xlib.protocol import event

XDND_VERSION = 5
URI_LIST = "text/uri-list"
# A property in one ChangeProperty request must stay under the X server's
# request size (256 KiB without BIG-REQUESTS); longer lists would need INCR.
MAX_LIST_BYTES = 250000


class DropFailed(Exception):
    pass


def uri_list(paths):
    """text/uri-list: one percent-encoded file:// URI per line, CR LF ended."""
    lines = []
    for path in paths:
        absolute = os.fsencode(os.path.abspath(path))
        lines.append(b"file://" + urllib.parse.quote_from_bytes(absolute, safe="/").encode("ascii") + b"\r\n")
    return b"".join(lines)


class Drop:
    def __init__(self, target_id, paths):
        self.display = display.Display()
        self.target = self.display.create_resource_object("window", target_id)
        self.atom = {name: self.display.intern_atom(name) for name in (
            "XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop",
            "XdndFinished", "XdndLeave", "XdndActionCopy", "TARGETS", URI_LIST)}
        self.data = uri_list(paths)
        if len(self.data) > MAX_LIST_BYTES:
            raise DropFailed("%d bytes of URIs is more than one X request carries" % len(self.data))
        root = self.display.screen().root
        # The source's own window: it owns the selection and receives the
        # target's answers.
        self.source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.status = None
        self.finished = False

    def send(self, message_type, data):
        message = event.ClientMessage(window=self.target, client_type=self.atom[message_type],
                                      data=(32, [self.source.id] + data))
        self.target.send_event(message, event_mask=0)
        self.display.flush()

    def answer_selection_request(self, request):
        if request.target == self.atom["TARGETS"]:
            kind, data = Xatom.ATOM, (32, [self.atom["TARGETS"], self.atom[URI_LIST]])
        elif request.target == self.atom[URI_LIST]:
            kind, data = self.atom[URI_LIST], (8, self.data)
        else:
            kind, data = None, None
        prop = request.property if request.property != X.NONE else request.target
        if kind is None:
            prop = X.NONE
        else:
            request.requestor.change_property(prop, kind, data[0], data[1])
        notify = event.SelectionNotify(time=request.time, requestor=request.requestor,
                                       selection=request.selection, target=request.target, property=prop)
        request.requestor.send_event(notify)
        self.display.flush()

    def handle(self, ev):
        if ev.type == X.SelectionRequest:
            self.answer_selection_request(ev)
        elif ev.type == X.ClientMessage and ev.client_type == self.atom["XdndStatus"]:
            self.status = ev.data[1][1]
        elif ev.type == X.ClientMessage and ev.client_type == self.atom["XdndFinished"]:
            self.finished = True

    def wait_until(self, done, deadline):
        """Handles events until done() holds; False if the deadline passes first."""
        while not done():
            while self.display.pending_events():
                self.handle(self.display.next_event())
                if done():
                    return True
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return False
            select.select([self.display], [], [], min(remaining, 0.1))
        return True

    def pointer_position(self):
        """A point inside the target, in root coordinates."""
        geometry = self.target.get_geometry()
        origin = self.target.translate_coords(self.display.screen().root, 0, 0)
        return origin.x + geometry.width // 2, origin.y + geometry.height // 2

    def run(self, timeout):
        aware = self.target.get_full_property(self.atom["XdndAware"], X.AnyPropertyType)
        if aware is None:
            raise DropFailed("window 0x%x takes no drops (no XdndAware)" % self.target.id)
        deadline = time.monotonic() + timeout
        self.source.set_selection_owner(self.atom["XdndSelection"], X.CurrentTime)
        self.send("XdndEnter", [XDND_VERSION << 24, self.atom[URI_LIST], 0, 0])
        # Wine fetches the data as soon as it sees XdndEnter and answers the
        # position only after that, so the request is served while waiting.
        x, y = self.pointer_position()
        self.send("XdndPosition", [0, (x << 16) | y, X.CurrentTime, self.atom["XdndActionCopy"]])
        if not self.wait_until(lambda: self.status is not None, deadline):
            raise DropFailed("no XdndStatus from window 0x%x" % self.target.id)
        if not self.status & 1:
            self.send("XdndLeave", [0, 0, 0, 0])
            raise DropFailed("window 0x%x refused the drop" % self.target.id)
        start = time.monotonic()
        self.send("XdndDrop", [0, X.CurrentTime, 0, 0])
        if not self.wait_until(lambda: self.finished, deadline):
            raise DropFailed("no XdndFinished within %g s" % timeout)
        return time.monotonic() - start


def main(argv):
    args = argv[1:]
    timeout = 60.0
    if len(args) >= 2 and args[0] == "--timeout":
        timeout = float(args[1])
        args = args[2:]
    if len(args) < 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        seconds = Drop(int(args[0], 0), args[1:]).run(timeout)
    except (DropFailed, error.XError) as failure:
        sys.stderr.write("xdnd_drop: %s\n" % failure)
        return 1
    print("finished_seconds=%.6f" % seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
