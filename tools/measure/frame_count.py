#!/usr/bin/env python3
"""tools/measure/frame_count.py DISPLAY SECONDS: the frames a second shown on one X screen.

Watches every top-level window of DISPLAY's screen with the DAMAGE extension and counts the
moments its contents changed; changes less than 4 ms apart are one frame (a repaint flushed in
several pieces). Prints "FRAMES_PER_SECOND". Only X's own libraries, through ctypes.
"""
import ctypes as C
import select
import sys
import time

display, seconds = sys.argv[1].encode(), float(sys.argv[2])
x11 = C.CDLL("libX11.so.6")
xd = C.CDLL("libXdamage.so.1")
x11.XOpenDisplay.restype = C.c_void_p
x11.XOpenDisplay.argtypes = [C.c_char_p]
x11.XDefaultRootWindow.restype = C.c_ulong
x11.XDefaultRootWindow.argtypes = [C.c_void_p]
x11.XQueryTree.argtypes = [C.c_void_p, C.c_ulong, C.POINTER(C.c_ulong), C.POINTER(C.c_ulong),
                           C.POINTER(C.POINTER(C.c_ulong)), C.POINTER(C.c_uint)]
x11.XConnectionNumber.argtypes = [C.c_void_p]
x11.XPending.argtypes = [C.c_void_p]
x11.XNextEvent.argtypes = [C.c_void_p, C.c_void_p]
x11.XFlush.argtypes = [C.c_void_p]
xd.XDamageQueryExtension.argtypes = [C.c_void_p, C.POINTER(C.c_int), C.POINTER(C.c_int)]
xd.XDamageCreate.restype = C.c_ulong
xd.XDamageCreate.argtypes = [C.c_void_p, C.c_ulong, C.c_int]
xd.XDamageSubtract.argtypes = [C.c_void_p, C.c_ulong, C.c_ulong, C.c_ulong]

dpy = x11.XOpenDisplay(display)
if not dpy:
    sys.exit(f"cannot open {display.decode()}")
base, err = C.c_int(), C.c_int()
if not xd.XDamageQueryExtension(dpy, C.byref(base), C.byref(err)):
    sys.exit("no DAMAGE extension")
root, parent = C.c_ulong(), C.c_ulong()
children, n = C.POINTER(C.c_ulong)(), C.c_uint()
x11.XQueryTree(dpy, x11.XDefaultRootWindow(dpy), C.byref(root), C.byref(parent), C.byref(children), C.byref(n))
REPORT_NON_EMPTY = 3
for i in range(n.value):
    xd.XDamageCreate(dpy, children[i], REPORT_NON_EMPTY)
x11.XFlush(dpy)

event = (C.c_char * 192)()
last = {}
frames = 0
fd = x11.XConnectionNumber(dpy)
end = time.monotonic() + seconds
while (left := end - time.monotonic()) > 0:
    if not x11.XPending(dpy):
        select.select([fd], [], [], left)
        continue
    x11.XNextEvent(dpy, event)
    if C.c_int.from_buffer(event, 0).value != base.value:  # XDamageNotify
        continue
    drawable = C.c_ulong.from_buffer(event, 32).value
    damage = C.c_ulong.from_buffer(event, 40).value
    xd.XDamageSubtract(dpy, damage, 0, 0)
    now = time.monotonic()
    if now - last.get(drawable, 0) > 0.004:
        frames += 1
    last[drawable] = now
print(f"{frames / seconds:.1f}")
