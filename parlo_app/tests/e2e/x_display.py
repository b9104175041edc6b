"""A private X display with a window manager, X event waits and window screenshots."""

import os
import select
import struct
import subprocess
import zlib

from e2e_process import TIMEOUT, Deadline, OutputWatch, run_tool, stop_process


class DisplayProblem(RuntimeError):
    """The X display could not be started."""


class WindowEvents:
    """Follows a window's structure and property events (xev), so that a condition on the
    window is checked again after each event instead of on a timer. `window` is an id or
    "root"."""

    _SYNC_ATOM = "_PARLO_E2E_SYNC"

    def __init__(self, env, window):
        target = ["-root"] if window == "root" else ["-id", str(window)]
        self.watch = OutputWatch(subprocess.Popen(
            ["xev", *target, "-event", "structure", "-event", "property"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        # A property change of our own shows that xev listens, so no later event is missed.
        # Until it does, each try waits a moment for the echo.
        deadline = Deadline()
        attempt = 0
        while True:
            attempt += 1
            run_tool(["xprop", *target, "-f", self._SYNC_ATOM, "8s", "-set", self._SYNC_ATOM,
                      str(attempt)], env)
            try:
                self.watch.wait_for(rf"\({self._SYNC_ATOM}\)", "the X event watcher",
                                    timeout=min(0.25, deadline.remaining()))
                break
            except AssertionError as error:
                if self.watch.process.poll() is not None or deadline.expired():
                    problem = self.watch.process.stderr.read() if self.watch.process.poll() \
                        is not None else b""
                    stop_process(self.watch.process)
                    raise AssertionError(f"{error} {problem.decode(errors='replace')}") from None

    def wait_until(self, condition, what, timeout=TIMEOUT):
        """Returns condition()'s first true value, checked now and after every event."""
        deadline = Deadline(timeout)
        while True:
            value = condition()
            if value:
                return value
            if not self.watch.read_more(deadline):
                value = condition()
                if value:
                    return value
                raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop_process(self.watch.process)


class Display:
    """A private Xvfb display with openbox managing its windows."""

    def __init__(self, work_dir):
        self.work_dir = work_dir
        self.processes = []
        read_fd, write_fd = os.pipe()
        self.xvfb_log = open(os.path.join(work_dir, "xvfb.log"), "wb")
        # -noreset: without it the server resets whenever its last client leaves, and a client
        # connecting meanwhile is turned away.
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_fd,), stdout=self.xvfb_log,
            stderr=subprocess.STDOUT)
        os.close(write_fd)
        self.processes.append(xvfb)
        try:
            try:
                number = self._read_display_number(read_fd)
            finally:
                os.close(read_fd)
            self.name = f":{number}"
            self.env = dict(os.environ, DISPLAY=self.name)
            self.env.pop("XAUTHORITY", None)
            self._start_openbox()
        except BaseException as error:
            self.close()
            logs = ""
            for name in ("xvfb.log", "openbox.log"):
                path = os.path.join(work_dir, name)
                if os.path.exists(path):
                    with open(path, encoding="utf-8", errors="replace") as file:
                        logs += f"\n{name}: {file.read()[-2000:]}"
            raise DisplayProblem(f"the X display did not start: {error}{logs}") from error

    def _read_display_number(self, fd):
        deadline = Deadline()
        text = b""
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], deadline.remaining())
            chunk = os.read(fd, 64) if ready else b""
            if not chunk:
                raise DisplayProblem("Xvfb did not report a display number")
            text += chunk
        return int(text)

    def _start_openbox(self):
        # Its own home, so that no user configuration changes how it manages windows.
        home = os.path.join(self.work_dir, "openbox-home")
        os.makedirs(home)
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.openbox_log = open(os.path.join(self.work_dir, "openbox.log"), "wb")
        # The window manager announces itself on the root window once it runs.
        with WindowEvents(self.env, "root") as events:
            openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                       stdout=self.openbox_log, stderr=subprocess.STDOUT)
            self.processes.append(openbox)
            events.wait_until(lambda: "window id #" in run_tool(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env), "openbox to run")

    def close(self):
        for process in reversed(self.processes):
            stop_process(process)
        self.xvfb_log.close()
        if hasattr(self, "openbox_log"):
            self.openbox_log.close()


def _xwd_pixels(xwd_bytes):
    """Width, height and a reader of one pixel (RGB, or RGBA for a window with alpha) of an X
    window dump of a TrueColor window (24 or 32 bit pixels)."""
    fields = struct.unpack(">25I", xwd_bytes[:100])
    (header_size, _version, _format, depth, width, height, _xoffset, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual_class, red_mask, green_mask,
     blue_mask, _bits_per_rgb, _colormap_entries, ncolors) = fields[:20]
    if bits_per_pixel not in (24, 32):
        raise ValueError(f"unsupported XWD pixel size {bits_per_pixel}")
    data = xwd_bytes[header_size + ncolors * 12:]
    pixel_bytes = bits_per_pixel // 8
    endian = "little" if byte_order == 0 else "big"

    def channel(mask):
        shift = (mask & -mask).bit_length() - 1
        return shift, mask >> shift

    red, green, blue = channel(red_mask), channel(green_mask), channel(blue_mask)
    alpha_mask = ((1 << depth) - 1) & ~(red_mask | green_mask | blue_mask) if depth == 32 else 0
    alpha = channel(alpha_mask) if alpha_mask else None

    def pixel(x, y):
        start = y * bytes_per_line + x * pixel_bytes
        value = int.from_bytes(data[start:start + pixel_bytes], endian)
        rgb = [((value >> shift) & top) * 255 // top for shift, top in (red, green, blue)]
        if alpha:
            a = ((value >> alpha[0]) & alpha[1]) * 255 // alpha[1]
            # Qt paints premultiplied alpha into ARGB windows.
            rgb = [min(255, c * 255 // a) if a else 0 for c in rgb] + [a]
        return tuple(rgb)

    return width, height, alpha is not None, pixel


def xwd_pixel(xwd_bytes, x, y):
    """The colour (RGB, or RGBA) of one pixel of an X window dump."""
    return _xwd_pixels(xwd_bytes)[3](x, y)


def xwd_to_png(xwd_bytes):
    """Converts an X window dump of a TrueColor window (24 or 32 bit pixels) to PNG bytes."""
    width, height, has_alpha, pixel = _xwd_pixels(xwd_bytes)
    rows = []
    for y in range(height):
        out = bytearray(b"\0")  # PNG filter: none
        for x in range(width):
            out += bytes(pixel(x, y))
        rows.append(bytes(out))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    colour_type = 6 if has_alpha else 2
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))
