#!/usr/bin/env python3
"""The installed program's H.264 encode, as players and recorders receive it.

Installs the build, sets a web login, gives RTSP a free port and starts
`lookhaven --headless` on 127.0.0.1 with the test pattern at 640 x 480 and
the frame rate of the settings, as a user starts it. Then ffprobe and ffmpeg
read rtsp://.../live while curl reads /stream.mjpg at the same size for the
same time: the stream declares the capture's rate, key frames come every
KeyFrameInterval seconds, the bytes hold H264Bitrate and stay a small share
of the MJPEG stream's for the same frames. The same again after the program
is stopped, the frame rate changed in its settings and the program started
again.

Usage: live_encode_e2e.py BUILD_DIR
       live_encode_e2e.py BUILD_DIR --figures SECONDS   (prints the figures)
"""
import csv
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import headless_e2e
from headless_e2e import PASSWORD, START_TIMEOUT, USER, free_port, install, set_login_and_rtsp_port

WIDTH, HEIGHT = 640, 480
BITRATE_KBPS = 400  # the installed LIVE section's defaults
KEY_FRAME_INTERVAL = 2
READ_SECONDS = 10


def settings_for(frame_rate):
    return ('<?xml version="1.0" encoding="windows-1252" ?><LOOKHAVENConfigSettings>'
            '<VIDEO><DEVICE>Test pattern</DEVICE>'
            '<SIZE><WIDHT>%d</WIDHT><HEIGTH>%d</HEIGTH></SIZE><FPS>%d</FPS>'
            '<OVERLAYTEXT><TEXT>e2e</TEXT><TIMEDATA>127</TIMEDATA></OVERLAYTEXT></VIDEO>'
            '</LOOKHAVENConfigSettings>' % (WIDTH, HEIGHT, frame_rate))


class Installed:
    """One install folder with a login and RTSP on a free port; started and
    stopped as a user does."""

    def __init__(self, build_dir, frame_rate):
        self.folder, self.env = install(build_dir, settings_for(frame_rate), "lh-live-")
        self.program = os.path.join(self.folder, "lookhaven")
        self.rtsp_port = set_login_and_rtsp_port(self.folder, self.env)
        self.port = free_port()
        self.server = None

    def start(self):
        self.server = subprocess.Popen(
            [self.program, "--headless", "--address", "127.0.0.1", "--port", str(self.port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        announced = self.server.stdout.readline()
        if "serves http://127.0.0.1:%d/" % self.port not in announced:
            self.server.kill()
            raise AssertionError("lookhaven did not start: %r %r"
                                 % (announced, self.server.communicate(timeout=30)))

    def stop(self):
        """SIGTERM, as a user stops it; it writes its settings as it closes."""
        self.server.send_signal(signal.SIGTERM)
        code = self.server.wait(timeout=30)
        self.server.communicate(timeout=30)
        if code != 0:
            raise AssertionError("lookhaven ended with %d" % code)

    def set_frame_rate(self, frame_rate):
        path = os.path.join(self.folder, "lookhaven.CONFIG.XML")
        with open(path, encoding="cp1252") as file:
            text = file.read()
        changed = re.sub(r"<FPS>[^<]*</FPS>", "<FPS>%d</FPS>" % frame_rate, text)
        if changed == text:
            raise AssertionError("no FPS in the saved settings: " + text)
        with open(path, "w", encoding="cp1252") as file:
            file.write(changed)

    def remove(self):
        if self.server and self.server.poll() is None:
            self.server.kill()
            self.server.communicate(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)

    def rtsp_url(self):
        return "rtsp://%s:%s@127.0.0.1:%d/live" % (USER, PASSWORD, self.rtsp_port)

    def mjpeg_url(self):
        return "http://127.0.0.1:%d/stream.mjpg?w=%d&h=%d" % (self.port, WIDTH, HEIGHT)


def declared_rate(installed):
    """ffprobe's r_frame_rate of the stream as a player first opens it."""
    deadline = time.time() + START_TIMEOUT
    while True:  # the first frames may still be on their way
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
             "-show_entries", "stream=r_frame_rate", "-of", "default=nw=1:nk=1",
             installed.rtsp_url()],
            capture_output=True, text=True, timeout=START_TIMEOUT)
        if probe.returncode == 0 or time.time() > deadline:
            break
        time.sleep(0.5)
    if probe.returncode != 0:
        raise AssertionError("ffprobe: " + probe.stderr)
    return probe.stdout.strip()


def read_both(installed, seconds, folder):
    """ffmpeg copies the RTSP stream into a file while curl reads the MJPEG
    stream, for the same seconds. Returns the H.264 packets (time, size,
    key) and the MJPEG parts' sizes."""
    recording = os.path.join(folder, "live.mkv")
    mjpeg = os.path.join(folder, "stream.mjpg")
    reader = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-y", "-v", "error", "-rtsp_transport", "tcp",
         "-i", installed.rtsp_url(), "-t", str(seconds), "-c", "copy", recording],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    curl = subprocess.Popen(
        ["curl", "-s", "-u", "%s:%s" % (USER, PASSWORD), "--max-time", str(seconds),
         "-o", mjpeg, installed.mjpeg_url()])
    try:
        _, errors = reader.communicate(timeout=seconds + START_TIMEOUT)
        curl.wait(timeout=seconds + 30)
    finally:
        for child in (reader, curl):
            if child.poll() is None:
                child.kill()
                child.wait()
    if reader.returncode != 0:
        raise AssertionError("ffmpeg: " + errors)
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "packet=pts_time,size,flags", "-of", "csv=p=0", recording],
        capture_output=True, text=True, check=True, timeout=60)
    packets = [(float(row[0]), int(row[1]), "K" in row[2])
               for row in csv.reader(io.StringIO(probe.stdout)) if len(row) >= 3]
    with open(mjpeg, "rb") as file:
        parts = [int(n) for n in re.findall(rb"Content-Length: (\d+)", file.read())]
    return packets, parts, sps_rate(recording)


def sps_rate(recording):
    """The frame rate the stream's SPS declares (its VUI timing: two ticks a
    frame), as ffmpeg's header trace reads it."""
    trace = subprocess.run(
        ["ffmpeg", "-v", "info", "-i", recording, "-c", "copy", "-bsf:v", "trace_headers",
         "-frames:v", "1", "-f", "null", "-"],
        capture_output=True, text=True, timeout=60).stderr
    ticks = re.search(r"num_units_in_tick\s+[01]+ = (\d+)", trace)
    scale = re.search(r"time_scale\s+[01]+ = (\d+)", trace)
    if not ticks or not scale:
        return None
    return int(scale.group(1)) / (2 * int(ticks.group(1)))


def figures(installed, seconds, frame_rate):
    """What a user's players see, in numbers."""
    rate_text = declared_rate(installed)
    with tempfile.TemporaryDirectory(prefix="lh-live-read-") as folder:
        packets, parts, declared = read_both(installed, seconds, folder)
    if len(packets) < 2 or not parts:
        raise AssertionError("too little was read: %d units, %d parts" % (len(packets), len(parts)))
    keys = [i for i, packet in enumerate(packets) if packet[2]]
    # A joining player is sent the key frame the encode began with and the one
    # its PLAY asked for, back to back: the interval counts from the second.
    while len(keys) > 1 and keys[1] - keys[0] == 1:
        keys.pop(0)
    span = packets[-1][0] - packets[0][0]
    # The recording keeps the RTP timestamps to the millisecond: each unit a
    # whole number of frame times after the one before (a frame the encode
    # dropped leaves a gap), as the capture spaced them. The first unit, sent
    # before the PLAY, is moved by ffmpeg onto the second: counted from there.
    frame_time = 1.0 / frame_rate
    off_grid = ["%.3f s" % (b[0] - a[0]) for a, b in zip(packets[1:], packets[2:])
                if abs((b[0] - a[0]) - max(1, round((b[0] - a[0]) / frame_time)) * frame_time)
                > 0.001]
    h264_bytes = sum(packet[1] for packet in packets)
    return {
        "sps_rate": declared,
        "r_frame_rate": rate_text,
        "units": len(packets),
        "spacings_off_the_frame_grid": off_grid,
        "seconds": span,
        "units_per_second": (len(packets) - 1) / span,
        "key_units": len(keys),
        "key_distances": [b - a for a, b in zip(keys, keys[1:])],
        "key_seconds": [packets[b][0] - packets[a][0] for a, b in zip(keys, keys[1:])],
        # Each unit's bytes belong to the span up to the next one.
        "kbit_per_second": sum(packet[1] for packet in packets[:-1]) * 8 / span / 1000,
        "h264_bytes": h264_bytes,
        "mjpeg_parts": len(parts),
        "mjpeg_bytes": sum(parts),
        # Per frame: the two readers need not start on the same frame.
        "share_of_mjpeg": (h264_bytes / len(packets)) / (sum(parts) / len(parts)),
    }


class LiveEncode(unittest.TestCase):
    def setUp(self):
        self.installed = Installed(headless_e2e.BUILD_DIR, 15)

    def tearDown(self):
        self.installed.remove()

    def check(self, frame_rate):
        seen = figures(self.installed, READ_SECONDS, frame_rate)
        report = repr(seen)
        self.assertEqual(seen["sps_rate"], frame_rate, report)
        # ffprobe guesses r_frame_rate from the RTP timestamps: they are the
        # frames' capture times, so it reads the capture's rate exactly.
        self.assertEqual(seen["r_frame_rate"], "%d/1" % frame_rate, report)
        self.assertEqual(seen["spacings_off_the_frame_grid"], [], report)
        self.assertAlmostEqual(seen["units_per_second"], frame_rate, delta=frame_rate * 0.1,
                               msg=report)
        # The first key frame opens the read; then one every interval.
        self.assertGreaterEqual(len(seen["key_distances"]),
                                READ_SECONDS // KEY_FRAME_INTERVAL - 2, report)
        frame_time = 1.0 / frame_rate
        for distance, seconds in zip(seen["key_distances"], seen["key_seconds"]):
            self.assertLessEqual(abs(distance - frame_rate * KEY_FRAME_INTERVAL), 1, report)
            self.assertLessEqual(abs(seconds - KEY_FRAME_INTERVAL), frame_time + 0.02, report)
        self.assertGreaterEqual(seen["kbit_per_second"], 0.8 * BITRATE_KBPS, report)
        self.assertLessEqual(seen["kbit_per_second"], 1.2 * BITRATE_KBPS, report)
        self.assertLessEqual(seen["share_of_mjpeg"], 0.2, report)

    def test_the_stream_follows_the_capture_rate_before_and_after_a_change(self):
        self.installed.start()
        self.check(15)
        self.installed.stop()
        self.installed.set_frame_rate(10)
        self.installed.start()
        self.check(10)
        self.installed.stop()


def print_figures(build_dir, seconds):
    installed = Installed(build_dir, 15)
    try:
        for frame_rate in (15, 10):
            if frame_rate != 15:
                installed.set_frame_rate(frame_rate)
            installed.start()
            seen = figures(installed, seconds, frame_rate)
            installed.stop()
            print("%d fps, %.1f s read: SPS %s fps, r_frame_rate %s, %d units (%.2f/s), %d key "
                  "(every %s units, %s s), %.1f kbit/s, H.264 %d bytes against MJPEG %d bytes "
                  "(%d parts), %.3f of MJPEG per frame"
                  % (frame_rate, seen["seconds"], seen["sps_rate"], seen["r_frame_rate"], seen["units"],
                     seen["units_per_second"], seen["key_units"],
                     sorted(set(seen["key_distances"])),
                     "%.2f-%.2f" % (min(seen["key_seconds"]), max(seen["key_seconds"]))
                     if seen["key_seconds"] else "-",
                     seen["kbit_per_second"], seen["h264_bytes"], seen["mjpeg_bytes"],
                     seen["mjpeg_parts"], seen["share_of_mjpeg"]))
    finally:
        installed.remove()


if __name__ == "__main__":
    headless_e2e.BUILD_DIR = sys.argv.pop(1)
    if len(sys.argv) == 3 and sys.argv[1] == "--figures":
        print_figures(headless_e2e.BUILD_DIR, float(sys.argv[2]))
    else:
        unittest.main(verbosity=2)
