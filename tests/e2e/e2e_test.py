#!/usr/bin/env python3
"""End-to-end tests of the decayfit program in a real X server.

Usage: e2e_test.py DECAYFIT_BINARY ARTEFACT_FOLDER VERSION [TEST...]

VERSION is the one that --version must give, project()'s in CMake.

TEST picks cases as unittest names them (ViewTest, WindowTest.test_exit_command).

The test starts its own Xvfb, runs the real binary in a fresh temporary
folder per case, drives it as a user would (mouse clicks on the menu bar,
keys), and checks the bytes of "res.txt", the exit status, the lines of the
list and the error boxes. Screenshots go to the artefact folder.

Besides the standard library it needs Xvfb, xdotool, xprop and ImageMagick's
`import` and `convert`; libX11 (through ctypes) sends the window manager's
close request, reads the clipboard and the windows' stacking order, since
there is no window manager under bare Xvfb. What a screen reader gets comes
through AT-SPI on a D-Bus session of the test's own (dbus-daemon,
at-spi2-core), read by accessible_tree.py with pyatspi.

How the list is read: Qt's item views copy the current item's text on
Ctrl+C. The test takes the clipboard over, presses the keys, waits until the
program owns the clipboard again and reads it. Key events are handled in
order and a calculation run never yields to the event loop, so a line read
this way also proves that every command chosen before it has finished.
"""

import ctypes
import ctypes.util
import functools
import json
import os
import random
import re
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

# Filled in from the command line before the tests run.
BINARY = None
ARTEFACTS = None
VERSION = None

MAIN_CAPTION = "Метод наименьших квадратов"
BOX_TITLE = "Период полураспада"
CLIENT_SIZE = (375, 410)      # the window's client area below the menu bar
CLIENT_TOP_LEFT = (211, 72)   # where the client area is placed on the screen
LIST_RECT = (8, 8, 353, 394)  # List1 inside the client area
SCREEN = (1280, 1024)

# Generous bounds that only catch a hang or a run away memory use.
REACT_TIMEOUT = 20.0
PEAK_MEMORY_LIMIT_KB = 200 * 1024

# --------------------------------------------------------------------------
# Expected report texts

LIST_HEADER = "      N            X             Yэ               Yр"
FILE_HEADER = "      N             X          Yэ            Yр"
TITLE_LINE = "y=I0*EXP(-0.693*x/t) "
HEADING_BA = "Вычисление коэффициентов для 139 Ba"
HEADING_P = "Вычисление коэффициентов для 32 P"


def table_row(k, time_text, measured, fitted):
    """A table row from its four field values, as the report patterns give them."""
    return "       %02d " % k + "     %s   " % time_text + "     %05d   " % measured \
        + "     %05d   " % fitted


def report_bytes(rows):
    """The bytes that one run writes to res.txt."""
    lines = [FILE_HEADER] + rows + [""]
    return "".join(line + "\r\n" for line in lines).encode("cp1251")


# Two samples, intensity 1000 at time 0 and 500 at time 10.
BA_SAMPLES = "2\n0,1000\n10,500\n"
BA_ROWS = [table_row(1, "00000.0", 1000, 1000), table_row(2, "00010.0", 500, 500)]
BA_LIST = [HEADING_BA, TITLE_LINE, "I0 = 999.9998", "T  = 9.997878", LIST_HEADER] \
    + BA_ROWS + [""]

# Five samples of a half-life of about 10.
P_SAMPLES = "5\n0,1000\n5,710\n10,500\n15,355\n20,250\n"
P_ROWS = [table_row(1, "00000.0", 1000, 1002), table_row(2, "00005.0", 710, 708),
          table_row(3, "00010.0", 500, 501), table_row(4, "00015.0", 355, 354),
          table_row(5, "00020.0", 250, 250)]
P_LIST = [HEADING_P, TITLE_LINE, "I0 = 1001.634", "T  = 9.99788", LIST_HEADER] \
    + P_ROWS + [""]

# Thirty samples, one a time unit, halving every 10: a run of 36 lines, more
# than the list shows.
LONG_SAMPLES = "30\n" + "".join("%d,%d\n" % (t, round(1000 * 0.5 ** (t / 10))) for t in range(30))

# --------------------------------------------------------------------------
# Helpers


class Failure(AssertionError):
    pass


def note(text):
    print("  " + text, file=sys.stderr)


def deadline(seconds):
    return time.monotonic() + seconds


# --------------------------------------------------------------------------
# Child processes: every one dies with the test, however the test ends.

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


_children = []


def start_child(args, close_standard_fds=False, limits=(), **kwargs):
    def prepare():
        _die_with_parent()
        for which, soft, hard in limits:
            resource.setrlimit(which, (soft, hard))
        if close_standard_fds:
            for fd in (0, 1, 2):
                os.close(fd)
    proc = subprocess.Popen(args, preexec_fn=prepare, **kwargs)
    _children.append(proc)
    return proc


def stop_child(proc, sig=signal.SIGKILL):
    if proc.poll() is None:
        try:
            proc.send_signal(sig)
            proc.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            proc.kill()
            proc.wait(timeout=10)


def stop_all_children():
    for proc in reversed(_children):
        stop_child(proc)


def _on_signal(signum, _frame):
    # Straight out: unittest would take SystemExit for one more failure.
    stop_all_children()
    os._exit(128 + signum)


# --------------------------------------------------------------------------
# The X server


class XServer:
    """An Xvfb of our own on the first free display number."""

    def __init__(self, log_path, size=None):
        read_end, write_end = os.pipe()
        self.log = open(log_path, "wb")
        # -displayfd: Xvfb picks a free display number itself and writes it
        # to the pipe once it accepts connections.
        self.proc = start_child(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", "%dx%dx24" % (size or SCREEN)],
            stdout=self.log, stderr=subprocess.STDOUT, pass_fds=(write_end,))
        os.close(write_end)
        text = b""
        end = deadline(REACT_TIMEOUT)
        try:
            while not text.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
                if not ready:
                    raise Failure("Xvfb did not report a display within %g s" % REACT_TIMEOUT)
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise Failure("Xvfb ended before it reported a display (status %s), see %s"
                                  % (self.proc.poll(), log_path))
                text += chunk
        finally:
            os.close(read_end)
        self.display = ":" + text.decode().strip()

    def stop(self):
        stop_child(self.proc, signal.SIGTERM)
        self.log.close()


# --------------------------------------------------------------------------
# Xlib through ctypes: the window manager's close request and the clipboard


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("xselection", _XSelectionEvent), ("pad", ctypes.c_long * 24)]


_SELECTION_NOTIFY = 31
_CLIENT_MESSAGE = 33

_XErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@_XErrorHandler
def _ignore_x_error(_display, _event):
    # A window may vanish while we talk to it (the program ended): the
    # caller sees that from the process, not from Xlib aborting the test.
    return 0


class XConnection:
    def __init__(self, display):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        x = ctypes.CDLL(name)
        c_ulong, c_int, c_uint, c_void_p = ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, \
            ctypes.c_void_p
        x.XOpenDisplay.restype = c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [c_void_p]
        x.XSetErrorHandler.argtypes = [_XErrorHandler]
        x.XSetErrorHandler.restype = c_void_p
        x.XInternAtom.restype = c_ulong
        x.XInternAtom.argtypes = [c_void_p, ctypes.c_char_p, c_int]
        x.XDefaultRootWindow.restype = c_ulong
        x.XDefaultRootWindow.argtypes = [c_void_p]
        x.XCreateSimpleWindow.restype = c_ulong
        x.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, c_uint, c_uint,
                                          c_uint, c_ulong, c_ulong]
        x.XSetSelectionOwner.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong]
        x.XGetSelectionOwner.restype = c_ulong
        x.XGetSelectionOwner.argtypes = [c_void_p, c_ulong]
        x.XConvertSelection.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong, c_ulong, c_ulong]
        x.XPending.argtypes = [c_void_p]
        x.XNextEvent.argtypes = [c_void_p, ctypes.POINTER(_XEvent)]
        x.XFlush.argtypes = [c_void_p]
        x.XSync.argtypes = [c_void_p, c_int]
        x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, ctypes.c_long,
                                 ctypes.POINTER(_XEvent)]
        x.XGetWindowProperty.argtypes = [
            c_void_p, c_ulong, c_ulong, ctypes.c_long, ctypes.c_long, c_int, c_ulong,
            ctypes.POINTER(c_ulong), ctypes.POINTER(c_int), ctypes.POINTER(c_ulong),
            ctypes.POINTER(c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        x.XFree.argtypes = [c_void_p]
        x.XQueryTree.argtypes = [c_void_p, c_ulong, ctypes.POINTER(c_ulong),
                                 ctypes.POINTER(c_ulong), ctypes.POINTER(ctypes.POINTER(c_ulong)),
                                 ctypes.POINTER(c_uint)]
        self.x = x
        x.XSetErrorHandler(_ignore_x_error)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open the X display %s" % display)
        self.root = x.XDefaultRootWindow(self.dpy)
        self.own_window = x.XCreateSimpleWindow(self.dpy, self.root, 0, 0, 1, 1, 0, 0, 0)
        self.clipboard = self.atom("CLIPBOARD")
        self.utf8 = self.atom("UTF8_STRING")
        self.property = self.atom("E2E_CLIPBOARD")
        x.XSync(self.dpy, 0)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def request_close(self, window):
        """What a window manager sends when the user closes a window."""
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.x.XSync(self.dpy, 0)

    def stacking(self):
        """The top-level windows from the bottom one to the top one (with no
        window manager, the program's windows are the root's children)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            raise Failure("the X server's window tree could not be read")
        windows = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return windows

    def take_clipboard(self):
        self.x.XSetSelectionOwner(self.dpy, self.clipboard, self.own_window, 0)
        self.x.XSync(self.dpy, 0)
        if self.x.XGetSelectionOwner(self.dpy, self.clipboard) != self.own_window:
            raise Failure("could not take the clipboard over")

    def clipboard_taken_back(self):
        owner = self.x.XGetSelectionOwner(self.dpy, self.clipboard)
        return owner not in (0, self.own_window)

    def read_clipboard(self, until):
        """The clipboard's text, as UTF-8; None if the owner refuses."""
        event = _XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(event))
        self.x.XConvertSelection(self.dpy, self.clipboard, self.utf8, self.property,
                                 self.own_window, 0)
        self.x.XFlush(self.dpy)
        while time.monotonic() < until:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type != _SELECTION_NOTIFY:
                    continue
                if event.xselection.property == 0:
                    return None
                return self._take_property()
            time.sleep(0.005)
        raise Failure("the clipboard's owner did not answer within %g s" % REACT_TIMEOUT)

    def _take_property(self):
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        self.x.XGetWindowProperty(self.dpy, self.own_window, self.property, 0, 1 << 20, 1, 0,
                                  ctypes.byref(actual_type), ctypes.byref(actual_format),
                                  ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if not data:
            return ""
        try:
            return ctypes.string_at(data, count.value).decode("utf-8")
        finally:
            self.x.XFree(data)


# --------------------------------------------------------------------------
# Images: ImageMagick's import, read back as PPM


class Image:
    def __init__(self, ppm):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        if not match or match[3] != b"255":
            raise Failure("import gave no 8-bit PPM image")
        self.width, self.height = int(match[1]), int(match[2])
        self.pixels = ppm[match.end():]

    def luminance(self, x, y):
        i = 3 * (y * self.width + x)
        r, g, b = self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]
        return (299 * r + 587 * g + 114 * b) // 1000

    def dark_rows(self, left, top, width, height, threshold=128):
        """Rows (relative to top) of the rectangle that hold a dark pixel."""
        return [y - top for y in range(top, top + height)
                if any(self.luminance(x, y) < threshold for x in range(left, left + width))]

    def changed_share(self, other, left, top, width, height):
        """The share of the rectangle's pixels that differ in the other picture."""
        changed = sum(self.pixels[3 * (y * self.width + x):3 * (y * self.width + x) + 3]
                      != other.pixels[3 * (y * self.width + x):3 * (y * self.width + x) + 3]
                      for y in range(top, top + height) for x in range(left, left + width))
        return changed / (width * height)

    def dark_column_runs(self, left, top, width, height, gap, threshold=128):
        """Runs of columns holding dark pixels, split where `gap` columns are light."""
        columns = [x for x in range(left, left + width)
                   if any(self.luminance(x, y) < threshold for y in range(top, top + height))]
        runs = []
        for x in columns:
            if runs and x - runs[-1][1] <= gap:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        return [tuple(run) for run in runs]


# --------------------------------------------------------------------------
# The program under test


class Program:
    """One decayfit process in its own working folder."""

    def __init__(self, session, workdir, name, env=None, close_standard_fds=False, args=(),
                 limits=()):
        self.session = session
        self.workdir = Path(workdir)
        self.name = name
        self.log_path = ARTEFACTS / ("%s.log" % name)
        self.log = open(self.log_path, "wb")
        self.proc = start_child([str(BINARY), *args], close_standard_fds=close_standard_fds,
                                limits=limits,
                                cwd=self.workdir,
                                env=dict(session.program_env, **(env or {})),
                                stdin=subprocess.DEVNULL, stdout=self.log,
                                stderr=subprocess.STDOUT)
        self.window = None
        self.menu_height = None

    # -- process

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def ended_text(self):
        self.log.flush()
        tail = self.log_path.read_bytes()[-2000:].decode("utf-8", "replace")
        return "decayfit ended with status %s; its output:\n%s" % (self.proc.returncode, tail)

    def wait_exit(self, timeout=REACT_TIMEOUT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s: decayfit still runs %g s after it should have ended"
                          % (self.name, timeout)) from None

    def stop(self):
        if self.running():
            # Still running at the end of its case: the case failed. The
            # screen shows how far it got.
            try:
                self.session.grab_screen_part("%s_at_failure.png" % self.name, 0, 0,
                                              *self.session.screen)
            except Failure:
                pass
        stop_child(self.proc)
        self.log.close()

    def peak_memory_kb(self):
        return _proc_field(self.pid, "status", "VmHWM")

    def bytes_read(self):
        return _proc_field(self.pid, "io", "rchar")

    # -- windows

    def find_windows(self, title, mapped_only=True):
        """This process's windows of this title (by _NET_WM_PID)."""
        args = ["search", "--all", "--pid", str(self.pid)] \
            + (["--onlyvisible"] if mapped_only else []) + ["--name", "^%s$" % _ere_escape(title)]
        result = self.session.xdotool(*args, check=False)
        return [int(w) for w in result.split()]

    def wait_window(self, title, timeout=REACT_TIMEOUT):
        """The program's mapped window of this title; fails if it ends first."""
        end = deadline(timeout)
        while time.monotonic() < end:
            windows = self.find_windows(title)
            if windows:
                return windows[0]
            if not self.running():
                raise Failure("%s: no window %r: %s" % (self.name, title, self.ended_text()))
            time.sleep(0.05)
        raise Failure("%s: no window %r within %g s" % (self.name, title, timeout))

    def wait_main_window(self, client_height=CLIENT_SIZE[1]):
        self.window = self.wait_window(MAIN_CAPTION)
        geometry = self.session.geometry(self.window)
        self.menu_height = geometry["HEIGHT"] - client_height
        # With no window manager the focus follows the pointer until someone
        # sets it: keys pressed with the pointer elsewhere would be lost.
        self.session.xdotool("windowfocus", "--sync", str(self.window))
        return geometry

    def wait_error_box(self, timeout=REACT_TIMEOUT):
        return self.wait_window(BOX_TITLE, timeout)

    def focus(self, window=None):
        window = window or self.window
        if self.session.xdotool("getwindowfocus").strip() != str(window):
            self.session.xdotool("windowfocus", "--sync", str(window))

    def image(self, window=None):
        return Image(self.session.grab(window or self.window))

    def screenshot(self, file_name, window=None):
        path = ARTEFACTS / file_name
        self.session.run(["import", "-window", str(window or self.window), str(path)])
        return path

    # -- the menu bar

    def menu_item_spans(self, timeout=REACT_TIMEOUT):
        """The columns of the window that the menu bar's captions cover."""
        end = deadline(timeout)
        while True:
            image = self.image()
            # Words of one caption stand a blank apart; items stand further apart.
            runs = image.dark_column_runs(0, 0, image.width, self.menu_height,
                                          gap=max(8, self.menu_height // 2))
            if len(runs) == 4:
                return runs
            # A window just mapped may not be painted yet.
            if time.monotonic() > end:
                self.screenshot("%s_menu_bar.png" % self.name)
                raise Failure("%s: the menu bar shows %d items (column runs %s), not 4"
                              % (self.name, len(runs), runs))
            time.sleep(0.05)

    def menu_item_centres(self, timeout=REACT_TIMEOUT):
        """Screen positions of the menu bar's items, found in its picture."""
        geometry = self.session.geometry(self.window)
        return [(geometry["X"] + (a + b) // 2, geometry["Y"] + self.menu_height // 2)
                for a, b in self.menu_item_spans(timeout)]

    def click_menu_item(self, index):
        x, y = self.menu_item_centres()[index]
        self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
        # Off the bar again, so that no item stays highlighted on screenshots.
        self.session.xdotool("mousemove", "--sync", "0", "0")

    def choose_by_keyboard(self, index):
        """Alt puts the menu bar in keyboard mode on its first item."""
        self.focus()
        self.session.xdotool("key", "Alt_L", *(["Right"] * index), "Return")

    def request_close(self):
        self.session.x.request_close(self.window)

    # -- the list

    def copy_line(self, *keys, timeout=REACT_TIMEOUT):
        """The text of the list's current item after pressing keys."""
        x = self.session.x
        x.take_clipboard()
        self.session.xdotool("key", *keys, "ctrl+c")
        end = deadline(timeout)
        while not x.clipboard_taken_back():
            if not self.running():
                raise Failure("%s: %s" % (self.name, self.ended_text()))
            boxes = self.find_windows(BOX_TITLE)
            if boxes:
                self.screenshot("%s_unexpected_box.png" % self.name, boxes[0])
                raise Failure("%s: an error box appeared (see %s_unexpected_box.png)"
                              % (self.name, self.name))
            if time.monotonic() > end:
                raise Failure("%s: the list did not answer within %g s" % (self.name, timeout))
            time.sleep(0.01)
        text = x.read_clipboard(deadline(timeout))
        if text is None:
            raise Failure("%s: the list's clipboard text could not be read" % self.name)
        return text

    # While the list has no current item, the first cursor key only makes
    # the first item current; Home and End are pressed twice for that.

    def list_lines(self, count):
        """The first `count` lines of the list, read from the top."""
        self.focus()
        lines = [self.copy_line("Home", "Home")]
        while len(lines) < count:
            lines.append(self.copy_line("Down"))
        return lines

    def last_lines(self, count):
        """The last `count` lines of the list, read from the end."""
        self.focus()
        lines = [self.copy_line("End", "End")]
        while len(lines) < count:
            lines.insert(0, self.copy_line("Up"))
        return lines

    def top_line(self):
        """The text of the line at the top of the list's view, clicked on."""
        geometry = self.session.geometry(self.window)
        left, top, _, _ = self.list_interior()
        self.session.xdotool("mousemove", "--sync", str(geometry["X"] + left + 20),
                             str(geometry["Y"] + top + 4), "click", "1")
        self.session.xdotool("mousemove", "--sync", "0", "0")
        return self.copy_line()

    def wait_picture(self, differs_from=None, like=None, timeout=REACT_TIMEOUT):
        """The window's picture once it differs from one picture or equals another."""
        end = deadline(timeout)
        while True:
            image = self.image()
            if (differs_from is not None and image.pixels != differs_from.pixels) \
                    or (like is not None and image.pixels == like.pixels):
                return image
            if time.monotonic() > end:
                raise Failure("%s: the window's picture did not change as expected" % self.name)
            time.sleep(0.05)

    def list_interior(self):
        """The rectangle inside the list's frame, in window coordinates."""
        left, top, width, height = LIST_RECT
        inset = 3
        return (left + inset, self.menu_height + top + inset, width - 2 * inset,
                height - 2 * inset)

    def wait_list_dark_rows(self, timeout=REACT_TIMEOUT):
        """Rows of the list that show text, once the picture is steady."""
        end = deadline(timeout)
        previous = None
        while time.monotonic() < end:
            rows = self.image().dark_rows(*self.list_interior())
            if rows == previous:
                return rows
            previous = rows
            time.sleep(0.1)
        raise Failure("%s: the list's picture did not settle" % self.name)


def _ere_escape(text):
    """text as a POSIX extended regular expression that matches only it."""
    return re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", text)


def _proc_field(pid, name, field):
    text = Path("/proc/%d/%s" % (pid, name)).read_text()
    match = re.search(r"^%s:\s*(\d+)" % field, text, re.M)
    if not match:
        raise Failure("no %s in /proc/%d/%s" % (field, pid, name))
    return int(match[1])


# The machine's fontconfig set-up, DejaVu Sans first for every family asked for.
FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include>/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <edit name="family" mode="prepend_first" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
</fontconfig>
"""


class Session:
    """The X server, a connection to it and the tools that talk to it."""

    def __init__(self, screen=SCREEN, name="xvfb"):
        self.screen = screen
        self.server = XServer(ARTEFACTS / ("%s.log" % name), screen)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                    "LC_ALL": "C.UTF-8", "DISPLAY": self.server.display}
        self.home = tempfile.TemporaryDirectory(prefix="decayfit-e2e-home-")
        runtime_dir = Path(self.home.name) / "runtime"
        runtime_dir.mkdir(mode=0o700)
        # The sizes the tests expect are those of DejaVu Sans (fonts-dejavu-core);
        # the machine's fontconfig may prefer another family (Debian: Noto Sans).
        fonts = Path(self.home.name) / "fonts.conf"
        fonts.write_text(FONTS_CONF)
        # The program sees a bare X session: no desktop's theme or scaling.
        self.program_env = dict(self.env, HOME=self.home.name, FONTCONFIG_FILE=str(fonts),
                                XDG_RUNTIME_DIR=str(runtime_dir), QT_QPA_PLATFORM="xcb")
        for name in ("LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.program_env[name] = os.environ[name]
        self.x = XConnection(self.server.display)

    def close(self):
        self.x.close()
        self.server.stop()
        self.home.cleanup()

    def run(self, args, timeout=REACT_TIMEOUT, check=True):
        try:
            result = subprocess.run(args, env=self.env, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish within %g s" % (" ".join(args), timeout)) from None
        if check and result.returncode != 0:
            raise Failure("%s failed (status %d): %s" % (
                " ".join(args), result.returncode, result.stderr.decode(errors="replace")))
        return result.stdout

    def xdotool(self, *args, check=True):
        return self.run(["xdotool"] + list(args), check=check).decode()

    def geometry(self, window):
        text = self.xdotool("getwindowgeometry", "--shell", str(window))
        return {k: int(v) for k, v in re.findall(r"^(\w+)=(-?\d+)$", text, re.M)}

    def grab(self, window):
        return self.run(["import", "-window", str(window), "-depth", "8", "ppm:-"])

    def grab_screen_part(self, file_name, left, top, width, height):
        path = ARTEFACTS / file_name
        self.run(["import", "-window", "root", "-crop",
                  "%dx%d+%d+%d" % (width, height, left, top), "+repage", str(path)])
        return path


SESSION = None


def setUpModule():
    global SESSION
    SESSION = Session()


def tearDownModule():
    if SESSION:
        SESSION.close()
    stop_all_children()


@functools.lru_cache(maxsize=None)
def sanitized_binary():
    """A sanitizer build uses much more memory; the bounds allow for it."""
    data = Path(BINARY).read_bytes()
    return b"__asan_init" in data or b"libasan.so" in data


# --------------------------------------------------------------------------
# Cases


class ProgramCase(unittest.TestCase):
    """Each case runs the program in a fresh folder with its own files."""

    maxDiff = None

    def start(self, files=None, name=None, env=None, session=None, close_standard_fds=False,
              args=(), limits=()):
        return self.start_in(self.folder_with(files), name, env, session, close_standard_fds,
                             args, limits)

    def folder_with(self, files):
        """A fresh folder with these files (bytes, text, or a function that makes one)."""
        folder = tempfile.TemporaryDirectory(prefix="decayfit-e2e-")
        self.addCleanup(folder.cleanup)
        workdir = Path(folder.name)
        for file_name, content in (files or {}).items():
            path = workdir / file_name
            if callable(content):
                content(path)
            else:
                path.write_bytes(content.encode() if isinstance(content, str) else content)
        return workdir

    def start_in(self, workdir, name=None, env=None, session=None, close_standard_fds=False,
                 args=(), limits=()):
        """One more program in a folder that already has its files."""
        program = Program(session or SESSION, workdir, name or self._testMethodName, env,
                          close_standard_fds, args, limits)
        self.addCleanup(program.stop)
        return program

    def res_txt(self, program):
        return (program.workdir / "res.txt").read_bytes()

    def assertBytes(self, actual, expected, what):
        if actual != expected:
            at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                      min(len(actual), len(expected)))
            self.fail("%s differs at byte %d (%d bytes, %d expected):\n  got      %r\n"
                      "  expected %r" % (what, at, len(actual), len(expected),
                                         actual[max(0, at - 40):at + 40],
                                         expected[max(0, at - 40):at + 40]))

    def assertPeakMemory(self, program):
        limit = PEAK_MEMORY_LIMIT_KB * (4 if sanitized_binary() else 1)
        peak = program.peak_memory_kb()
        note("%s: peak memory %d kB" % (program.name, peak))
        self.assertLess(peak, limit, "%s: peak memory %d kB" % (program.name, peak))

    def press_ok(self, program, box, error_number):
        program.focus(box)
        SESSION.xdotool("key", "Return")
        status = program.wait_exit()
        self.assertNotEqual(status, 0, "%s: the program ended with status 0 after an error"
                            % program.name)
        self.assertGreater(status, 0, "%s: the program died of signal %d after an error"
                           % (program.name, -status))
        # The box's text also goes to standard error, which is the log here.
        program.log.flush()
        output = program.log_path.read_bytes().decode("utf-8", "replace")
        self.assertIn("Ошибка %d: " % error_number, output,
                      "%s: the error shown (the program's output: %r)" % (program.name, output[-500:]))

    def show_box_beside(self, program, box, file_name):
        """Moves the box below the window, so that both can be seen whole."""
        window = SESSION.geometry(program.window)
        SESSION.xdotool("windowmove", "--sync", str(box), str(window["X"]),
                        str(window["Y"] + window["HEIGHT"] + 20))
        box_geometry = SESSION.geometry(box)
        right = max(window["X"] + window["WIDTH"], box_geometry["X"] + box_geometry["WIDTH"])
        bottom = box_geometry["Y"] + box_geometry["HEIGHT"]
        rows = program.wait_list_dark_rows()
        SESSION.grab_screen_part(file_name, window["X"], window["Y"], right - window["X"],
                                 bottom - window["Y"])
        return rows


class WindowTest(ProgramCase):

    def test_two_runs_then_window_closed(self):
        program = self.start({"input_ba.txt": BA_SAMPLES, "input_p.txt": P_SAMPLES})
        geometry = program.wait_main_window()
        self.assertEqual(geometry["WIDTH"], CLIENT_SIZE[0], "window width")
        self.assertGreater(program.menu_height, 10, "menu bar height")
        self.assertEqual((geometry["X"], geometry["Y"] + program.menu_height), CLIENT_TOP_LEFT,
                         "top-left corner of the client area on the screen")

        program.click_menu_item(0)
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list after Ba")
        program.click_menu_item(1)
        self.assertEqual(program.last_lines(2), P_LIST[-2:], "end of the list after Р")
        self.assertEqual(program.list_lines(len(BA_LIST + P_LIST)), BA_LIST + P_LIST,
                         "the list after both runs")
        # Ending at the last line again puts both runs on screen.
        self.assertEqual(program.copy_line("End"), "")
        program.screenshot("e2e_two_runs.png")

        program.request_close()
        self.assertEqual(program.wait_exit(), 0, "exit status after closing the window")
        self.assertBytes(self.res_txt(program), report_bytes(BA_ROWS) + report_bytes(P_ROWS),
                         "res.txt")

    def test_exit_command(self):
        program = self.start({"input_ba.txt": BA_SAMPLES, "res.txt": "left from before\r\n"})
        program.wait_main_window()
        program.choose_by_keyboard(3)
        self.assertEqual(program.wait_exit(), 0, "exit status of Выход")
        self.assertBytes(self.res_txt(program), b"", "res.txt (emptied at start)")

    def test_about_then_exit_after_run(self):
        program = self.start({"input_ba.txt": BA_SAMPLES})
        program.wait_main_window()
        program.choose_by_keyboard(0)
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list after Ba")
        program.click_menu_item(2)
        box = program.wait_window(BOX_TITLE)
        program.screenshot("e2e_about_box.png", box)
        program.focus(box)
        SESSION.xdotool("key", "Return")
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list after О работе")
        self.assertEqual(program.find_windows(BOX_TITLE), [], "the credit box is still shown")
        program.click_menu_item(3)
        self.assertEqual(program.wait_exit(), 0, "exit status of Выход")
        self.assertBytes(self.res_txt(program), report_bytes(BA_ROWS), "res.txt")

    def test_killed_after_two_runs_keeps_both_tables(self):
        program = self.start({"input_ba.txt": BA_SAMPLES, "input_p.txt": P_SAMPLES})
        program.wait_main_window()
        program.click_menu_item(0)
        program.click_menu_item(1)
        # Read back from the list: both runs are over once this answers.
        self.assertEqual(program.last_lines(2), P_LIST[-2:], "end of the list after Р")
        os.kill(program.pid, signal.SIGKILL)
        self.assertEqual(program.wait_exit(), -signal.SIGKILL)
        self.assertBytes(self.res_txt(program), report_bytes(BA_ROWS) + report_bytes(P_ROWS),
                         "res.txt after SIGKILL")

    def test_report_file_cannot_be_created(self):
        program = self.start({"input_ba.txt": BA_SAMPLES, "res.txt": os.mkdir})
        box = program.wait_error_box()
        self.assertEqual(program.find_windows(MAIN_CAPTION, mapped_only=False), [],
                         "the main window exists while the error box of Load is shown")
        program.screenshot("e2e_res_txt_folder_box.png", box)
        self.press_ok(program, box, 75)
        self.assertTrue((program.workdir / "res.txt").is_dir())
        self.assertEqual(list((program.workdir / "res.txt").iterdir()), [])

    def test_report_file_that_is_a_fifo(self):
        # Opening a FIFO for writing would wait for a reader for ever.
        program = self.start({"input_ba.txt": BA_SAMPLES, "res.txt": os.mkfifo})
        box = program.wait_error_box()
        self.assertEqual(program.find_windows(MAIN_CAPTION, mapped_only=False), [],
                         "the main window exists while the error box of Load is shown")
        self.press_ok(program, box, 75)

    def test_started_with_standard_descriptors_closed(self):
        # The error text must not go into whatever took descriptor 2.
        program = self.start({"input_ba.txt": BA_SAMPLES}, close_standard_fds=True)
        program.wait_main_window()
        program.click_menu_item(1)  # input_p.txt is missing
        box = program.wait_error_box()
        program.focus(box)
        SESSION.xdotool("key", "Return")
        self.assertEqual(program.wait_exit(), 1, "exit status after the error")

    def test_32767_samples(self):
        n = 32767
        times = [(k + 1) % 2 for k in range(1, n + 1)]  # 0, 1, 0, 1, ...
        samples = "%d\n" % n + "".join("%d,%d\n" % (t, 2 - t) for t in times)
        rows = [table_row(k, "0000%d.0" % t, 2 - t, 2 - t) for k, t in enumerate(times, 1)]
        program = self.start({"input_ba.txt": samples})
        program.wait_main_window()
        program.click_menu_item(0)
        self.assertEqual(program.last_lines(3), [rows[-2], rows[-1], ""],
                         "end of the list after 32767 samples")
        # The last rows are on screen after End.
        dark = program.wait_list_dark_rows()
        self.assertTrue(dark and dark[-1] > LIST_RECT[3] - 40,
                        "the list does not show rows down to its bottom after End")
        program.screenshot("e2e_32767_end.png")
        self.assertPeakMemory(program)
        self.assertEqual(program.list_lines(6)[4:], [LIST_HEADER, rows[0]],
                         "start of the list after 32767 samples")
        program.request_close()
        self.assertEqual(program.wait_exit(), 0)
        self.assertBytes(self.res_txt(program), report_bytes(rows), "res.txt")


class SecondStartTest(ProgramCase):
    """One window per folder: a second start there brings the running window
    to the front, or, where that window cannot be asked, is refused; neither
    way touches the folder's report."""

    def report_state(self, program):
        status = os.stat(program.workdir / "res.txt")
        return self.res_txt(program), status.st_ino, status.st_mtime_ns, status.st_ctime_ns

    def wait_on_top(self, program, over):
        """Until the program's window is above another and has the focus."""
        end = deadline(REACT_TIMEOUT)
        while True:
            stacking = SESSION.x.stacking()
            on_top = stacking.index(program.window) > stacking.index(over.window)
            focused = SESSION.xdotool("getwindowfocus").strip() == str(program.window)
            if on_top and focused:
                return
            if time.monotonic() > end:
                SESSION.grab_screen_part("%s_not_in_front.png" % program.name, 0, 0, *SCREEN)
                raise Failure("%s: the window is %s" % (program.name, ", ".join(
                    what for what, ok in (("not on top", on_top), ("not focused", focused))
                    if not ok)))
            time.sleep(0.05)

    def cover(self, program):
        """Another window (a copy in another folder) over the program's, with the focus."""
        other = self.start({"input_ba.txt": BA_SAMPLES}, name=program.name + "_other_folder")
        other.wait_main_window()
        geometry = SESSION.geometry(program.window)
        SESSION.xdotool("windowmove", "--sync", str(other.window), str(geometry["X"] + 40),
                        str(geometry["Y"] + 40))
        other.focus()
        stacking = SESSION.x.stacking()
        self.assertGreater(stacking.index(other.window), stacking.index(program.window),
                           "the covering window above")
        return other

    def assertEndedQuietly(self, program):
        self.assertEqual(program.wait_exit(), 0, "%s: exit status" % program.name)
        program.log.flush()
        output = program.log_path.read_bytes().decode("utf-8", "replace")
        self.assertNotIn("Ошибка", output, "%s: its output" % program.name)
        self.assertEqual(program.find_windows(BOX_TITLE, mapped_only=False), [])

    def test_second_start_brings_the_window_to_the_front(self):
        first = self.start({"input_ba.txt": BA_SAMPLES, "input_p.txt": P_SAMPLES}, name="first_copy")
        first.wait_main_window()
        first.click_menu_item(0)
        self.assertEqual(first.last_lines(2), BA_LIST[-2:], "end of the first copy's list")
        before = self.report_state(first)
        # From a terminal in the folder, and through another path to it.
        link_folder = tempfile.TemporaryDirectory(prefix="decayfit-e2e-link-")
        self.addCleanup(link_folder.cleanup)
        link = Path(link_folder.name) / "same_folder"
        link.symlink_to(first.workdir)
        for name, workdir in (("second_copy", first.workdir), ("second_copy_by_link", link)):
            with self.subTest(name):
                other = self.cover(first)
                second = self.start_in(workdir, name=name)
                self.assertEndedQuietly(second)
                self.wait_on_top(first, other)
                SESSION.grab_screen_part("e2e_%s_front.png" % name, 0, 0, 800, 600)
                self.assertEqual(self.report_state(first), before, "res.txt, its inode and times")
                other.request_close()
                self.assertEqual(other.wait_exit(), 0)
        # The first copy goes on, its report whole.
        first.focus()
        first.click_menu_item(1)
        self.assertEqual(first.last_lines(2), P_LIST[-2:], "end of the first copy's list")
        first.request_close()
        self.assertEqual(first.wait_exit(), 0)
        self.assertBytes(self.res_txt(first), report_bytes(BA_ROWS) + report_bytes(P_ROWS),
                         "res.txt of the first copy")

    def test_second_start_when_the_window_cannot_answer(self):
        # A stopped copy holds its report and its socket but answers nothing.
        first = self.start({"input_ba.txt": BA_SAMPLES}, name="stopped_copy")
        first.wait_main_window()
        first.click_menu_item(0)
        self.assertEqual(first.last_lines(2), BA_LIST[-2:], "end of the first copy's list")
        before = self.report_state(first)
        os.kill(first.pid, signal.SIGSTOP)
        self.addCleanup(lambda: first.running() and os.kill(first.pid, signal.SIGCONT))
        second = self.start_in(first.workdir, name="refused_copy")
        box = second.wait_error_box()
        self.assertEqual(second.find_windows(MAIN_CAPTION, mapped_only=False), [],
                         "the refused copy shows its window")
        second.screenshot("e2e_second_copy_box.png", box)
        self.press_ok(second, box, 70)
        second.log.flush()
        self.assertIn("занят другой запущенной копией программы",
                      second.log_path.read_bytes().decode("utf-8", "replace"))
        self.assertEqual(self.report_state(first)[0], before[0], "res.txt")
        os.kill(first.pid, signal.SIGCONT)
        first.request_close()
        self.assertEqual(first.wait_exit(), 0)
        self.assertBytes(self.res_txt(first), report_bytes(BA_ROWS), "res.txt of the first copy")

    def test_socket_left_by_a_killed_copy(self):
        killed = self.start({"input_ba.txt": BA_SAMPLES}, name="killed_copy")
        killed.wait_main_window()
        os.kill(killed.pid, signal.SIGKILL)
        self.assertEqual(killed.wait_exit(), -signal.SIGKILL)
        runtime = Path(SESSION.program_env["XDG_RUNTIME_DIR"])
        self.assertTrue(any(p.is_socket() for p in runtime.iterdir()),
                        "the killed copy left no socket behind")
        # The next start takes the folder over, and answers the one after it.
        first = self.start_in(killed.workdir, name="copy_after_the_killed_one")
        first.wait_main_window()
        other = self.cover(first)
        second = self.start_in(killed.workdir, name="second_after_the_killed_one")
        self.assertEndedQuietly(second)
        self.wait_on_top(first, other)
        other.request_close()
        self.assertEqual(other.wait_exit(), 0)
        first.click_menu_item(0)
        self.assertEqual(first.last_lines(2), BA_LIST[-2:], "end of the list")
        first.request_close()
        self.assertEqual(first.wait_exit(), 0)
        self.assertBytes(self.res_txt(first), report_bytes(BA_ROWS), "res.txt")


class ViewTest(ProgramCase):
    """What the window shows: each new run, the highlighted menu item, and
    all of itself at a large font, a higher dpi and on a low screen."""

    def test_new_run_comes_into_view(self):
        program = self.start({"input_ba.txt": LONG_SAMPLES, "input_p.txt": LONG_SAMPLES})
        program.wait_main_window()
        program.click_menu_item(0)
        self.assertEqual(program.top_line(), HEADING_BA, "top line of the list after Ba")
        # The second run starts below what the list shows: it scrolls to it.
        program.click_menu_item(1)
        self.assertEqual(program.top_line(), HEADING_P, "top line of the list after Р")
        program.screenshot("e2e_second_run_in_view.png")

    def test_keys_go_on_from_the_new_run(self):
        # The second run starts below what the list shows of the first.
        program = self.start({"input_ba.txt": LONG_SAMPLES, "input_p.txt": LONG_SAMPLES})
        program.wait_main_window()
        program.click_menu_item(0)
        program.click_menu_item(1)
        # No key pressed yet: the current line is the new run's heading,
        # and the keys go on from there, within the run shown.
        self.assertEqual(program.copy_line(), HEADING_P, "current line after Р")
        program.wait_list_dark_rows()
        program.screenshot("e2e_focus_after_a_run.png")
        self.assertTrue(program.copy_line("Down", "Down").startswith("I0 ="), "two lines down")
        self.assertEqual(program.top_line(), HEADING_P, "top line of the list after Down")

    def test_menu_items_highlighted(self):
        program = self.start({"input_p.txt": P_SAMPLES})
        geometry = program.wait_main_window()
        spans = program.menu_item_spans()
        plain = program.image()

        def changed(image, index):
            left, right = spans[index]
            return image.changed_share(plain, left, 0, right - left + 1, program.menu_height)

        def assert_highlighted(image, index, how):
            self.assertGreater(changed(image, index), 0.5, "%s: item %d highlighted" % (how, index))
            for other in set(range(4)) - {index}:
                self.assertEqual(changed(image, other), 0, "%s: item %d as before" % (how, other))

        left, right = spans[1]
        SESSION.xdotool("mousemove", "--sync", str(geometry["X"] + (left + right) // 2),
                        str(geometry["Y"] + program.menu_height // 2))
        hovered = program.wait_picture(differs_from=plain)
        program.screenshot("e2e_menu_hovered.png")
        assert_highlighted(hovered, 1, "pointer on Расчет (Р)")
        SESSION.xdotool("mousemove", "--sync", "0", "0")
        program.wait_picture(like=plain)

        program.focus()
        SESSION.xdotool("key", "F10")
        with_f10 = program.wait_picture(differs_from=plain)
        program.screenshot("e2e_menu_f10.png")
        assert_highlighted(with_f10, 0, "F10")
        SESSION.xdotool("key", "Right")
        assert_highlighted(program.wait_picture(differs_from=with_f10), 1, "F10, Right")
        SESSION.xdotool("key", "Return")
        self.assertEqual(program.last_lines(2), P_LIST[-2:], "end of the list after Return")

    def test_large_font(self):
        # A desktop's font of 13 points, as KDE keeps it: the captions need
        # more than the designed width, a table row more than the list's.
        config = tempfile.TemporaryDirectory(prefix="decayfit-e2e-config-")
        self.addCleanup(config.cleanup)
        Path(config.name, "kdeglobals").write_text(
            "[General]\nfont=DejaVu Sans,13,-1,5,50,0,0,0,0,0\n")
        program = self.start({"input_ba.txt": BA_SAMPLES},
                             env={"QT_QPA_PLATFORMTHEME": "kde", "KDE_SESSION_VERSION": "5",
                                  "XDG_CONFIG_HOME": config.name})
        geometry = program.wait_main_window()
        self.assertGreater(geometry["WIDTH"], CLIENT_SIZE[0], "window width")
        self.assertEqual((geometry["X"], geometry["Y"] + program.menu_height), CLIENT_TOP_LEFT,
                         "top-left corner of the client area on the screen")
        self.assertLess(program.menu_item_spans()[3][1], geometry["WIDTH"] - 1,
                        "Выход inside the window")

        program.click_menu_item(0)
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list after Ba")
        # The selection's bar on the empty last line, below the table rows.
        self.assertEqual(program.copy_line("End"), "")
        # The first table row is the sixth line of text in the list.
        left, top, width, height = program.list_interior()
        rows = program.wait_list_dark_rows()
        lines = []
        for y in rows:
            if lines and y == lines[-1][1] + 1:
                lines[-1][1] = y
            else:
                lines.append([y, y])
        row_top, row_bottom = top + lines[5][0], top + lines[5][1]
        row_height = row_bottom - row_top + 1
        before = program.image()
        glyphs_before = before.dark_column_runs(left, row_top, width, row_height, gap=0)
        self.assertGreater(glyphs_before[-1][1], left + width - 4,
                           "the row runs past the list's right edge")

        # Scrolled to its right end, the row ends in view, blank (its trailing
        # blanks) before the edge, and in a digit's stroke, the last 0 of the
        # fitted intensity, not in the dots of "…".
        SESSION.xdotool("mousemove", "--sync", str(geometry["X"] + left + width // 2),
                        str(geometry["Y"] + row_top), "click", "--repeat", "20", "7")
        SESSION.xdotool("mousemove", "--sync", "0", "0")
        program.wait_picture(differs_from=before)
        program.wait_list_dark_rows()
        after = program.image()
        program.screenshot("e2e_large_font_scrolled.png")
        end = after.dark_column_runs(left, row_top, width, row_height, gap=0)[-1][1]
        self.assertLess(end, left + width - 6, "the row's end is in view")
        strokes = [len(after.dark_rows(x, row_top, 1, row_height)) for x in range(end - 2, end + 1)]
        self.assertGreaterEqual(max(strokes), 0.6 * row_height,
                                "the heights of the row's last columns %s" % strokes)

        program.click_menu_item(3)
        self.assertEqual(program.wait_exit(), 0, "exit status of Выход")

    def test_higher_dpi(self):
        # 144 dpi: 10 twips a pixel, the window half as large again as at 96.
        # Qt scales by itself (the second case), rounding to a pixel either way.
        cases = [
            ("dpi144_unscaled", {"QT_ENABLE_HIGHDPI_SCALING": "0", "QT_FONT_DPI": "144"}, 0),
            ("dpi144_scaled", {"QT_FONT_DPI": "144"}, 1),
        ]
        for name, env, slack in cases:
            with self.subTest(name):
                program = self.start({"input_ba.txt": BA_SAMPLES}, name=name, env=env)
                try:
                    geometry = program.wait_main_window(client_height=615)
                    self.assertGreater(program.menu_height, 20, "menu bar height")
                    self.assertAlmostEqual(geometry["WIDTH"], 563, delta=slack, msg="width")
                    self.assertAlmostEqual(geometry["X"], 317, delta=slack, msg="client left")
                    self.assertAlmostEqual(geometry["Y"] + program.menu_height, 108, delta=slack,
                                           msg="client top")
                    program.click_menu_item(0)
                    self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list")
                    program.screenshot("e2e_%s.png" % name)
                finally:
                    program.stop()

    def test_scale_2_on_a_low_screen(self):
        # Twice as large, the window (866 pixels with its menu bar) is taller
        # than a screen of 800: all of it is shown, its list shorter.
        session = Session(screen=(1280, 800), name="xvfb_1280x800")
        self.addCleanup(session.close)
        program = self.start({"input_ba.txt": BA_SAMPLES}, env={"QT_SCALE_FACTOR": "2"},
                             session=session)
        program.window = program.wait_window(MAIN_CAPTION)
        geometry = session.geometry(program.window)
        self.assertEqual((geometry["X"], geometry["WIDTH"]), (422, 750), "left edge and width")
        self.assertGreaterEqual(geometry["Y"], 0, "top edge")
        self.assertLessEqual(geometry["Y"] + geometry["HEIGHT"], 800, "bottom edge")
        session.xdotool("windowfocus", "--sync", str(program.window))
        program.choose_by_keyboard(0)
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list after Ba")
        program.screenshot("e2e_scale_2_on_1280x800.png")


# --------------------------------------------------------------------------
# What a screen reader gets, through AT-SPI


ACCESSIBLE_TREE = Path(__file__).resolve().parent / "accessible_tree.py"
ICONS = Path(__file__).resolve().parents[2] / "packaging" / "icons"
CREDIT_TEXT = "Курсовая работа Ворсуниной Ульвены гр. 116"


@functools.lru_cache(maxsize=None)
def atspi_python():
    """A Python that has pyatspi: this one, or the distribution's own."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and Path(candidate).exists() and subprocess.run(
                [candidate, "-c", "import pyatspi"], capture_output=True).returncode == 0:
            return candidate
    raise Failure("no Python with pyatspi (Debian: python3-pyatspi) for the AT-SPI checks")


class AccessibilityBus:
    """A D-Bus session bus of its own, on which the program and the test find
    the AT-SPI registry (started on the bus's demand)."""

    def __init__(self):
        # The AT-SPI bus puts its socket in the runtime folder (else in
        # ~/.cache/at-spi/): one of its own, so that two buses at once, of
        # two cases or two test programs, never take each other's.
        self.runtime = tempfile.TemporaryDirectory(prefix="decayfit-e2e-atspi-")
        os.chmod(self.runtime.name, 0o700)
        self.proc = start_child(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                start_new_session=True,
                                env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime.name))
        ready, _, _ = select.select([self.proc.stdout], [], [], REACT_TIMEOUT)
        if not ready:
            raise Failure("dbus-daemon did not give its address within %g s" % REACT_TIMEOUT)
        self.address = self.proc.stdout.readline().decode().strip()
        if not self.address:
            raise Failure("dbus-daemon ended before it gave its address")

    def stop(self):
        # The bus's own children (the AT-SPI bus and registry) go with it.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait(timeout=10)
        self.runtime.cleanup()


def find_nodes(node, role, name=None):
    found = [node] if node["role"] == role and name in (None, node["name"]) else []
    for child in node["children"]:
        found += find_nodes(child, role, name)
    return found


class AccessibilityTest(ProgramCase):

    def start_accessible(self, files, session=None, env=None):
        bus = AccessibilityBus()
        self.addCleanup(bus.stop)
        program = self.start(files, session=session,
                             env=dict(env or {}, DBUS_SESSION_BUS_ADDRESS=bus.address,
                                      QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        program.bus = bus
        return program

    def tree(self, program, until):
        """The program's accessible tree once `until(tree)` holds."""
        session = program.session
        env = dict(session.env, DBUS_SESSION_BUS_ADDRESS=program.bus.address)
        end = deadline(REACT_TIMEOUT)
        tree = None
        while time.monotonic() < end:
            result = subprocess.run([atspi_python(), str(ACCESSIBLE_TREE), str(program.pid)],
                                    env=env, capture_output=True, timeout=REACT_TIMEOUT)
            if result.returncode == 0:
                tree = json.loads(result.stdout)
                if until(tree):
                    return tree
            elif result.returncode != 3:
                raise Failure("accessible_tree.py failed (status %d): %s"
                              % (result.returncode, result.stderr.decode(errors="replace")))
            time.sleep(0.2)
        (ARTEFACTS / ("%s_accessible.json" % program.name)).write_text(
            json.dumps(tree, ensure_ascii=False, indent=1))
        raise Failure("%s: the accessible tree did not show what was awaited within %g s "
                      "(the last one is in %s_accessible.json)"
                      % (program.name, REACT_TIMEOUT, program.name))

    def test_names_a_screen_reader_gets(self):
        program = self.start_accessible({"input_ba.txt": BA_SAMPLES})
        program.wait_main_window()
        program.click_menu_item(0)
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list after Ba")
        tree = self.tree(program, lambda t: any(
            len(n["children"]) == len(BA_LIST) for n in find_nodes(t, "list")))

        frames = find_nodes(tree, "frame", MAIN_CAPTION)
        self.assertEqual(len(frames), 1, "the window")
        bars = find_nodes(frames[0], "menu bar")
        self.assertEqual([b["name"] for b in bars], ["Команды"], "the menu bar's name")
        self.assertGreater(len(bars[0]["description"]), 20, "the menu bar's description")
        self.assertEqual([(i["role"], i["name"]) for i in bars[0]["children"]],
                         [("menu item", c) for c in ("Расчет (Ba)", "Расчет (Р)", "О работе",
                                                     "Выход")], "the menu items")
        lists = find_nodes(frames[0], "list")
        self.assertEqual([n["name"] for n in lists], ["Результаты расчётов"], "the list's name")
        self.assertGreater(len(lists[0]["description"]), 20, "the list's description")
        self.assertEqual([(r["role"], r["name"]) for r in lists[0]["children"]],
                         [("list item", line) for line in BA_LIST], "the list's rows")

        program.click_menu_item(2)
        box = program.wait_window(BOX_TITLE)
        tree = self.tree(program, lambda t: find_nodes(t, "label", CREDIT_TEXT))
        boxes = [n for n in tree["children"] if find_nodes(n, "label", CREDIT_TEXT)]
        self.assertEqual([(b["role"], b["name"]) for b in boxes], [("alert", BOX_TITLE)],
                         "the credit box")
        self.assertEqual([b["name"] for b in find_nodes(boxes[0], "push button")], ["OK"],
                         "the credit box's buttons")
        program.focus(box)
        SESSION.xdotool("key", "Return")
        program.click_menu_item(3)
        self.assertEqual(program.wait_exit(), 0, "exit status of Выход")

    def test_credit_box_at_scale_2(self):
        # Twice as large, the box would wrap its text at half the screen,
        # «гр.» and «116» on two lines.
        session = Session(name="xvfb_scale_2")
        self.addCleanup(session.close)
        program = self.start_accessible({}, session=session, env={"QT_SCALE_FACTOR": "2"})
        program.window = program.wait_window(MAIN_CAPTION)
        session.xdotool("windowfocus", "--sync", str(program.window))
        program.choose_by_keyboard(2)
        box = program.wait_window(BOX_TITLE)
        program.screenshot("e2e_credit_box_scale_2.png", box)
        tree = self.tree(program, lambda t: find_nodes(t, "label", CREDIT_TEXT))
        label = find_nodes(tree, "label", CREDIT_TEXT)[0]
        item = find_nodes(tree, "menu item", "О работе")[0]
        # One line of the font: lower than a menu item, which is one line of
        # the same font and a margin (two lines would be nearly twice as high).
        self.assertLess(label["extents"][3], item["extents"][3],
                        "the credit text's height %d (a menu item's: %d)"
                        % (label["extents"][3], item["extents"][3]))
        program.focus(box)
        session.xdotool("key", "Return")
        program.choose_by_keyboard(3)
        self.assertEqual(program.wait_exit(), 0, "exit status of Выход")


# --------------------------------------------------------------------------
# The same program from the menu and from a terminal


GROWING_SAMPLES = "3\n0,1\n1,2\n2,4\n"


class StartTest(ProgramCase):

    def test_menu_start_in_a_fresh_home(self):
        # As the menu entry starts it (decayfit --user-folder), in a home that
        # has never seen the program, with the package's samples installed.
        home = Path(tempfile.mkdtemp(prefix="decayfit-e2e-fresh-home-"))
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(home)]))
        shared = home / "system-share"
        (shared / "decayfit").mkdir(parents=True)
        (shared / "decayfit" / "input_ba.txt").write_text(BA_SAMPLES)
        (shared / "decayfit" / "input_p.txt").write_text(P_SAMPLES)
        (home / "runtime").mkdir(mode=0o700)
        env = {"HOME": str(home), "XDG_DATA_DIRS": str(shared), "XDG_RUNTIME_DIR": str(home / "runtime")}
        folder = home / "Documents" / "decayfit"

        program = self.start_in(Path("/"), name="menu_start_first", env=env, args=["--user-folder"])
        program.wait_main_window()
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["input_ba.txt", "input_p.txt", "res.txt"])
        program.click_menu_item(0)
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list after Ba")
        # The menu entry chosen again: the window already open comes forward.
        again = self.start_in(Path("/"), name="menu_start_twice", env=env, args=["--user-folder"])
        self.assertEqual(again.wait_exit(), 0, "exit status of the second menu start")
        again.log.flush()
        self.assertNotIn("Ошибка", again.log_path.read_bytes().decode("utf-8", "replace"))
        self.assertBytes((folder / "res.txt").read_bytes(), report_bytes(BA_ROWS),
                         "res.txt after the second menu start")
        program.request_close()
        self.assertEqual(program.wait_exit(), 0)
        self.assertBytes((folder / "res.txt").read_bytes(), report_bytes(BA_ROWS), "res.txt")

        # The user puts data of their own there; the next start keeps it.
        (folder / "input_ba.txt").write_text(GROWING_SAMPLES)
        program = self.start_in(Path("/"), name="menu_start_again", env=env, args=["--user-folder"])
        program.wait_main_window()
        self.assertEqual((folder / "input_ba.txt").read_text(), GROWING_SAMPLES)
        program.click_menu_item(0)
        self.assertEqual(program.last_lines(8)[:3], [TITLE_LINE, "I0 = 1", "T  =-0.9997877"])
        program.request_close()
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual((folder / "input_p.txt").read_text(), P_SAMPLES)

    def test_command_lines_that_show_no_window(self):
        # With a display at hand: help, the version and a wrong command line
        # print and end, and touch no file.
        for args, status, stream, says in ((["--help"], 0, "stdout", "--fit"),
                                          (["--version"], 0, "stdout", "decayfit %s\n" % VERSION),
                                          (["--bogus"], 2, "stderr", "неизвестный параметр"),
                                          (["--fit", "a.txt", "-style", "fusion"], 2, "stderr",
                                           "параметр Qt для окна")):
            folder = Path(tempfile.mkdtemp(prefix="decayfit-e2e-"))
            self.addCleanup(lambda f=folder: subprocess.run(["rm", "-rf", str(f)]))
            result = subprocess.run([str(BINARY), *args], cwd=folder, env=SESSION.program_env,
                                    capture_output=True, timeout=REACT_TIMEOUT)
            self.assertEqual(result.returncode, status, args)
            self.assertIn(says, getattr(result, stream).decode(), args)
            self.assertEqual(list(folder.iterdir()), [], args)

    def test_qt_options_in_the_window_mode(self):
        # Qt takes its own options, as in any Qt program: here a caption of
        # the user's and a style.
        caption = "Мой расчёт"
        program = self.start({"input_ba.txt": BA_SAMPLES},
                             args=["-qwindowtitle", caption, "-style", "fusion"])
        program.window = program.wait_window(caption)
        SESSION.xdotool("windowfocus", "--sync", str(program.window))
        program.menu_height = SESSION.geometry(program.window)["HEIGHT"] - CLIENT_SIZE[1]
        program.choose_by_keyboard(0)
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "end of the list after Ba")
        program.request_close()
        self.assertEqual(program.wait_exit(), 0)
        self.assertBytes(self.res_txt(program), report_bytes(BA_ROWS), "res.txt")

    def test_window_icon_sizes(self):
        # The theme's icon at the sizes installed there (96 is in no set of
        # the program's own), else the sizes built into the program.
        built_in = {16, 22, 24, 32, 48, 64, 128}
        share = Path(tempfile.mkdtemp(prefix="decayfit-e2e-share-"))
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(share)]))
        theme = share / "with_theme" / "icons" / "hicolor"
        for size in (48, 96):
            (theme / ("%dx%d" % (size, size)) / "apps").mkdir(parents=True)
            SESSION.run(["convert", str(ICONS / "256x256" / "decayfit.png"), "-resize",
                         "%dx%d" % (size, size),
                         str(theme / ("%dx%d" % (size, size)) / "apps" / "decayfit.png")])
        (theme / "index.theme").write_text(
            "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,96x96/apps\n\n"
            "[48x48/apps]\nSize=48\nType=Fixed\n\n[96x96/apps]\nSize=96\nType=Fixed\n")
        (share / "without_theme").mkdir()
        for name, present, absent in (("without_theme", built_in, {96}),
                                      ("with_theme", {48, 96}, {16, 32})):
            with self.subTest(name):
                program = self.start({}, name="icon_" + name,
                                     env={"XDG_DATA_DIRS": str(share / name)})
                program.wait_main_window()
                text = SESSION.run(["xprop", "-id", str(program.window), "_NET_WM_ICON"]).decode()
                sizes = {int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", text)
                         if w == h}
                self.assertTrue(present <= sizes, "icon sizes %s" % sorted(sizes))
                self.assertFalse(absent & sizes, "icon sizes %s" % sorted(sizes))
                program.request_close()
                self.assertEqual(program.wait_exit(), 0)

    def test_fit_mode_gives_what_the_window_gives(self):
        # The same files through the window and through --fit: the lines
        # under each heading, and the report byte for byte.
        for name, ba, p in (("samples", BA_SAMPLES, P_SAMPLES),
                            ("growing_and_thirty", GROWING_SAMPLES, LONG_SAMPLES)):
            with self.subTest(name):
                program = self.start({"input_ba.txt": ba, "input_p.txt": p}, name="window_" + name)
                program.wait_main_window()
                program.click_menu_item(0)
                program.click_menu_item(1)
                n_ba = int(ba.split()[0])
                n_p = int(p.split()[0])
                lines = program.list_lines(n_ba + 6 + n_p + 6)
                program.request_close()
                self.assertEqual(program.wait_exit(), 0)
                window_report = self.res_txt(program)
                result = subprocess.run([str(BINARY), "--fit", "input_ba.txt", "input_p.txt",
                                         "--report", "fit_report.txt"],
                                        cwd=program.workdir, env=SESSION.env,
                                        capture_output=True, timeout=REACT_TIMEOUT)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                text = result.stdout.decode().split("\n")
                blocks = [(0, n_ba + 6), (n_ba + 6, n_ba + 6 + n_p + 6)]
                at = 0
                for (start, end), file_name in zip(blocks, ("input_ba.txt", "input_p.txt")):
                    at = text.index("Вычисление коэффициентов для «%s»" % file_name, at)
                    self.assertEqual(text[at + 1:at + (end - start)], lines[start + 1:end],
                                     "%s: --fit text against the window's list" % file_name)
                self.assertBytes((program.workdir / "fit_report.txt").read_bytes(), window_report,
                                 "--report against the window's res.txt")


# The library that fails the k-th write to a file, or raises a signal just
# before it (tests/cli/failing_writes.cpp); its path comes from CTest.
FAILING_WRITES = os.environ.get("DECAYFIT_FAILING_WRITES")


def wait_until(condition, what, timeout=REACT_TIMEOUT):
    end = deadline(timeout)
    while not condition():
        if time.monotonic() > end:
            raise Failure("no %s within %g s" % (what, timeout))
        time.sleep(0.02)


def is_held(path):
    """Whether a running copy holds the file, as the window holds res.txt."""
    import fcntl
    try:
        with open(path, "rb") as handle:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        return True
    except FileNotFoundError:
        return False
    return False


def whole_lines_within(data, limit):
    """The lines of `data` that lie whole within its first `limit` bytes."""
    return data[:data.rfind(b"\r\n", 0, limit) + 2]


class OutputSafetyTest(ProgramCase):
    """res.txt and the sample files under a command line writing the same
    report, links, protection, a full disk, injected failures and limits:
    the user's files keep their bytes, res.txt holds whole lines only, and
    the exit status says what happened."""

    def fit(self, workdir, *args):
        return subprocess.run([str(BINARY), "--fit", *args], cwd=workdir,
                              env=SESSION.program_env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=REACT_TIMEOUT)

    def window_or_end(self, program, timeout=REACT_TIMEOUT):
        """"window" once the main window shows, "box" for an error box, else the exit status."""
        end = deadline(timeout)
        while time.monotonic() < end:
            if program.find_windows(MAIN_CAPTION):
                return "window"
            if program.find_windows(BOX_TITLE):
                return "box"
            if not program.running():
                return program.proc.returncode
            time.sleep(0.05)
        raise Failure("%s: neither a window nor an end within %g s" % (program.name, timeout))

    def run_ba_and_close(self, program):
        program.wait_main_window()
        program.click_menu_item(0)
        self.assertEqual(program.last_lines(2), BA_LIST[-2:], "%s: end of the list" % program.name)
        program.request_close()
        self.assertEqual(program.wait_exit(), 0, program.name)
        self.assertBytes(self.res_txt(program), report_bytes(BA_ROWS), "%s: res.txt" % program.name)

    def log_text(self, program):
        program.log.flush()
        return program.log_path.read_bytes().decode("utf-8", "replace")

    def test_command_line_refused_while_the_window_holds_res_txt(self):
        program = self.start({"input_ba.txt": BA_SAMPLES, "p.txt": P_SAMPLES})
        program.wait_main_window()
        result = self.fit(program.workdir, "p.txt", "--report", "res.txt")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("файл отчёта занят другой запущенной копией программы",
                      result.stderr.decode())
        self.run_ba_and_close(program)
        self.assertEqual(sorted(p.name for p in program.workdir.iterdir()),
                         ["input_ba.txt", "p.txt", "res.txt"])

    def test_window_refused_while_a_command_line_holds_a_new_res_txt(self):
        # No res.txt yet when the command line starts: its hold covers the
        # file to be, and the window started meanwhile is refused.
        workdir = self.folder_with({"input_ba.txt": BA_SAMPLES})
        fit = start_child([str(BINARY), "--fit", "-", "--report", "res.txt"], cwd=workdir,
                          env=SESSION.program_env, stdin=subprocess.PIPE,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(stop_child, fit)
        fit.stdin.write(P_SAMPLES[:15].encode())
        fit.stdin.flush()
        wait_until(lambda: is_held(workdir / "res.txt"), "hold on res.txt")
        window = self.start_in(workdir)
        box = window.wait_error_box()
        self.press_ok(window, box, 70)
        self.assertIn("занят другой запущенной копией программы", self.log_text(window))
        fit.stdin.write(P_SAMPLES[15:].encode())
        fit.stdin.close()
        self.assertEqual(fit.wait(timeout=REACT_TIMEOUT), 0, fit.stderr.read())
        fit.stderr.close()
        self.assertBytes((workdir / "res.txt").read_bytes(), report_bytes(P_ROWS), "res.txt")
        self.assertEqual(sorted(p.name for p in workdir.iterdir()), ["input_ba.txt", "res.txt"])

    def test_res_txt_that_is_a_sample_file_is_not_emptied(self):
        cases = [
            ("symbolic_link", lambda w: os.symlink("input_ba.txt", w / "res.txt")),
            ("hard_link", lambda w: os.link(w / "input_ba.txt", w / "res.txt")),
            ("link_to_a_missing_sample_file", lambda w: os.symlink("input_p.txt", w / "res.txt")),
        ]
        for name, make in cases:
            with self.subTest(name):
                workdir = self.folder_with({"input_ba.txt": BA_SAMPLES})
                make(workdir)
                program = self.start_in(workdir, name="res_txt_" + name)
                box = program.wait_error_box()
                self.press_ok(program, box, 75)
                self.assertIn("— это тот же файл, что и файл отсчётов", self.log_text(program))
                self.assertEqual((workdir / "input_ba.txt").read_text(), BA_SAMPLES)
                self.assertFalse((workdir / "input_p.txt").exists())

    def test_write_protected_res_txt_is_refused(self):
        workdir = self.folder_with({"input_ba.txt": BA_SAMPLES, "res.txt": "kept\r\n"})
        os.chmod(workdir / "res.txt", 0o444)
        program = self.start_in(workdir)
        box = program.wait_error_box()
        self.press_ok(program, box, 70)
        self.assertIn("файл защищён от записи", self.log_text(program))
        self.assertEqual((workdir / "res.txt").read_bytes(), b"kept\r\n")

    def test_a_full_disk_leaves_whole_lines(self):
        # A file size limit stands in for the disk: the table stops within
        # its second row, which comes off again before the box shows.
        table = report_bytes(BA_ROWS)
        limit = len(whole_lines_within(table, 60)) + 20
        program = self.start({"input_ba.txt": BA_SAMPLES},
                             limits=[(resource.RLIMIT_FSIZE, limit, limit)])
        program.wait_main_window()
        program.click_menu_item(0)
        box = program.wait_error_box()
        self.assertBytes(self.res_txt(program), whole_lines_within(table, limit),
                         "res.txt while the box shows")
        self.press_ok(program, box, 61)
        self.assertBytes(self.res_txt(program), whole_lines_within(table, limit), "res.txt")

    def test_injected_write_failures_and_signals(self):
        if not FAILING_WRITES or sanitized_binary():
            self.skipTest("needs the write double, and a run time loaded first")
        ba, both = report_bytes(BA_ROWS), report_bytes(BA_ROWS) + report_bytes(P_ROWS)
        # Each run hands its table over in one write at its end.
        cases = [
            ("second_write_fails_once_half_written",
             {"DECAYFIT_FAIL_WRITE_AT": "2", "DECAYFIT_FAIL_WRITE_HALF": "1"}, "box", both),
            ("writes_fail_from_the_second_half_written",
             {"DECAYFIT_FAIL_WRITE_FROM": "2", "DECAYFIT_FAIL_WRITE_HALF": "1"}, "box", None),
            ("first_write_fails", {"DECAYFIT_FAIL_WRITE_FROM": "1"}, "box", None),
            ("signal_at_the_second_write", {"DECAYFIT_SIGNAL_AT_WRITE": "2"}, "killed", ba),
            ("signal_at_the_first_write", {"DECAYFIT_SIGNAL_AT_WRITE": "1"}, "killed", b""),
        ]
        for name, variables, outcome, at_end in cases:
            with self.subTest(name):
                env = dict(variables, LD_PRELOAD=FAILING_WRITES,
                           DECAYFIT_FAIL_WRITE_TO="*/res.txt")
                program = self.start({"input_ba.txt": BA_SAMPLES, "input_p.txt": P_SAMPLES},
                                     name="injected_" + name, env=env)
                program.wait_main_window()
                program.click_menu_item(0)
                if outcome == "killed" and at_end == b"":
                    self.assertEqual(program.wait_exit(), -signal.SIGTERM)
                    self.assertBytes(self.res_txt(program), at_end, name)
                    continue
                if variables.get("DECAYFIT_FAIL_WRITE_FROM") != "1":
                    self.assertEqual(program.last_lines(2), BA_LIST[-2:], name)
                    program.click_menu_item(1)
                if outcome == "killed":
                    self.assertEqual(program.wait_exit(), -signal.SIGTERM)
                    self.assertBytes(self.res_txt(program), at_end, name)
                    continue
                box = program.wait_error_box()
                shown = self.res_txt(program)
                self.assertTrue(shown.endswith(b"\r\n") or shown == b"", shown[-60:])
                self.assertTrue(both.startswith(shown), name)
                self.press_ok(program, box, 61)
                data = self.res_txt(program)
                if at_end is not None:
                    self.assertBytes(data, at_end, name)
                else:
                    self.assertTrue(both.startswith(data) and (data == b"" or data.endswith(b"\r\n")),
                                    "%s: res.txt %r" % (name, data[-60:]))
                program.stop()

    def test_under_a_memory_limit(self):
        # Every limit in steps: the window works, or the program ends with a
        # clear message; never a crash, an abort or a wait for ever.
        if sanitized_binary():
            self.skipTest("the sanitizers' shadow memory does not fit under the limits")
        for limit in range(80000, 200001, 6000):
            with self.subTest(limit_kb=limit):
                program = self.start({"input_ba.txt": BA_SAMPLES}, name="memory_%d" % limit,
                                     limits=[(resource.RLIMIT_AS, limit * 1024, limit * 1024)])
                outcome = self.window_or_end(program)
                if outcome == "window":
                    self.run_ba_and_close(program)
                else:
                    self.assertEqual(outcome, 1, "%s: %s" % (limit, self.log_text(program)))
                    self.assertRegex(self.log_text(program), "недостаточно памяти")
                    self.assertNotIn("нет дисплея", self.log_text(program))
                program.stop()

    def test_under_descriptor_and_stack_limits(self):
        cases = [
            ("open_files_8", resource.RLIMIT_NOFILE, 8, 8, "ulimit -n 8"),
            ("open_files_16", resource.RLIMIT_NOFILE, 16, 16, "ulimit -n 16"),
            ("open_files_8_raised", resource.RLIMIT_NOFILE, 8, 4096, None),
            ("stack_32_kib", resource.RLIMIT_STACK, 32 << 10, 32 << 10, "32 КиБ (ulimit -s)"),
            ("stack_64_kib", resource.RLIMIT_STACK, 64 << 10, 64 << 10, "64 КиБ (ulimit -s)"),
            ("stack_32_kib_raised", resource.RLIMIT_STACK, 32 << 10, resource.RLIM_INFINITY,
             None),
        ]
        for name, which, soft, hard, said in cases:
            with self.subTest(name):
                program = self.start({"input_ba.txt": BA_SAMPLES}, name="limit_" + name,
                                     limits=[(which, soft, hard)])
                if said:
                    self.assertEqual(program.wait_exit(), 1)
                    self.assertIn(said, self.log_text(program))
                    self.assertEqual([p.name for p in program.workdir.iterdir()],
                                     ["input_ba.txt"])
                else:
                    self.run_ba_and_close(program)
                program.stop()

    def test_qt_messages_show_no_raw_escapes(self):
        # Qt's own warning quotes the option as given.
        program = self.start({"input_ba.txt": BA_SAMPLES}, args=["-style=\x1b]0;PWNED\x07"])
        self.run_ba_and_close(program)
        log = program.log_path.read_bytes()
        self.assertNotIn(b"\x1b", log)
        self.assertNotIn(b"\x07", log)
        self.assertIn(b"\\x1B]0;PWNED\\x07", log)


# --------------------------------------------------------------------------
# Bad and unusual sample files. Each row: a name, the files of the working
# folder, the menu item, and the outcome: the report's rows and a bound on
# the bytes read, or an error box with what the list holds beside it
# ("nothing" or "heading") and the error that the box shows (to be seen on
# its screenshot: the box's text cannot be read back).

def sparse_gigabyte(head):
    def make(path):
        with open(path, "wb") as f:
            f.write(head.encode())
            f.truncate(1 << 30)
    return make


def huge_item_file(before, digits, after):
    def make(path):
        with open(path, "wb") as f:
            f.write(before.encode())
            block = digits[1] * (1 << 20)
            f.write(digits[0].encode())
            left = digits[2] - 1
            while left > 0:
                f.write(block[:left].encode())
                left -= min(left, len(block))
            f.write(after.encode())
    return make


TEN_MILLION = 10_000_000

FAULT_CASES = [
    ("missing_sample_file", {"input_ba.txt": BA_SAMPLES}, 1,
     ("error", "nothing", "53, «input_p.txt» not found")),
    ("sample_file_is_a_folder", {"input_ba.txt": os.mkdir}, 0,
     ("error", "nothing", "75, «input_ba.txt» is a folder")),
    ("binary_sample_file", {"input_ba.txt": random.Random(20240501).randbytes(65536)}, 0,
     ("error", "heading", "13, item 1 is not a number")),
    ("sample_file_of_nul_bytes", {"input_ba.txt": bytes(65536)}, 0,
     ("error", "heading", "13, item 1 is not a number")),
    # Known to be no number from its first byte: not read to its end.
    ("gigabyte_of_nul_bytes", {"input_ba.txt": sparse_gigabyte("")}, 0,
     ("error", "heading", "13, item 1 is not a number", 1 << 20)),
    # Neither read for ever nor waited on.
    ("sample_file_is_a_fifo", {"input_ba.txt": os.mkfifo}, 0,
     ("error", "nothing", "75, «input_ba.txt» is no regular file")),
    ("sample_file_is_a_device", {"input_ba.txt": lambda p: os.symlink("/dev/zero", p)}, 0,
     ("error", "nothing", "75, «input_ba.txt» is no regular file")),
    ("count_of_ten_million_digits",
     {"input_ba.txt": huge_item_file("", ("1", "0", TEN_MILLION), "\n0,1000\n")}, 0,
     ("error", "heading", "13, item 1 is no whole number in -32768..32767")),
    ("time_of_ten_million_digits",
     {"input_ba.txt": huge_item_file("2\n", ("9", "9", TEN_MILLION), ",1000\n10,500\n")}, 0,
     ("error", "heading", "6, item 2 beyond the single range")),
    ("intensity_of_ten_million_digits",
     {"input_ba.txt": huge_item_file("2\n0,1000.", ("0", "0", TEN_MILLION), "\n10,500\n")}, 0,
     ("report", BA_ROWS, None)),
    # Nothing after the items that the run needs is read.
    ("sample_file_of_a_gigabyte", {"input_ba.txt": sparse_gigabyte(BA_SAMPLES)}, 0,
     ("report", BA_ROWS, 64 << 20)),
]


class FaultTest(ProgramCase):

    def test_sample_files(self):
        for name, files, item, outcome in FAULT_CASES:
            with self.subTest(name):
                program = self.start(files, name=name)
                try:
                    self.check_sample_file(program, name, item, outcome)
                finally:
                    program.stop()

    def check_sample_file(self, program, name, item, outcome):
        program.wait_main_window()
        program.click_menu_item(item)
        if outcome[0] == "report":
            _, rows, read_limit = outcome
            self.assertEqual(program.last_lines(2), [rows[-1], ""], "%s: end of the list" % name)
            self.assertPeakMemory(program)
            if read_limit is not None:
                read = program.bytes_read()
                note("%s: %d bytes read" % (name, read))
                self.assertLess(read, read_limit, "%s: bytes the program has read" % name)
            program.request_close()
            self.assertEqual(program.wait_exit(), 0, "%s: exit status" % name)
            self.assertBytes(self.res_txt(program), report_bytes(rows), "%s: res.txt" % name)
        else:
            _, list_holds, error, *read_limit = outcome
            box = program.wait_error_box()
            if read_limit:
                read = program.bytes_read()
                note("%s: %d bytes read" % (name, read))
                self.assertLess(read, read_limit[0], "%s: bytes the program has read" % name)
            note("%s: the box should show error %s" % (name, error))
            self.assertPeakMemory(program)
            rows = self.show_box_beside(program, box, "e2e_%s_box.png" % name)
            if list_holds == "nothing":
                self.assertEqual(rows, [], "%s: the list shows text beside the error box" % name)
            else:
                self.assertTrue(rows and rows[-1] < 20,
                                "%s: the list shows more than its heading line beside the "
                                "error box (text in rows %s)" % (name, rows[:3] + rows[-3:]))
            self.press_ok(program, box, int(error.split(",")[0]))
            self.assertBytes(self.res_txt(program), b"", "%s: res.txt" % name)


# --------------------------------------------------------------------------

def main():
    global BINARY, ARTEFACTS, VERSION
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    BINARY = Path(sys.argv[1]).resolve()
    ARTEFACTS = Path(sys.argv[2]).resolve()
    VERSION = sys.argv[3]
    ARTEFACTS.mkdir(parents=True, exist_ok=True)
    signal.signal(signal.SIGTERM, _on_signal)
    signal.signal(signal.SIGINT, _on_signal)
    try:
        result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:], exit=False).result
    finally:
        stop_all_children()
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
