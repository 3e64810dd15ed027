#!/usr/bin/python3
"""Desktop thumbnailers make thumbnails of FLI and FLC files through the installed
karvelo.thumbnailer, found as a desktop finds it: through XDG_DATA_DIRS.

    thumbnailers.py tumbler PREFIX   Xfce's tumbler daemon, asked over a private session bus
    thumbnailers.py gnome PREFIX     GNOME's thumbnail factory, through its introspection

PREFIX is where karvelo was installed (PREFIX/bin/flitool, PREFIX/share/thumbnailers).
Each makes the thumbnail of an FLI file and of an FLC file, and checks it against the
first frame as `flitool frames` gives it (the FLC through `flitool convert`): a board of
blocks in colours that all differ, behind which a second frame of one colour shows that
only the first is taken. Exits 0 when both are right, 1 when not, 77 (with the reason as
the last line) when the desktop's part is not installed.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
COLUMNS, ROWS = 8, 8
BLOCK_W, BLOCK_H = 320 // COLUMNS, 200 // ROWS


def skip(reason):
    print(reason)
    sys.exit(SKIP)


# ---- the files

def vga_value(index, k):
    """A 6-bit value per colour and channel, different for every colour of the board."""
    return [(index * 5) % 64, (index * 11 + 7) % 64, 63 - index % 64][k]


def board_pixels():
    return bytes(8 * (y // BLOCK_H) + x // BLOCK_W + 1 for y in range(200) for x in range(320))


def chunk(kind, data):
    if len(data) % 2:
        data += b"\0"
    return struct.pack("<IH", 6 + len(data), kind) + data


def frame(chunks):
    body = b"".join(chunks)
    return struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body


def animation(flc):
    """Two frames and the ring frame: the board, then one colour, then the board again.
    An FLI has 6-bit colours (chunk 11) and a speed in 1/70 s; an FLC 8-bit colours (chunk 4),
    milliseconds and the offsets of its first two frames."""
    if flc:
        colours = bytes((v << 2) | (v >> 4) for i in range(256) for v in
                        (vga_value(i, 0), vga_value(i, 1), vga_value(i, 2)))
        colour_chunk = chunk(4, struct.pack("<HBB", 1, 0, 0) + colours)
    else:
        colours = bytes(vga_value(i, k) for i in range(256) for k in range(3))
        colour_chunk = chunk(11, struct.pack("<HBB", 1, 0, 0) + colours)
    board = board_pixels()
    frames = [frame([colour_chunk, chunk(16, board)]), frame([chunk(16, bytes([200]) * 64000)]),
              frame([chunk(16, board)])]
    body = b"".join(frames)
    header = bytearray(128)
    struct.pack_into("<IHHHHHH", header, 0, 128 + len(body), 0xAF12 if flc else 0xAF11, 2,
                     320, 200, 8, 3)
    if flc:
        struct.pack_into("<I", header, 16, 70)
        struct.pack_into("<II", header, 80, 128, 128 + len(frames[0]))
    else:
        struct.pack_into("<H", header, 16, 5)
    return bytes(header) + body


# ---- pictures

def load_rgb(path):
    """(width, height, rows of RGB bytes) of a picture file, through GdkPixbuf."""
    from gi.repository import GdkPixbuf
    return pixbuf_rgb(GdkPixbuf.Pixbuf.new_from_file(path))


def pixbuf_rgb(pixbuf):
    data = pixbuf.get_pixels()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    w, h = pixbuf.get_width(), pixbuf.get_height()
    rows = [bytes(b for x in range(w) for b in data[y * stride + x * channels:
                                                    y * stride + x * channels + 3])
            for y in range(h)]
    return w, h, rows


def compare(name, got, expected):
    """The thumbnail shows the whole 320x200 screen at 4:3 (a thumbnailer that is not ours
    would keep 16:10), each block in its frame-1 colour: checked at each block's middle."""
    w, h, rows = got
    _, _, frame_rows = expected
    faults = []
    if abs(w * 3 - h * 4) > 4:
        faults.append(f"{w}x{h} is not 4:3")
    else:
        for j in range(ROWS):
            for i in range(COLUMNS):
                sx, sy = i * BLOCK_W + BLOCK_W // 2, j * BLOCK_H + BLOCK_H // 2
                tx, ty = sx * w // 320, sy * h // 200
                want = frame_rows[sy][3 * sx:3 * sx + 3]
                have = rows[ty][3 * tx:3 * tx + 3]
                if any(abs(a - b) > 2 for a, b in zip(want, have)):
                    faults.append(f"block ({i}, {j}) at ({tx}, {ty}): {tuple(have)}, "
                                  f"frame 1 has {tuple(want)}")
    if faults:
        print(f"{name}: " + "; ".join(faults[:4]) + (" ..." if len(faults) > 4 else ""))
        return False
    print(f"{name}: {w}x{h}, every block as in frame 1")
    return True


# ---- the thumbnailers

def desktop_environment(prefix, scratch):
    env = dict(os.environ)
    for var in ("DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR"):
        env.pop(var, None)
    data_dirs = [os.path.join(prefix, "share"), "/usr/local/share", "/usr/share"]
    env.update(HOME=os.path.join(scratch, "home"),
               XDG_CACHE_HOME=os.path.join(scratch, "cache"),
               XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_DATA_HOME=os.path.join(scratch, "data"),
               XDG_DATA_DIRS=":".join(dict.fromkeys(data_dirs)),
               PATH=os.path.join(prefix, "bin") + ":" + env.get("PATH", "/usr/bin:/bin"))
    for d in ("home", "cache", "config", "data"):
        os.makedirs(os.path.join(scratch, d), exist_ok=True)
    return env


def run_tumbler(files, env):
    """{uri: picture or None}: tumbler's normal-size thumbnail of each file, asked for as a
    file manager asks, in a session bus of our own that starts tumblerd as it needs it."""
    try:
        import gi
        gi.require_version("Gio", "2.0")
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import Gio, GLib
    except (ImportError, ValueError) as e:
        skip(f"python3-gi with Gio and GdkPixbuf is not installed ({e})")
    if not shutil.which("dbus-daemon"):
        skip("dbus-daemon is not installed")
    if not os.path.exists("/usr/share/dbus-1/services/org.xfce.Tumbler.Thumbnailer1.service"):
        skip("tumbler is not installed")

    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, env=env, text=True)
    tumbler_pid = None
    try:
        address = daemon.stdout.readline().strip()
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        done, ready, errors = set(), set(), []

        def on_signal(_bus, _sender, _path, _iface, signal, params):
            values = params.unpack()
            if signal == "Ready":
                ready.update(values[1])
            elif signal == "Error":
                errors.append(f"{', '.join(values[1])}: {values[3]}")
            elif signal == "Finished":
                done.add(values[0])

        bus.signal_subscribe(None, "org.freedesktop.thumbnails.Thumbnailer1", None,
                             "/org/freedesktop/thumbnails/Thumbnailer1", None,
                             Gio.DBusSignalFlags.NONE, on_signal)
        uris = [GLib.filename_to_uri(path, None) for path in files]
        handle = bus.call_sync(
            "org.freedesktop.thumbnails.Thumbnailer1", "/org/freedesktop/thumbnails/Thumbnailer1",
            "org.freedesktop.thumbnails.Thumbnailer1", "Queue",
            GLib.Variant("(asasssu)", (uris, ["video/x-flic"] * len(uris), "normal",
                                       "default", 0)),
            GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 60000, None).unpack()[0]
        tumbler_pid = bus.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID",
            GLib.Variant("(s)", ("org.freedesktop.thumbnails.Thumbnailer1",)),
            GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        context = GLib.MainContext.default()
        end = time.monotonic() + 60
        while handle not in done and time.monotonic() < end:
            context.iteration(False) or time.sleep(0.01)
        for e in errors:
            print(f"tumbler: {e}")
        if handle not in done:
            print("tumbler did not finish in 60 s")
        cache = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", "normal")
        pictures = {}
        for uri in uris:
            path = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
            pictures[uri] = load_rgb(path) if uri in ready and os.path.exists(path) else None
        bus.close_sync(None)
        return pictures
    finally:
        if tumbler_pid:
            try:
                os.kill(tumbler_pid, 15)
            except ProcessLookupError:
                pass
        daemon.terminate()
        daemon.wait()


def run_gnome(files, env):
    """{uri: picture or None}: GNOME's factory's normal-size thumbnail of each file."""
    os.environ.clear()
    os.environ.update(env)
    try:
        import gi
        gi.require_version("GnomeDesktop", "3.0")
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GLib, GnomeDesktop
    except (ImportError, ValueError) as e:
        skip(f"python3-gi and gir1.2-gnomedesktop-3.0 are not installed ({e})")
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    pictures = {}
    for path in files:
        uri = GLib.filename_to_uri(path, None)
        try:
            pixbuf = factory.generate_thumbnail(uri, "video/x-flic", None)
        except GLib.Error as e:
            print(f"GNOME's factory: {path}: {e.message}")
            pixbuf = None
        pictures[uri] = pixbuf_rgb(pixbuf) if pixbuf else None
    return pictures


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("tumbler", "gnome"):
        print(__doc__.strip().split("\n\n")[1])
        return 2
    which, prefix = sys.argv[1], os.path.abspath(sys.argv[2])
    flitool = os.path.join(prefix, "bin", "flitool")
    if not os.path.exists(os.path.join(prefix, "share", "thumbnailers", "karvelo.thumbnailer")):
        print(f"no karvelo.thumbnailer under {prefix}/share/thumbnailers")
        return 1
    # The factory's sandbox runs the thumbnailer with the files under /tmp.
    with tempfile.TemporaryDirectory(prefix="karvelo-thumbnailers-") as scratch:
        files, expected = [], {}
        for name, flc in (("board.fli", False), ("board.flc", True)):
            path = os.path.join(scratch, name)
            with open(path, "wb") as f:
                f.write(animation(flc))
            fli = path
            if flc:
                fli = os.path.join(scratch, "converted.fli")
                subprocess.run([flitool, "convert", path, fli], check=True)
            frames = os.path.join(scratch, name + "-frames")
            subprocess.run([flitool, "frames", fli, frames], check=True)
            files.append(path)
            expected[path] = os.path.join(frames, "frame_0001.png")
        env = desktop_environment(prefix, scratch)
        pictures = run_tumbler(files, env) if which == "tumbler" else run_gnome(files, env)
        ok = True
        for path in files:
            from gi.repository import GLib
            got = pictures[GLib.filename_to_uri(path, None)]
            name = f"{which}: {os.path.basename(path)}"
            if got is None:
                print(f"{name}: no thumbnail")
                ok = False
            else:
                ok = compare(name, got, load_rgb(expected[path])) and ok
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
