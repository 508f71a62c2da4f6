"""Xlib through ctypes, for what must be timed to the millisecond (a new xdotool or xwd process per poll
costs 10 to 40 ms): caption changes stamped as the X server reports them, managed-window polls, grabs of
a window's contents, and a click pressed straight into the server."""

import ctypes
import ctypes.util
import select
import threading
import time

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
ANY_PROPERTY_TYPE = 0
IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFFFFFFFFFF)
PROPERTY_CHANGE_MASK = 1 << 22
STRUCTURE_NOTIFY_MASK = 1 << 17
PROPERTY_NOTIFY = 28
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20
DESTROY_NOTIFY = 17


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("atom", Atom), ("time", ctypes.c_ulong),
                ("state", ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xproperty", XPropertyEvent), ("xclient", XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window may vanish between two calls; Xlib's default handler would end the whole harness.
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)

_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = Window
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XInternAtom.restype = Atom
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                     Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_void_p)]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
_xlib.XGetImage.restype = ctypes.POINTER(XImage)
_xlib.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                            ctypes.c_ulong, ctypes.c_int]
_xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
_xlib.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
_xlib.XPending.argtypes = [ctypes.c_void_p]
_xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
_xlib.XGetSelectionOwner.restype = Window
_xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, Atom]
_xlib.XCreateSimpleWindow.restype = Window
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_void_p, ctypes.c_int]
_xlib.XMapWindow.argtypes = [ctypes.c_void_p, Window]
_xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
CLIENT_MESSAGE = 33
_xlib.XQueryPointer.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                                ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                ctypes.POINTER(ctypes.c_uint)]


class Display:
    """One connection to an X display."""

    def __init__(self, name):
        self.handle = _xlib.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {name}")
        _xlib.XSetErrorHandler(_ignore_errors)
        self.root = _xlib.XDefaultRootWindow(self.handle)
        self.client_list = self.atom("_NET_CLIENT_LIST")
        self.wm_pid = self.atom("_NET_WM_PID")

    def atom(self, name):
        return _xlib.XInternAtom(self.handle, name.encode(), 0)

    def close(self):
        _xlib.XCloseDisplay(self.handle)

    def _property(self, window, atom, length=4096):
        """(format, raw bytes) of a property, or None if it cannot be read (a window that is gone)."""
        kind, fmt, count, after = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = _xlib.XGetWindowProperty(self.handle, window, atom, 0, length, 0, ANY_PROPERTY_TYPE,
                                          ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                          ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        # Format-32 items arrive as C longs, whatever their wire size.
        size = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}.get(fmt.value, 1)
        raw = ctypes.string_at(data.value, count.value * size)
        _xlib.XFree(data)
        return fmt.value, raw, count.value

    def _cardinals(self, window, atom):
        got = self._property(window, atom)
        if got is None or got[0] != 32:
            return []
        return list((ctypes.c_ulong * got[2]).from_buffer_copy(got[1]))

    def text(self, window, atom):
        got = self._property(window, atom, 1024)
        return None if got is None else got[1].decode("utf-8", "replace")

    def managed_window_of(self, pid):
        """(window, width, height) of a client window of this process that the window manager manages
        and that is viewable, or None."""
        for window in self._cardinals(self.root, self.client_list):
            if self._cardinals(window, self.wm_pid)[:1] == [pid]:
                attrs = XWindowAttributes()
                if _xlib.XGetWindowAttributes(self.handle, window, ctypes.byref(attrs)) and \
                        attrs.map_state == IS_VIEWABLE:
                    return window, attrs.width, attrs.height
        return None

    def selection_owner(self, name):
        """The window that owns selection `name` (a compositing manager owns _NET_WM_CM_S0), or 0."""
        return _xlib.XGetSelectionOwner(self.handle, self.atom(name))

    def windows_under_pointer(self):
        """The windows the pointer is in, from the root's child down to the deepest: the server leaves
        out a window whose input shape does not take the pointer there."""
        found, window = [], self.root
        while True:
            root, child = Window(), Window()
            ints = [ctypes.c_int() for _ in range(4)]
            mask = ctypes.c_uint()
            if not _xlib.XQueryPointer(self.handle, window, ctypes.byref(root), ctypes.byref(child),
                                       *(ctypes.byref(i) for i in ints), ctypes.byref(mask)):
                return found
            if not child.value:
                return found
            found.append(child.value)
            window = child.value

    def sample(self, window, width, height, step=37):
        """Every `step`-th pixel of the window's contents (BGR bytes each), or None if it cannot be read."""
        image = _xlib.XGetImage(self.handle, window, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            line, rows_, cols, bpp = img.bytes_per_line, img.height, img.width, img.bits_per_pixel // 8
            raw = ctypes.string_at(img.data, line * rows_)
        finally:
            _xlib.XDestroyImage(image)  # frees `img` too: only the copies above are used after this
        if bpp != 4:
            raise RuntimeError(f"expected 32 bits a pixel, got {bpp * 8}")
        flat = b"".join(raw[y * line:y * line + cols * bpp] for y in range(rows_))
        return [flat[i:i + 3] for i in range(0, len(flat), bpp * step)]


def send_close_requests(display_name, window, count):
    """Sends the window `count` close requests (WM_DELETE_WINDOW), as a window manager's close button
    or any other program of the session can."""
    display = Display(display_name)
    try:
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = display.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.l[0] = display.atom("WM_DELETE_WINDOW")
        event.xclient.l[1] = 0  # CurrentTime
        for _ in range(count):
            _xlib.XSendEvent(display.handle, window, 0, 0, ctypes.byref(event))
        _xlib.XSync(display.handle, 0)
    finally:
        display.close()


def window_manager_answers(display_name, timeout, interval=0.5):
    """Whether the window manager answers a request for the frame extents of an unmapped window of
    ours (_NET_REQUEST_FRAME_EXTENTS) within `timeout` seconds. It answers from its event loop, so an
    answer shows that it handles what comes to it: a window manager that has just started may hold
    events it read while starting (a window's map request among them) and handle them only when the
    next one comes. The request goes again every `interval` seconds, each one such a next event."""
    display = Display(display_name)
    try:
        handle = display.handle
        probe = _xlib.XCreateSimpleWindow(handle, display.root, 0, 0, 1, 1, 0, 0, 0)
        extents = display.atom("_NET_FRAME_EXTENTS")
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = probe
        event.xclient.message_type = display.atom("_NET_REQUEST_FRAME_EXTENTS")
        event.xclient.format = 32
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            _xlib.XSendEvent(handle, display.root, 0, SUBSTRUCTURE_REDIRECT_MASK | SUBSTRUCTURE_NOTIFY_MASK,
                             ctypes.byref(event))
            _xlib.XSync(handle, 0)
            asked = time.monotonic()
            while time.monotonic() - asked < interval:
                if display._property(probe, extents):
                    return True
                time.sleep(0.02)
        return False
    finally:
        display.close()  # the probe goes with its connection


class DesktopWindow:
    """A window of the desktop type over the whole screen in one colour (r, g, b), as a desktop shell
    has: a compositor such as KWin's paints no root window behind the windows, only such a desktop.
    It lives until close()."""

    def __init__(self, display_name, colour):
        self.display = Display(display_name)
        handle = self.display.handle
        width, height = _xlib.XDisplayWidth(handle, 0), _xlib.XDisplayHeight(handle, 0)
        pixel = (colour[0] << 16) | (colour[1] << 8) | colour[2]
        self.window = _xlib.XCreateSimpleWindow(handle, self.display.root, 0, 0, width, height, 0, pixel, pixel)
        kind = (ctypes.c_long * 1)(self.display.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
        _xlib.XChangeProperty(handle, self.window, self.display.atom("_NET_WM_WINDOW_TYPE"),
                              self.display.atom("ATOM"), 32, 0, kind, 1)
        _xlib.XMapWindow(handle, self.window)
        _xlib.XSync(handle, 0)

    def close(self):
        self.display.close()  # the window goes with its connection


class TitleWatcher:
    """Every change of one property of a window (its caption, _NET_WM_NAME, unless told otherwise) as the
    X server reports it, stamped on arrival with `clock`. Unlike `xprop -spy`, which fetches the value after
    each notice, the last change before the window goes away is not lost: the notice is recorded even when
    its text can no longer be read (then None)."""

    def __init__(self, display_name, window, clock=time.monotonic, property_name="_NET_WM_NAME"):
        self.display = Display(display_name)
        self.window, self.clock = window, clock
        self.atom = self.display.atom(property_name)
        self.changes = []  # (stamp on arrival, the server's own time in ms, text or None)
        self._ended = threading.Event()
        self._gone = False
        _xlib.XSelectInput(self.display.handle, window, PROPERTY_CHANGE_MASK | STRUCTURE_NOTIFY_MASK)
        _xlib.XSync(self.display.handle, 0)  # from here on, no change can be missed
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def _loop(self):
        handle = self.display.handle
        fd = _xlib.XConnectionNumber(handle)
        event = XEvent()
        while not self._ended.is_set():
            if not _xlib.XPending(handle):
                select.select([fd], [], [], 0.05)
                continue
            _xlib.XNextEvent(handle, ctypes.byref(event))
            arrived = self.clock()
            if event.type == PROPERTY_NOTIFY and event.xproperty.atom == self.atom and \
                    event.xproperty.window == self.window:
                text = None if self._gone else self.display.text(self.window, self.atom)
                self.changes.append((arrived, event.xproperty.time, text))
            elif event.type == DESTROY_NOTIFY:
                self._gone = True

    def texts(self, since=0):
        """The captions from change number `since` on, a caption repeated at once counted once."""
        out = []
        for _, _, text in self.changes[since:]:
            if not out or out[-1] != text:
                out.append(text)
        return out

    def close(self):
        if not self._ended.is_set():
            self._ended.set()
            self._thread.join(5)
            self.display.close()


class XTest:
    """Mouse clicks sent straight to the X server, stamped once the server has taken them (XSync)."""

    def __init__(self, display_name, clock=time.monotonic):
        self.clock = clock
        self.x11 = _xlib
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = Display(display_name)

    def click(self, button=1):
        """Presses and releases `button` where the pointer is; returns the stamp of the release, on which
        buttons act."""
        handle = self.display.handle
        self.xtst.XTestFakeButtonEvent(handle, button, 1, 0)
        _xlib.XSync(handle, 0)
        time.sleep(0.05)
        self.xtst.XTestFakeButtonEvent(handle, button, 0, 0)
        _xlib.XSync(handle, 0)
        return self.clock()

    def close(self):
        self.display.close()
