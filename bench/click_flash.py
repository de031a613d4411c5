#!/usr/bin/env python3
"""Sound against picture from real capture paths: clicks heard the moment a flash shows.

  click_flash.py [--seconds S] [--app APP]

On a private Xvfb and a private sound server with a null sink, vistrel_clickflash lights a window
the moment the sink plays a click (every 1.0-1.6 s), while the app records the screen and, as its
microphone, the sink's monitor. The stored movie is then decoded: each flash's moment comes from
the grey of the frames that show it (the window shows how long ago its click was played), each
click's from the sound's onset. Prints, for the clicks found in both, the sound's offset from the
picture (positive: the sound comes late): median, spread, the first and the last minute, and how
the end of the sound stands to the end of the picture. Needs what compare_recorders.py needs.
"""

import argparse
import array
import os
import shutil
import statistics
import subprocess
import tempfile

import compare_recorders as cr

FLASHER = os.path.join(cr.RELEASE, "bench", "vistrel_clickflash")
RAMP, LOWEST, HIGHEST = 0.25, 64, 255  # as the flasher draws
RATE = 44100


def record(app, scratch, display, sound, seconds):
    """The app records for `seconds` of stored movie while the flasher runs; the movie's path."""
    home = cr.fresh_home(scratch, "home-clicks", 2)
    script = cr.write_script(scratch, "clicks.txt", [
        "leavestart", "tap #landscapeRecordButton", f"wait {seconds + 2:.1f}", "foreground",
        "tap #landscapeRecordButton", "stored 300", 'say "done"'])
    env = dict(display.env, **sound.env)
    flasher = subprocess.Popen([FLASHER, str(seconds + 60), "bench"], env=env, stdout=subprocess.DEVNULL)
    try:
        p = subprocess.run([app, "--home", home, "--script", script], env=env, capture_output=True, text=True,
                           timeout=seconds + 300)
    finally:
        flasher.terminate()
        flasher.wait()
    if "done" not in p.stdout:
        raise RuntimeError("the recording was not stored: " + p.stdout[-500:])
    folder = os.path.join(home, "Documents", "video")
    return os.path.join(folder, os.listdir(folder)[0])


def stream_start(movie, stream):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "stream=start_time",
                          "-of", "csv=p=0", movie], capture_output=True, text=True, check=True).stdout.split(",")
    return float(out[0]) if out and out[0].strip() not in ("", "N/A") else 0.0


def picture(movie):
    """(time, grey 0-255 at the screen's middle) for every frame, and the picture's end."""
    times = [float(line.split(",")[0]) for line in subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time",
         "-of", "csv=p=0", movie], capture_output=True, text=True, check=True).stdout.split()]
    # The middle eighth of the frame, averaged to one luma sample (video range 16-235).
    luma = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-map", "0:v:0", "-fps_mode", "passthrough",
                           "-vf", "crop=iw/8:ih/8,scale=1:1:flags=area,format=gray", "-f", "rawvideo", "-"],
                          capture_output=True, check=True).stdout
    if len(luma) != len(times):
        raise RuntimeError(f"{len(luma)} decoded frames for {len(times)} frame times")
    frames = [(t, max(0.0, (y - 16) * 255 / 219)) for t, y in zip(times, luma)]
    step = statistics.median(b - a for a, b in zip(times, times[1:]))
    return frames, times[-1] + step


def flashes(frames):
    """When each flash began, from every frame that shows it: a frame at t with grey g was taken
    (g - 64) / 191 of the ramp after the click. The median of a flash's frames."""
    found, current, last = [], [], None
    for t, grey in frames:
        if grey > LOWEST / 2:
            if last is not None and t - last > RAMP:  # a gap: a new flash
                found.append(statistics.median(current))
                current = []
            current.append(t - (min(grey, HIGHEST) - LOWEST) / (HIGHEST - LOWEST) * RAMP)
            last = t
    if current:
        found.append(statistics.median(current))
    return found


def sound(movie):
    """Each click's onset (the first sample above a third of the click's height after 0.3 s of
    quiet), and the sound's end."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-map", "0:a:0", "-ac", "1", "-ar", str(RATE),
                          "-f", "f32le", "-"], capture_output=True, check=True).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    start = stream_start(movie, "a:0")
    onsets, quiet_since = [], -RATE
    for i, x in enumerate(samples):
        if abs(x) > 0.25:
            if i - quiet_since > 0.3 * RATE:
                onsets.append(start + i / RATE)
            quiet_since = i
    return onsets, start + len(samples) / RATE


def offsets(flash_times, click_times, end):
    """(flash time, click - flash) for every flash with a click within half a second, leaving out
    the movie's first and last half second (a flash or a click cut by the edge)."""
    pairs = []
    for f in (f for f in flash_times if 0.5 <= f <= end - 0.5):
        near = min(click_times, key=lambda c: abs(c - f), default=None)
        if near is not None and abs(near - f) < 0.5:
            pairs.append((f, near - f))
    return pairs


def summary(label, values):
    if not values:
        return f"{label}: none"
    ms = sorted(1000 * v for v in values)
    q = lambda p: ms[min(len(ms) - 1, int(p * len(ms)))]
    return (f"{label}: median {statistics.median(ms):+.0f} ms, 10-90% {q(0.1):+.0f} .. {q(0.9):+.0f} ms, "
            f"range {ms[0]:+.0f} .. {ms[-1]:+.0f} ms, {len(ms)} clicks")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", default=cr.APP)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--keep", help="where to keep the recorded movie")
    parser.add_argument("--movie", help="measure this movie instead of recording one")
    args = parser.parse_args()
    print(f"load before: {cr.load()}", flush=True)
    scratch = tempfile.mkdtemp(prefix="vistrel-clicks-")
    display = server = None
    try:
        movie = args.movie
        if not movie:
            display = cr.Display(cr.DESKTOP, False, scratch)
            server = cr.SoundServer(scratch)
            movie = record(args.app, scratch, display, server, args.seconds)
            if args.keep:
                shutil.copyfile(movie, args.keep)
        frames, picture_end = picture(movie)
        flash_times = flashes(frames)
        click_times, sound_end = sound(movie)
        pairs = offsets(flash_times, click_times, picture_end)
        print(f"{len(flash_times)} flashes, {len(click_times)} clicks, {len(pairs)} matched "
              f"over {picture_end:.1f} s of movie")
        print(summary("sound - picture", [o for _, o in pairs]))
        print(summary("first minute", [o for f, o in pairs if f < 60]))
        print(summary("last minute", [o for f, o in pairs if f >= picture_end - 60]))
        print(f"end of sound - end of picture: {1000 * (sound_end - picture_end):+.0f} ms "
              f"(picture {picture_end:.3f} s, sound {sound_end:.3f} s)")
    finally:
        if server:
            server.close()
        if display:
            display.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"load after: {cr.load()}")


if __name__ == "__main__":
    main()
