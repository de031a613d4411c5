#!/usr/bin/env python3
"""The whole app against the tools a Linux user would pick instead, on the same private desktop.

  compare_recorders.py recording [--seconds S] [--rounds N] [--qualities 0,1,2]
                                 [--window-manager both|with|without] [--scaler bilinear]
      The app recording the X11 screen of a private Xvfb (its window open, then sent to the
      background) beside `ffmpeg -f x11grab ... -c:v libx264`, on the same moving picture, at every
      quality level, with a window manager and without one. ffmpeg gets the cheapest chain that
      makes the app's picture: scaled first, converted, turned, letterboxed alike; the same size,
      frame rate, preset, tune, profile, bit rate, key-frame interval and encoder threads, and the
      same microphone as the app into mono AAC (--ffmpeg-silent leaves it out). CPU per
      recorded second, frames kept (ffmpeg's duplicated frames, read from its progress report, are
      not), resident memory; N alternating rounds, medians.
  compare_recorders.py wayland [--seconds S] [--rounds N] [--qualities 0,1,2]
      The same on a private headless Wayland desktop (scripts/wayland-session) with a native client
      moving on it: the app recording through the screen-cast portal and PipeWire beside the
      GStreamer pipeline a user would run on the same portal (bench/portal_recorder.py), with the
      same picture and encoder settings. Needs the release build's tests/support programs.
  compare_recorders.py start [--runs N] [--baseline OTHER_APP]
      The app's start: CPU and wall time until its window first shows something, and headless
      until its script's first line runs; then its CPU while the window stays open and idle.
      With --baseline, an older build is measured in turn with this one.
  compare_recorders.py sound [--seconds S] [--baseline OTHER_APP]
      A recording whose sound comes from a real capture path (the monitor of a sound server's
      null sink): how long its sound and picture are.

Every mode prints the machine's load before and after: the numbers mean little on a busy machine.
Needs Xvfb, ffmpeg/ffprobe, a window manager (twm), a sound server (pulseaudio), xwininfo, and for
the Wayland desktop sway, PipeWire, the portal and GStreamer: `make bench` installs them.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from placement import fit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RELEASE = os.path.join(ROOT, "build", "release")
APP = os.path.join(RELEASE, "vistrel")
ANIMATOR = os.path.join(RELEASE, "bench", "vistrel_bench_engine")  # its --animate mode
TICKS = os.sysconf("SC_CLK_TCK")

# The engine's quality table for the phone's 640 x 1136 capture: frame rate, kbit/s, output size.
QUALITIES = {0: (10, 800, 400, 710), 1: (12, 1200, 540, 958), 2: (16, 1500, 640, 1136)}
DESKTOP = (1920, 1080)  # landscape, recorded turned into the portrait frame, as the app does


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def cpu_seconds(pid):
    """User and system CPU of a process and its finished threads so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def encoder_threads():
    return max(1, min(len(os.sched_getaffinity(0)), 4))


class Display:
    """A private Xvfb, optionally with a window manager."""

    def __init__(self, size, window_manager, scratch):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp", "-br"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.manager = None
        if window_manager:
            rc = os.path.join(scratch, "twmrc")
            with open(rc, "w") as f:
                # No placing by hand; the server's core fonts (the default fontset may be missing).
                f.write('RandomPlacement\nUsePPosition "on"\n')
                for kind in ("Title", "Menu", "Icon", "Resize", "IconManager"):
                    f.write(f'{kind}Font "fixed"\n')
            self.manager = subprocess.Popen(["twm", "-f", rc], env=self.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            if self.manager.poll() is not None:  # it needs the server's core fonts
                raise RuntimeError("the window manager did not start")

    def close(self):
        for p in (self.manager, self.server):
            if p:
                p.terminate()
                p.wait()


class SoundServer:
    """A private PulseAudio with a null sink, whose monitor comes back as an ordinary source (SDL
    lists no monitors among its inputs): the default sound input, delivering by the server's
    clock as a microphone would. With `user` (a Wayland session's), it runs as that account, whose
    programs alone may use it."""

    def __init__(self, scratch, user=None):
        self.runtime = os.path.join(scratch, "pulse")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        command = user.command if user else []
        if user:
            user.own(self.runtime)
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "PULSE_RUNTIME_PATH": self.runtime,
                    "HOME": scratch, "PULSE_SERVER": "unix:" + os.path.join(self.runtime, "native")}
        env = dict(os.environ, **self.env)
        self.process = subprocess.Popen(
            command + ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "-L", "module-null-sink sink_name=bench",
             "-L", "module-remap-source master=bench.monitor source_name=benchmic",
             "-L", "module-native-protocol-unix socket=" + os.path.join(self.runtime, "native"),
             "--log-target=stderr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(os.path.join(self.runtime, "native")):
                break
            time.sleep(0.05)
        subprocess.run(command + ["pactl", "set-default-source", "benchmic"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def close(self):
        self.process.terminate()
        self.process.wait()


def fresh_home(scratch, name, quality=None):
    home = os.path.join(scratch, name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "Library", "Preferences"))
    defaults = {"firstLaunch": True, "kShowGuideUser": False}  # a returning user: no guides
    if quality is not None:
        defaults["videoquality"] = quality
    with open(os.path.join(home, "Library", "Preferences", "defaults.json"), "w") as f:
        json.dump(defaults, f)
    return home


def write_script(scratch, name, lines):
    path = os.path.join(scratch, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def read_line(process, wanted, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        line = process.stdout.readline()
        if not line:
            return False
        if line.strip() == wanted:
            return True
    return False


def window_shown(display_env):
    """Whether the app's own window is mapped (in sight) on the display; a window manager's icon
    for it bears the same name but not the app's class."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=display_env, capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"Vistrel": ("vistrel"' in line:
            window = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", window], env=display_env, capture_output=True, text=True)
            return "IsViewable" in info.stdout
    return False


def probe(path, stream):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-count_packets", "-show_entries",
                          "stream=nb_read_packets,duration", "-of", "json", path], capture_output=True, text=True)
    streams = json.loads(out.stdout or "{}").get("streams", [])
    if not streams:
        return 0, 0.0
    s = streams[0]
    return int(s.get("nb_read_packets", 0)), float(s.get("duration", 0) or 0)


# --- recording ---------------------------------------------------------------------------------

def record_app(app, env, scratch, quality, seconds, shown=None, user=None, lead=2.5, away=None):
    """The app recording from its own record button: CPU per second over `seconds` from `lead`
    seconds after its record button was tapped, frames in the movie of those due, resident memory; with `shown`, whether
    its window was still in sight while it recorded. `away`, where the desktop cannot take the
    window away when the app asks, is a pair of steps that move it out of sight and back, as the
    user would, so that both recorders record the same screen."""
    home = fresh_home(scratch, "home", quality)
    script = write_script(scratch, "record.txt", [
        "leavestart", "tap #landscapeRecordButton", 'say "recording"',
        f"wait {seconds + lead + 1:.1f}", "foreground", "tap #landscapeRecordButton", "stored 120", 'say "done"'])
    if user:
        user.own(home, script)
    p = subprocess.Popen((user.command if user else []) + [app, "--home", home, "--script", script], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if not read_line(p, "recording", 60):
            raise RuntimeError("the app did not start recording")
        if away:
            away[0]()
        time.sleep(lead)  # the movie begins 2 s in; the window has had time to go
        hidden = shown is not None and not shown()
        cpu0 = cpu_seconds(p.pid)
        time.sleep(seconds)
        cpu = cpu_seconds(p.pid) - cpu0
        rss = resident_mb(p.pid)
        if away:
            away[1]()  # back before the script brings the app to the front and stops
        if not read_line(p, "done", 180):
            raise RuntimeError("the app did not store the recording")
        p.wait(timeout=60)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    movies = os.listdir(os.path.join(home, "Documents", "video"))
    frames, duration = probe(os.path.join(home, "Documents", "video", movies[0]), "v:0") if movies else (0, 0.0)
    fps = QUALITIES[quality][0]
    return {"cpu_ms_per_s": 1000 * cpu / seconds, "kept": frames / max(duration * fps, 1e-9), "rss_mb": rss,
            "hidden": hidden}


def ffmpeg_filter(desktop, quality, scaler):
    """The cheapest chain a user would write for the app's picture: scaled first (the fewest pixels
    to convert and turn), converted, turned a quarter counter-clockwise, letterboxed alike."""
    _, _, width, height = QUALITIES[quality]
    f = fit(desktop[0], desktop[1], width, height)
    chain = [f"scale={f['scaled'][0]}:{f['scaled'][1]}:flags={scaler}", "format=yuv420p"]
    if f["rotate"]:
        chain.append("transpose=cclock")
    if f["placed"] != (width, height):
        chain.append(f"pad={width}:{height}:{f['offset'][0]}:{f['offset'][1]}:black")
    return ",".join(chain)


def progress_totals(path):
    """The last values of ffmpeg's -progress report: frames written, duplicated and dropped."""
    values = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            values[key] = value
    return {k: int(values.get(k, 0)) for k in ("frame", "dup_frames", "drop_frames")}


def record_ffmpeg(display, scratch, quality, seconds, scaler, sound=None):
    """ffmpeg recording the same screen and, with `sound`, the same microphone as the app does
    (mono AAC at 44.1 kHz, as the app writes it): the app always records both, so a peer that
    leaves the sound out would be spared a part of the work."""
    fps, kbps, width, height = QUALITIES[quality]
    out = os.path.join(scratch, "ffmpeg.mp4")
    progress = os.path.join(scratch, "ffmpeg.progress")
    for path in (out, progress):
        if os.path.exists(path):
            os.remove(path)
    # The app records no pointer: neither does ffmpeg here. Its constant-rate output fills a frame
    # the grab missed with a copy and throws away a surplus one; both are counted (-progress).
    command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-progress", progress, "-f", "x11grab",
               "-draw_mouse", "0", "-framerate", str(fps), "-video_size", f"{DESKTOP[0]}x{DESKTOP[1]}",
               "-i", display.name + ".0"]
    if sound:
        command += ["-f", "pulse", "-i", "default"]
    command += ["-vf", ffmpeg_filter(DESKTOP, quality, scaler),
               "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "main",
               "-level", "4.1", "-b:v", f"{kbps}k", "-g", str(fps), "-threads", str(encoder_threads()),
               "-t", str(seconds + 3.0)]
    if sound:
        command += ["-c:a", "aac", "-ac", "1", "-ar", "44100"]
    command.append(out)
    env = dict(display.env, **sound.env) if sound else display.env
    p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2.5)
    cpu0 = cpu_seconds(p.pid)
    time.sleep(seconds)
    cpu = cpu_seconds(p.pid) - cpu0
    rss = resident_mb(p.pid)
    p.wait(timeout=60)
    frames, duration = probe(out, "v:0")
    totals = progress_totals(progress)
    # Of the frames due, those that hold a picture of their own: not a copy of the one before.
    return {"cpu_ms_per_s": 1000 * cpu / seconds, "kept": (frames - totals["dup_frames"]) / max(duration * fps, 1e-9),
            "rss_mb": rss, "dup": totals["dup_frames"], "drop": totals["drop_frames"]}


def recording(args, scratch):
    for quality in args.qualities:
        print(f"quality {quality}: ffmpeg -vf {ffmpeg_filter(DESKTOP, quality, args.scaler)}")
    sound = SoundServer(scratch)
    results = {}
    try:
        for round_ in range(args.rounds):
            for manager in args.managers:
                display = Display(DESKTOP, manager, scratch)
                animator = subprocess.Popen([ANIMATOR, "--animate", str(DESKTOP[0]), str(DESKTOP[1]), "1", "32"],
                                            env=display.env)
                time.sleep(0.5)
                try:
                    for quality in args.qualities:
                        # Whose turn is first alternates from round to round.
                        order = ["app", "ffmpeg"] if round_ % 2 == 0 else ["ffmpeg", "app"]
                        for who in order:
                            if who == "app":
                                r = record_app(args.app, dict(display.env, **sound.env), scratch, quality,
                                               args.seconds, lambda: window_shown(display.env))
                            else:
                                r = record_ffmpeg(display, scratch, quality, args.seconds, args.scaler,
                                                  None if args.ffmpeg_silent else sound)
                            results.setdefault((manager, quality, who), []).append(r)
                            print(f"round {round_ + 1} {'with' if manager else 'without'} window manager, "
                                  f"quality {quality}, {who}: {r['cpu_ms_per_s']:.0f} ms/s, "
                                  f"{100 * r['kept']:.1f}% frames, {r['rss_mb']:.0f} MB"
                                  + (", window hidden" if r.get("hidden") else "")
                                  + (f", {r['dup']} duplicated, {r['drop']} dropped" if "dup" in r else ""),
                                  flush=True)
                finally:
                    animator.terminate()
                    animator.wait()
                    display.close()
    finally:
        sound.close()
    summarise(["window manager", "quality"], "ffmpeg",
              [(["yes" if m else "no", str(q)], results[(m, q, "app")], results[(m, q, "ffmpeg")])
               for m in args.managers for q in args.qualities],
              [("ffmpeg duplicated/dropped", lambda f: f"{sum(r['dup'] for r in f)}/{sum(r['drop'] for r in f)}")])


def summarise(labels, peer, rows, extras):
    """The medians, a row a case: `rows` holds each case's label cells, the app's results and the
    peer's; `extras` more columns, as a heading and a function of the peer's results."""
    med = lambda rs, k: statistics.median(r[k] for r in rs)
    headings = labels + ["app ms/s", f"{peer} ms/s", f"app / {peer}", "app frames", f"{peer} frames"] + \
        [h for h, _ in extras] + ["app MB", f"{peer} MB"]
    print("\nmedians (CPU per recorded second; frames kept of those due; resident memory)")
    print(" | ".join(headings))
    for cells, a, f in rows:
        ratio = statistics.median(x["cpu_ms_per_s"] / y["cpu_ms_per_s"] for x, y in zip(a, f))
        values = cells + [f"{med(a, 'cpu_ms_per_s'):.0f}", f"{med(f, 'cpu_ms_per_s'):.0f}", f"{ratio:.2f}",
                          f"{100 * med(a, 'kept'):.1f}%", f"{100 * med(f, 'kept'):.1f}%"] + \
            [column(f) for _, column in extras] + [f"{med(a, 'rss_mb'):.0f}", f"{med(f, 'rss_mb'):.0f}"]
        print(" | ".join(v.rjust(len(h)) for v, h in zip(values, headings)))


# --- Wayland -----------------------------------------------------------------------------------

SESSION = os.path.join(ROOT, "scripts", "wayland-session")
MOVING_CLIENT = os.path.join(RELEASE, "tests", "support", "vistrel-moving-client")
PEER = os.path.join(ROOT, "bench", "portal_recorder.py")


class SessionUser:
    """The unprivileged account a Wayland session runs as: its programs, and the portal's callers,
    must be it."""

    def __init__(self, uid, gid):
        self.uid, self.gid = uid, gid
        self.command = (["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]
                        if os.getuid() == 0 and uid != 0 else [])

    def own(self, *paths):
        for path in paths:
            for d, _, files in os.walk(path) if os.path.isdir(path) else [(os.path.dirname(path), [], [path])]:
                if os.path.isdir(path):
                    os.chown(d, self.uid, self.gid)
                for f in files:
                    os.chown(os.path.join(d, f), self.uid, self.gid)


def wait_readable(fd, timeout):
    import select
    return bool(select.select([fd], [], [], timeout)[0])


class WaylandDesktop:
    """A private headless Wayland desktop (scripts/wayland-session: sway, PipeWire, the screen-cast
    portal) with a native client that fills the screen and moves at every frame the compositor
    draws."""

    def __init__(self, size, scratch):
        self.session = subprocess.Popen([SESSION, "--size", f"{size[0]}x{size[1]}", "--print-env"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        values = {}
        for line in self.session.stdout:
            line = line.strip()
            if line == "ready":
                break
            name, _, value = line.partition("=")
            values[name] = value
        else:
            raise RuntimeError("the Wayland session did not start")
        self.user = SessionUser(int(values.pop("SESSION_UID")), int(values.pop("SESSION_GID")))
        values.pop("SESSION_LOGS", None)
        # The scratch folder is the session user's: its programs keep their files there.
        self.user.own(scratch)
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
        self.env = dict(base, **values)
        ready = os.path.join(scratch, "client-ready")
        os.mkfifo(ready)
        self.user.own(ready)
        fd = os.open(ready, os.O_RDONLY | os.O_NONBLOCK)
        self.client = subprocess.Popen(self.user.command + [MOVING_CLIENT, "--ready", ready], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not wait_readable(fd, 30):
                raise RuntimeError("the moving client did not show")
        finally:
            os.close(fd)

    def sway(self, command, timeout=10):
        """Runs a sway command, again until it takes (a window it names may not be mapped yet)."""
        end = time.monotonic() + timeout
        while subprocess.run(self.user.command + ["swaymsg", command], env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > end:
                raise RuntimeError(f"sway did not take '{command}'")
            time.sleep(0.1)

    def shown(self):
        """Whether a window of the app is in sight on the desktop."""
        tree = subprocess.run(self.user.command + ["swaymsg", "-t", "get_tree", "-r"], env=self.env,
                              capture_output=True, text=True).stdout
        def walk(node):
            if node.get("app_id") == "vistrel" or node.get("name") == "Vistrel":
                if node.get("visible"):
                    return True
            return any(walk(n) for n in node.get("nodes", []) + node.get("floating_nodes", []))
        return walk(json.loads(tree or "{}"))

    def close(self):
        self.client.terminate()
        self.client.wait()
        self.session.stdin.close()  # the session ends when its standard input does
        self.session.wait()


def record_peer(desktop, scratch, quality, seconds):
    """The GStreamer pipeline on the same portal, as a user would run it (bench/portal_recorder.py)."""
    fps, kbps, width, height = QUALITIES[quality]
    out = os.path.join(scratch, "peer.mp4")
    if os.path.exists(out):
        os.remove(out)
    # python3-gi is for the system's Python.
    p = subprocess.Popen(desktop.user.command + [
        "/usr/bin/python3", PEER, out, "--seconds", str(seconds + 3.0), "--fps", str(fps), "--kbps", str(kbps),
        "--size", f"{width}x{height}", "--threads", str(encoder_threads())],
        env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if not read_line(p, "recording", 60):
            raise RuntimeError("the GStreamer pipeline did not start recording")
        time.sleep(2.5)
        cpu0 = cpu_seconds(p.pid)
        time.sleep(seconds)
        cpu = cpu_seconds(p.pid) - cpu0
        rss = resident_mb(p.pid)
        report = json.loads(p.stdout.readline() or "{}")
        p.wait(timeout=60)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    if "error" in report or not report:
        raise RuntimeError("the GStreamer pipeline failed: " + report.get("error", "no report"))
    frames, duration = probe(out, "v:0")
    # Counted as the app's are: frames in the movie of those due. The desktop sends a picture only
    # when it has a new one, and both recorders then show the newest again; how many PipeWire sent
    # (a second), and how many of them videorate copied into an empty slot or threw away as
    # surplus, are given beside.
    return {"cpu_ms_per_s": 1000 * cpu / seconds, "kept": frames / max(duration * fps, 1e-9), "rss_mb": rss,
            "delivered": report["delivered"] / (seconds + 3.0), "dup": report["copied"], "drop": report["dropped"]}


def wayland(args, scratch):
    desktop = None
    results = {}
    try:
        desktop = WaylandDesktop(DESKTOP, scratch)
        sound = SoundServer(scratch, desktop.user)
        try:
            env = dict(desktop.env, PULSE_SERVER=sound.env["PULSE_SERVER"])
            for round_ in range(args.rounds):
                for quality in args.qualities:
                    for who in (["app", "peer"] if round_ % 2 == 0 else ["peer", "app"]):
                        if who == "app":
                            # The portal's handshake comes first: its frames flow a moment later.
                            # sway cannot minimise a window: the app's would stay over the moving
                            # client and be recorded; it goes to the scratchpad, as a user of sway
                            # would put it, and comes back before the stop.
                            away = (lambda: desktop.sway('[app_id="^vistrel$"] move scratchpad'),
                                    lambda: desktop.sway('[app_id="^vistrel$"] scratchpad show'))
                            r = record_app(args.app, env, scratch, quality, args.seconds, desktop.shown, desktop.user,
                                           lead=4.0, away=away if args.window_away else None)
                        else:
                            r = record_peer(desktop, scratch, quality, args.seconds)
                        results.setdefault((quality, who), []).append(r)
                        print(f"round {round_ + 1} Wayland, quality {quality}, {who}: {r['cpu_ms_per_s']:.0f} ms/s, "
                              f"{100 * r['kept']:.1f}% frames, {r['rss_mb']:.0f} MB"
                              + (", window hidden" if r.get("hidden") else "")
                              + (f", PipeWire {r['delivered']:.1f} pictures/s, {r['dup']} copied, {r['drop']} dropped"
                                 if "dup" in r else ""), flush=True)
        finally:
            sound.close()
    finally:
        if desktop:
            desktop.close()
    summarise(["quality"], "GStreamer", [([str(q)], results[(q, "app")], results[(q, "peer")]) for q in args.qualities],
              [("PipeWire pictures/s", lambda g: f"{statistics.median(r['delivered'] for r in g):.1f}"),
               ("GStreamer copied/dropped", lambda g: f"{sum(r['dup'] for r in g)}/{sum(r['drop'] for r in g)}")])


# --- start -------------------------------------------------------------------------------------

class XImageProbe:
    """Reads one pixel of a display's root window through Xlib."""

    def __init__(self, name):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(name.encode())
        self.root = self.x.XDefaultRootWindow(self.display)

    def pixel(self, px, py):
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return 0
        value = self.x.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x.XDestroyImage(image)
        return value


def start_once(app, scratch, display, probe_):
    """CPU and wall seconds to the first drawn window, or headless to the script's first line."""
    home = fresh_home(scratch, "home-start")
    script = write_script(scratch, "start.txt", ['say "ready"'])
    if display:
        env = display.env
        command = [app, "--home", home]
    else:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        command = [app, "--headless", "--home", home, "--script", script]
    begin = time.monotonic()
    p = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if display:
            # The window stands in the middle of the black screen: the first picture drawn there.
            while probe_.pixel(DESKTOP[0] // 2, DESKTOP[1] // 2) == 0:
                if p.poll() is not None or time.monotonic() - begin > 60:
                    raise RuntimeError("no window")
                time.sleep(0.002)
        elif not read_line(p, "ready", 60):
            raise RuntimeError("the script did not run")
        wall = time.monotonic() - begin
        cpu = cpu_seconds(p.pid)
    finally:
        p.kill()
        p.wait()
    return cpu, wall


def idle_cpu(app, scratch, display, seconds=20):
    """The share of a core the app takes with its window open and nothing happening."""
    home = fresh_home(scratch, "home-idle")
    p = subprocess.Popen([app, "--home", home], env=display.env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    try:
        time.sleep(5)  # started and settled
        cpu0 = cpu_seconds(p.pid)
        time.sleep(seconds)
        return (cpu_seconds(p.pid) - cpu0) / seconds
    finally:
        p.kill()
        p.wait()


def start(args, scratch):
    apps = [("this build", args.app)] + ([("baseline", args.baseline)] if args.baseline else [])
    display = Display(DESKTOP, False, scratch)
    probe_ = XImageProbe(display.name)
    results = {}
    try:
        for run in range(args.runs):
            for name, app in (apps if run % 2 == 0 else list(reversed(apps))):
                for windowed in (True, False):
                    results.setdefault((name, windowed), []).append(
                        start_once(app, scratch, display if windowed else None, probe_))
        idle = {name: idle_cpu(app, scratch, display) for name, app in apps}
    finally:
        display.close()
    print(f"medians of {args.runs} starts")
    print("build      | until                  | CPU s | wall s | libraries loaded")
    for name, app in apps:
        libraries = len([l for l in subprocess.run(["ldd", app], capture_output=True, text=True).stdout.splitlines()
                         if "=>" in l or l.strip().startswith("/")])
        for windowed in (True, False):
            rs = results[(name, windowed)]
            print(f"{name:<10} | {'first drawn window' if windowed else 'first script line':<22} | "
                  f"{statistics.median(c for c, _ in rs):5.2f} | {statistics.median(w for _, w in rs):6.2f} | "
                  f"{libraries}")
    for name, _ in apps:
        print(f"{name}: idle with the window open {100 * idle[name]:.2f}% of a core")


# --- sound -------------------------------------------------------------------------------------

def sound_once(app, scratch, display, sound, seconds):
    home = fresh_home(scratch, "home-sound", 2)
    script = write_script(scratch, "sound.txt", [
        "leavestart", "tap #landscapeRecordButton", f"wait {seconds + 2:.1f}", "foreground",
        "tap #landscapeRecordButton", "stored 120", 'say "done"'])
    env = dict(display.env, **sound.env)
    p = subprocess.run([app, "--home", home, "--script", script], env=env, capture_output=True, text=True,
                       timeout=seconds + 180)
    if "done" not in p.stdout:
        raise RuntimeError("the recording was not stored: " + p.stdout[-500:])
    movie = os.path.join(home, "Documents", "video", os.listdir(os.path.join(home, "Documents", "video"))[0])
    _, picture = probe(movie, "v:0")
    _, sound_ = probe(movie, "a:0")
    return picture, sound_


def sound(args, scratch):
    display = Display(DESKTOP, False, scratch)
    server = SoundServer(scratch)
    apps = [("this build", args.app)] + ([("baseline", args.baseline)] if args.baseline else [])
    try:
        for name, app in apps:
            picture, sound_ = sound_once(app, scratch, display, server, args.seconds)
            print(f"{name}: picture {picture:.3f} s, sound {sound_:.3f} s, sound - picture "
                  f"{1000 * (sound_ - picture):+.0f} ms")
    finally:
        server.close()
        display.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["recording", "wayland", "start", "sound"])
    parser.add_argument("--app", default=APP)
    parser.add_argument("--baseline", help="another build of the app, measured in turn with this one")
    parser.add_argument("--seconds", type=float, default=None)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--qualities", type=lambda v: [int(q) for q in v.split(",")], default=list(QUALITIES))
    parser.add_argument("--window-manager", dest="managers", choices=["both", "with", "without"], default="both")
    parser.add_argument("--window-stays", dest="window_away", action="store_false",
                        help="Wayland: leave the app's window where the desktop put it while it records")
    parser.add_argument("--ffmpeg-silent", action="store_true",
                        help="ffmpeg records the screen alone, while the app records the microphone too")
    parser.add_argument("--scaler", default="bilinear",
                        help="ffmpeg's scaler (its -vf scale flags): bilinear, or fast_bilinear as cheap as it goes")
    args = parser.parse_args()
    args.managers = {"both": [False, True], "with": [True], "without": [False]}[args.managers]
    if args.seconds is None:
        args.seconds = 60.0 if args.mode == "sound" else 12.0
    print(f"load before: {load()}", flush=True)
    scratch = tempfile.mkdtemp(prefix="vistrel-compare-")
    try:
        {"recording": recording, "wayland": wayland, "start": start, "sound": sound}[args.mode](args, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"load after: {load()}")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
