#!/usr/bin/env python3
"""The recorder a user of a Wayland desktop would write: the screen-cast portal's handshake over
D-Bus, then a GStreamer pipeline on the PipeWire stream it opens, into H.264 in MP4.

  portal_recorder.py OUT.mp4 --seconds S --fps F --kbps K --size WxH [--threads N]

It asks the portal (org.freedesktop.portal.ScreenCast on the session bus) for a monitor with
the pointer drawn in, then runs

  pipewiresrc fd=… path=… ! videorate ! video/x-raw,framerate=F/1 ! videoscale ! videoconvert
    ! videoflip ! videobox ! x264enc ! mp4mux ! filesink

with the app's fit (scaled first, turned a quarter counter-clockwise into a portrait frame,
letterboxed in black) and its encoder settings: size, rate, veryfast, zerolatency, Main 4.1,
average bit rate with no buffer constraint, a key frame every second, the same encoder threads.
It says "recording" at its first frame, records for S seconds from then, ends the stream, and
prints one line of JSON:
the frames PipeWire delivered, the frames the encoder got, those videorate copied and dropped to
keep the rate, and when the first frame came.
"""

import argparse
import json
import os
import sys
import time

import gi

from placement import fit

gi.require_version("Gst", "1.0")
from gi.repository import Gio, GLib, Gst  # noqa: E402

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SCREENCAST = "org.freedesktop.portal.ScreenCast"
STEP_SECONDS = 10  # a portal that does not answer a step in this time never will


class Portal:
    """The ScreenCast conversation: each request's answer comes as a Response signal on a request
    object whose path is known before the call, so the subscription is made first."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.sender = self.bus.get_unique_name()[1:].replace(".", "_")
        self.counter = 0

    def _token(self):
        self.counter += 1
        return f"bench{os.getpid()}_{self.counter}"

    def request(self, method, args_before, options):
        token = self._token()
        path = f"{PORTAL_PATH}/request/{self.sender}/{token}"
        loop = GLib.MainLoop()
        answer = {}

        def on_response(_bus, _sender, _path, _iface, _signal, params):
            answer["code"], answer["results"] = params.unpack()
            loop.quit()

        sub = self.bus.signal_subscribe(PORTAL, "org.freedesktop.portal.Request", "Response", path, None,
                                        Gio.DBusSignalFlags.NO_MATCH_RULE, on_response)
        options = dict(options, handle_token=GLib.Variant("s", token))
        signature = "(" + "".join(v.get_type_string() for v in args_before) + "a{sv})"
        self.bus.call_sync(PORTAL, PORTAL_PATH, SCREENCAST, method,
                           GLib.Variant(signature, tuple(v.unpack() for v in args_before) + (options,)),
                           None, Gio.DBusCallFlags.NONE, STEP_SECONDS * 1000, None)
        GLib.timeout_add_seconds(STEP_SECONDS, loop.quit)
        loop.run()
        self.bus.signal_unsubscribe(sub)
        if "code" not in answer:
            raise RuntimeError(f"the portal did not answer {method}")
        if answer["code"] != 0:
            raise RuntimeError(f"the portal answered {method} with {answer['code']}")
        return answer["results"]

    def open_stream(self):
        """A monitor's stream: its PipeWire node, its size, and a descriptor of the PipeWire remote."""
        session = self.request("CreateSession", [], {"session_handle_token": GLib.Variant("s", self._token())})
        handle = session["session_handle"]
        self.request("SelectSources", [GLib.Variant("o", handle)],
                     {"types": GLib.Variant("u", 1), "cursor_mode": GLib.Variant("u", 2),
                      "multiple": GLib.Variant("b", False)})
        started = self.request("Start", [GLib.Variant("o", handle), GLib.Variant("s", "")], {})
        node, properties = started["streams"][0]
        reply, fds = self.bus.call_with_unix_fd_list_sync(
            PORTAL, PORTAL_PATH, SCREENCAST, "OpenPipeWireRemote", GLib.Variant("(oa{sv})", (handle, {})),
            GLib.VariantType("(h)"), Gio.DBusCallFlags.NONE, STEP_SECONDS * 1000, None, None)
        fd = fds.get(reply.unpack()[0])
        return node, properties.get("size"), fd


def pipeline_text(fd, node, desktop, args):
    width, height = args.size
    f = fit(desktop[0], desktop[1], width, height)
    sw, sh = f["scaled"]
    parts = [f"pipewiresrc fd={fd} path={node} do-timestamp=true name=source",
             f"videorate name=rate ! video/x-raw,framerate={args.fps}/1",
             f"videoscale method=bilinear ! video/x-raw,width={sw},height={sh}",
             "videoconvert ! video/x-raw,format=I420"]
    if f["rotate"]:
        parts.append("videoflip video-direction=90l")
    pw, ph = f["placed"]
    if (pw, ph) != (width, height):
        x, y = f["offset"]
        parts.append(f"videobox fill=black left={-x} top={-y} right={-(width - pw - x)} bottom={-(height - ph - y)}")
    # The app's rate control is an average bit rate with no buffer constraint: x264enc's bit rate
    # with its buffer set to nothing.
    parts.append(f"x264enc name=encoder speed-preset=veryfast tune=zerolatency bitrate={args.kbps} "
                 f"vbv-buf-capacity=0 key-int-max={args.fps} threads={args.threads} option-string=level=4.1")
    parts.append("video/x-h264,profile=main ! mp4mux ! filesink location=" + args.out)
    return " ! ".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--fps", type=int, required=True)
    parser.add_argument("--kbps", type=int, required=True)
    parser.add_argument("--size", type=lambda v: tuple(int(n) for n in v.split("x")), required=True)
    parser.add_argument("--threads", type=int, default=max(1, min(len(os.sched_getaffinity(0)), 4)))
    args = parser.parse_args()

    Gst.init(None)
    # The portal's session lives as long as this connection to the bus: it is kept to the end.
    portal = Portal()
    node, size, fd = portal.open_stream()
    if not size:
        raise RuntimeError("the portal named no size for the stream")
    text = pipeline_text(fd, node, size, args)
    print(text, file=sys.stderr, flush=True)
    pipeline = Gst.parse_launch(text)

    counts = {"delivered": 0, "encoded": 0}
    first = {}
    loop = GLib.MainLoop()
    failure = {}

    def finish():
        pipeline.send_event(Gst.Event.new_eos())
        return False

    def no_frames():
        # No frame in a few seconds is a failure, not an empty movie.
        if "at" not in first:
            failure["error"] = "no frames"
            loop.quit()
        return False

    def count(key):
        def probe(_pad, _info):
            counts[key] += 1
            if key == "delivered" and "at" not in first:
                first["at"] = time.monotonic()
                print("recording", flush=True)
                # The recording lasts S seconds from its first frame, as the app's does.
                GLib.timeout_add(int(args.seconds * 1000), finish)
            return Gst.PadProbeReturn.OK
        return probe

    pipeline.get_by_name("source").get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, count("delivered"))
    pipeline.get_by_name("encoder").get_static_pad("sink").add_probe(Gst.PadProbeType.BUFFER, count("encoded"))
    def on_message(_bus, message):
        if message.type == Gst.MessageType.EOS:
            loop.quit()
        elif message.type == Gst.MessageType.ERROR:
            failure["error"] = message.parse_error()[0].message
            loop.quit()

    bus = pipeline.get_bus()
    bus.add_signal_watch()
    bus.connect("message", on_message)
    started = time.monotonic()
    pipeline.set_state(Gst.State.PLAYING)
    GLib.timeout_add_seconds(10, no_frames)
    loop.run()
    # Read before the pipeline stops: stopping clears them.
    rate = pipeline.get_by_name("rate")
    result = dict(counts, rate_in=rate.get_property("in"), rate_out=rate.get_property("out"),
                  copied=rate.get_property("duplicate"), dropped=rate.get_property("drop"),
                  first_frame_s=first.get("at", started) - started, desktop=list(size))
    pipeline.set_state(Gst.State.NULL)
    if failure:
        result["error"] = failure["error"]
    print(json.dumps(result), flush=True)
    del portal
    return 1 if failure else 0


if __name__ == "__main__":
    sys.exit(main())
