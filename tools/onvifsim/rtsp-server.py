#!/usr/bin/python3
"""The simulated camera's RTSP server: GStreamer's RTSP server on 127.0.0.1 at a port the kernel picks.

Serves one mount, /stream (or --mount), with H.264 or H.265 from a test pattern (in --slices slices a
picture; --pattern ball, a moving ball, or bars, still 100% colour bars) or from a Matroska file, optionally with audio (PCMA, PCMU, G722 or G726-32 as RFC 3551 packs it),
behind Digest or Basic authentication, over TCP and UDP or (--udp-only) UDP alone. Each client gets a pipeline of its own, so a file plays from its start for everyone.

Knobs, one word per line on standard input, acting on every client's media:
  hold      stop passing media (the sessions stay open)
  release   pass media again
  eos       end the media (RTCP BYE follows)
  drop      close every client connection
  quit      stop the server
The end of standard input stops the server; with --no-knobs standard input is not read and the server runs
until it is signalled (a background job of a script has /dev/null there, which ends at once).
Events go to --event-log as lines: "listening PORT", "request METHOD", "teardown", "knob WORD".

--write-pattern FILE writes one picture of the pattern, --width x --height as raw RGB bytes, to FILE and
ends without serving: the picture a client of the still bars should show.
"""
import argparse
import os
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

AUDIO = {
    "pcma": "audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1 pt=8",
    "pcmu": "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 pt=0",
    "g722": "audio/x-raw,rate=16000,channels=1 ! avenc_g722 ! rtpg722pay name=pay1 pt=9",
    "g726": "audio/x-raw,rate=8000,channels=1 ! avenc_g726 bitrate=32000 ! "
    "rtpg726pay name=pay1 pt=97 force-aal2=false",
}


PATTERNS = {"ball": "ball", "bars": "smpte100"}


def write_pattern(args):
    launch = (f"videotestsrc num-buffers=1 pattern={PATTERNS[args.pattern]} ! "
              f"video/x-raw,format=RGB,width={args.width},height={args.height} ! "
              f'filesink location="{args.write_pattern}"')
    pipeline = Gst.parse_launch(launch)
    pipeline.set_state(Gst.State.PLAYING)
    message = pipeline.get_bus().timed_pop_filtered(
        30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    pipeline.set_state(Gst.State.NULL)
    if not message or message.type != Gst.MessageType.EOS:
        print("rtsp-server: cannot write the pattern", file=sys.stderr)
        return 1
    return 0


def video_launch(args):
    pay = "rtph264pay" if args.codec == "h264" else "rtph265pay"
    if args.file:
        parse = "h264parse" if args.codec == "h264" else "h265parse"
        return (f'filesrc location="{args.file}" ! matroskademux ! {parse} ! '
                f"valve name=hold ! {pay} name=pay0 pt=96")
    raw = (f"videotestsrc is-live=true pattern={PATTERNS[args.pattern]} ! video/x-raw,format=I420,width={args.width},height={args.height},"
           f"framerate={args.fps}/1")
    if args.codec == "h264":
        enc = (f"x264enc tune=zerolatency speed-preset=ultrafast key-int-max={args.fps} bframes=0 "
               f'option-string="slices={args.slices}:sliced-threads=0"')
    else:
        enc = (f"x265enc tune=zerolatency speed-preset=ultrafast key-int-max={args.fps} "
               f'option-string="open-gop=0:bframes=0:slices={args.slices}"')
    return f"{raw} ! {enc} ! valve name=hold ! {pay} name=pay0 pt=96"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: the kernel picks one)")
    p.add_argument("--port-file", help="write the port here (atomically)")
    p.add_argument("--event-log", help="append events here")
    p.add_argument("--mount", default="/stream")
    p.add_argument("--codec", choices=["h264", "h265"], default="h264")
    p.add_argument("--file", help="Matroska file to serve instead of the test pattern")
    p.add_argument("--width", type=int, default=640)
    p.add_argument("--height", type=int, default=360)
    p.add_argument("--fps", type=int, default=25)
    p.add_argument("--slices", type=int, default=1)
    p.add_argument("--pattern", choices=sorted(PATTERNS), default="ball")
    p.add_argument("--write-pattern", help="write one RGB picture of the pattern here and end")
    p.add_argument("--audio", choices=sorted(AUDIO))
    p.add_argument("--auth", choices=["none", "digest", "basic"], default="none")
    p.add_argument("--refuse-audio-setup", action="store_true",
                   help="answer SETUP of the audio stream with 461 Unsupported Transport")
    p.add_argument("--udp-only", action="store_true",
                   help="offer RTP over UDP only: SETUP asking for TCP interleaving is answered 461")
    p.add_argument("--no-knobs", action="store_true",
                   help="do not read knobs from standard input: serve until SIGTERM or SIGINT")
    p.add_argument("--user", default="admin")
    p.add_argument("--password-file", help="first line is the password (else RTSPSIM_PASSWORD)")
    args = p.parse_args()

    Gst.init(None)
    if args.write_pattern:
        return write_pattern(args)
    log = open(args.event_log, "a", buffering=1) if args.event_log else None

    def event(text):
        if log:
            log.write(text + "\n")

    launch = video_launch(args)
    if args.audio:
        launch += f" audiotestsrc is-live=true wave=sine freq=440 ! audioconvert ! audioresample ! {AUDIO[args.audio]}"

    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(f"( {launch} )")
    factory.set_shared(False)
    factory.set_eos_shutdown(False)
    if args.udp_only:
        factory.set_protocols(GstRtsp.RTSPLowerTrans.UDP)
    medias = []

    def on_configure(_factory, media):
        medias.append(media)
        media.connect("unprepared", lambda m: medias.remove(m) if m in medias else None)

    factory.connect("media-configure", on_configure)

    if args.auth != "none":
        password = os.environ.get("RTSPSIM_PASSWORD", "")
        if args.password_file:
            with open(args.password_file) as f:
                password = f.readline().rstrip("\r\n")
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "user")
        if args.auth == "digest":
            auth.add_digest(args.user, password, token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        else:
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, password), token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        server.set_auth(auth)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_permission_for_role("user", "media.factory.access", True)
        permissions.add_permission_for_role("user", "media.factory.construct", True)
        factory.set_permissions(permissions)

    server.get_mount_points().add_factory(args.mount, factory)

    def on_client(_server, client):
        for request_signal, name in (("options-request", "OPTIONS"), ("describe-request", "DESCRIBE"),
                             ("setup-request", "SETUP"), ("play-request", "PLAY"),
                             ("get-parameter-request", "GET_PARAMETER"),
                             ("set-parameter-request", "SET_PARAMETER")):
            client.connect(request_signal, lambda _c, _ctx, n=name: event(f"request {n}"))
        client.connect("teardown-request", lambda _c, _ctx: event("teardown"))
        if args.refuse_audio_setup:
            client.connect("pre-setup-request", refuse_audio)

    def refuse_audio(_client, ctx):
        if ctx.uri.abspath.endswith("stream=1"):
            event("refused SETUP stream=1")
            return GstRtsp.RTSPStatusCode.UNSUPPORTED_TRANSPORT
        return GstRtsp.RTSPStatusCode.OK

    server.connect("client-connected", on_client)
    if server.attach(None) == 0:
        print("rtsp-server: cannot listen", file=sys.stderr)
        return 1
    port = server.get_bound_port()
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(port, flush=True)
    event(f"listening {port}")

    loop = GLib.MainLoop()

    def knob(word):
        event(f"knob {word}")
        if word in ("hold", "release"):
            for media in list(medias):
                valve = media.get_element().get_by_name("hold")
                if valve:
                    valve.set_property("drop", word == "hold")
        elif word == "eos":
            for media in list(medias):
                media.get_element().send_event(Gst.Event.new_eos())
        elif word == "drop":
            server.client_filter(lambda _s, _c: GstRtspServer.RTSPFilterResult.REMOVE)
        elif word == "quit":
            loop.quit()

    def on_stdin(channel, condition):
        if condition & (GLib.IO_HUP | GLib.IO_ERR):
            line = channel.readline()
            if not line:
                loop.quit()
                return False
        else:
            line = channel.readline()
        if not line:
            loop.quit()
            return False
        for word in line.split():
            knob(word)
        return True

    if args.no_knobs:
        for signum in (signal.SIGTERM, signal.SIGINT):
            GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, lambda: loop.quit() or False)
    else:
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_stdin)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
