"""A few Xlib calls through ctypes, fast enough to time a window's start-up to the millisecond
(a new xdotool or xwd process per poll costs 10 to 40 ms here)."""

import ctypes
import ctypes.util
import select
import threading
import time

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFFFFFFFFFF)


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


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)  # a window may vanish between two calls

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

PROPERTY_CHANGE_MASK = 1 << 22
STRUCTURE_NOTIFY_MASK = 1 << 17
PROPERTY_NOTIFY = 28
DESTROY_NOTIFY = 17


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("atom", Atom), ("time", ctypes.c_ulong),
                ("state", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xproperty", XPropertyEvent), ("pad", ctypes.c_long * 24)]


class Display:
    def __init__(self, name):
        self.handle = _xlib.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {name}")
        _xlib.XSetErrorHandler(_ignore_errors)
        self.root = _xlib.XDefaultRootWindow(self.handle)
        self.client_list = _xlib.XInternAtom(self.handle, b"_NET_CLIENT_LIST", 0)
        self.wm_pid = _xlib.XInternAtom(self.handle, b"_NET_WM_PID", 0)

    def close(self):
        _xlib.XCloseDisplay(self.handle)

    def _cardinals(self, window, atom):
        kind, fmt, count, after = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = _xlib.XGetWindowProperty(self.handle, window, atom, 0, 4096, 0, 0, ctypes.byref(kind),
                                          ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                          ctypes.byref(data))
        if status != 0 or not data.value:
            return []
        values = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value]) if fmt.value == 32 else []
        _xlib.XFree(data)
        return values

    def managed_window_of(self, pid):
        """A client window of this process that the window manager manages and that is viewable."""
        for window in self._cardinals(self.root, self.client_list):
            if self._cardinals(window, self.wm_pid)[:1] == [pid]:
                attrs = XWindowAttributes()
                if _xlib.XGetWindowAttributes(self.handle, window, ctypes.byref(attrs)) and \
                        attrs.map_state == IS_VIEWABLE:
                    return window, attrs.width, attrs.height
        return None

    def sample(self, window, width, height, step=37):
        """Every `step`-th pixel of the window's contents (4 bytes each), or None if it cannot be read."""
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
        rows = [raw[y * line:y * line + cols * bpp] for y in range(rows_)]
        flat = b"".join(rows)
        return [flat[i:i + 3] for i in range(0, len(flat), bpp * step)]


class PropertySpy:
    """Timestamps every change of one property of a window as the X server reports it. Unlike
    `xprop -spy`, which fetches the value after each notice and so loses a last change made just before
    the window goes away, this records the notice itself (the value when it can still be read)."""

    def __init__(self, display_name, window, atom_name):
        self.display = Display(display_name)
        self.window = window
        self.atom = _xlib.XInternAtom(self.display.handle, atom_name.encode(), 0)
        self.utf8 = _xlib.XInternAtom(self.display.handle, b"UTF8_STRING", 0)
        self.events = []  # (time.monotonic() on arrival, server time in ms, value or None)
        self.ended = threading.Event()
        self.gone = False
        _xlib.XSelectInput(self.display.handle, window, PROPERTY_CHANGE_MASK | STRUCTURE_NOTIFY_MASK)
        _xlib.XSync(self.display.handle, 0)
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def _value(self):
        kind, fmt, count, after = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = _xlib.XGetWindowProperty(self.display.handle, self.window, self.atom, 0, 1024, 0, self.utf8,
                                          ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                          ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        text = ctypes.string_at(data, count.value).decode("utf-8", "replace")
        _xlib.XFree(data)
        return text

    def _loop(self):
        fd = _xlib.XConnectionNumber(self.display.handle)
        event = XEvent()
        while not self.ended.is_set():
            if not _xlib.XPending(self.display.handle):
                select.select([fd], [], [], 0.1)
                continue
            _xlib.XNextEvent(self.display.handle, ctypes.byref(event))
            arrived = time.monotonic()
            if event.type == PROPERTY_NOTIFY and event.xproperty.atom == self.atom and \
                    event.xproperty.window == self.window:
                value = None if self.gone else self._value()
                self.events.append((arrived, event.xproperty.time, value))
            elif event.type == DESTROY_NOTIFY:
                self.gone = True

    def stop(self):
        self.ended.set()
        self.thread.join(5)
        self.display.close()
