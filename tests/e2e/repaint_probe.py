#!/usr/bin/env python3
"""How long a window takes to repaint an area that another window uncovered.

    repaint_probe.py X Y WIDTH HEIGHT STOP_FILE

Lays a small magenta window over the screen rectangle (X, Y, WIDTH, HEIGHT),
takes it away, and measures how long until the rectangle's centre is no longer
magenta: the X server keeps what was on screen (no compositing, no window
manager) until the program underneath paints the uncovered area itself. Repeats
every 50 ms until STOP_FILE exists, then prints: probes, the longest wait and
the median wait in milliseconds. A program that does not repaint at all keeps
the probe waiting up to 60 s (that wait is then the figure).

Talks to the X server through libX11 with ctypes, so a probe costs about a
millisecond and needs nothing beyond the X libraries.
"""
import ctypes
import ctypes.util
import os
import statistics
import sys
import time

MAGENTA = 0xFF00FF
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2
CW_BACK_PIXEL = 1 << 1
CW_OVERRIDE_REDIRECT = 1 << 9


class SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


def load_xlib():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateWindow.restype = ctypes.c_ulong
    x.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                                ctypes.POINTER(SetWindowAttributes)]
    for name in ("XMapRaised", "XUnmapWindow"):
        getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetImage.restype = ctypes.c_void_p
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetPixel.restype = ctypes.c_ulong
    x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    return x


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    x0, y0, width, height = (int(v) for v in sys.argv[1:5])
    stop_file = sys.argv[5]
    x = load_xlib()
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("repaint_probe: cannot open the display")
    root = x.XDefaultRootWindow(display)
    attributes = SetWindowAttributes(background_pixel=MAGENTA, override_redirect=1)
    cover = x.XCreateWindow(display, root, x0, y0, width, height, 0, 0, 1, None,
                            CW_BACK_PIXEL | CW_OVERRIDE_REDIRECT, ctypes.byref(attributes))
    cx, cy = x0 + width // 2, y0 + height // 2

    def centre_pixel():
        image = x.XGetImage(display, root, cx, cy, 1, 1, ALL_PLANES, Z_PIXMAP)
        return x.XGetPixel(image, 0, 0) & 0xFFFFFF if image else None

    waits = []
    while not os.path.exists(stop_file):
        x.XMapRaised(display, cover)
        x.XSync(display, 0)
        time.sleep(0.02)
        x.XUnmapWindow(display, cover)
        x.XSync(display, 0)
        uncovered = time.monotonic()
        while centre_pixel() == MAGENTA and time.monotonic() - uncovered < 60:
            time.sleep(0.001)
        waits.append(time.monotonic() - uncovered)
        time.sleep(0.05)
    if not waits:
        sys.exit("repaint_probe: no probe before the stop file appeared")
    print("%d %.1f %.1f" % (len(waits), 1000 * max(waits), 1000 * statistics.median(waits)))


if __name__ == "__main__":
    main()
