#!/usr/bin/env python3
"""The installed program's WebRTC in headless Chromium, through WHEP.

Installs the build, sets a web login, turns RTSP off (WebRTC runs without
it) and starts `lookhaven --headless` on 127.0.0.1 with the test pattern. A
check page of this test's own, served by the program, does the WHEP exchange
and measures what Chromium decodes against the frames the program composed
in the same span (counted by their capture times on an MJPEG stream read
meanwhile); then the served viewer page chooses WebRTC, and gives way to
MJPEG in a browser whose WebRTC cannot form a connection.

Usage: webrtc_e2e.py BUILD_DIR
"""
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

import headless_e2e
from headless_e2e import DIGEST, PASSWORD, SETTINGS, USER, free_port, install

CHECK_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures",
                          "webrtc-check.html")


def find_chromium():
    for candidate in ("/usr/bin/chromium", "/usr/bin/chromium-browser"):
        if os.access(candidate, os.X_OK):
            return candidate
    return None


class CaptureTimes(threading.Thread):
    """Reads the MJPEG stream and keeps each part's capture time (X-Timestamp)."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.times = []
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        self.connection.request(
            "GET", "/stream.mjpg?user=%s&digest=%s&width=160&height=120" % (USER, DIGEST))
        self.response = self.connection.getresponse()
        self.stopping = False

    def run(self):
        try:
            while not self.stopping:
                line = self.response.fp.readline()
                if not line:
                    return
                found = re.match(rb"X-Timestamp:\s*([0-9.]+)", line, re.I)
                if found:
                    self.times.append(float(found.group(1)))
        except OSError:
            return

    def stop(self):
        self.stopping = True
        self.connection.close()


def run_check(chromium, port, query, extra_arguments=()):
    """Opens the check page in headless Chromium; returns its report as a dict."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    url = "http://127.0.0.1:%d/webrtc-check.html?user=%s&digest=%s&password=%s&report=%d&%s" % (
        port, USER, DIGEST, urllib.parse.quote(PASSWORD), listener.getsockname()[1], query)
    profile = tempfile.mkdtemp(prefix="lh-webrtc-profile-")
    browser = subprocess.Popen(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu",
         "--disable-background-networking", "--disable-component-update",
         "--disable-default-apps", "--disable-extensions", "--disable-sync",
         "--no-first-run", "--no-default-browser-check", "--autoplay-policy=no-user-gesture-required",
         "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
         # The browser's own candidates as addresses, not mDNS names the
         # program could not resolve.
         "--disable-features=WebRtcHideLocalIpsWithMdns",
         "--user-data-dir=" + profile, *extra_arguments, url],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    report = ""
    try:
        listener.settimeout(120)
        while True:
            client, _ = listener.accept()
            request = client.recv(65536).decode("latin-1")
            client.sendall(b"HTTP/1.0 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n\r\n")
            client.close()
            target = request.split(" ")[1]
            if target.startswith("/result?"):
                report = urllib.parse.unquote(target[len("/result?"):])
                break
    finally:
        listener.close()
        os.killpg(browser.pid, signal.SIGTERM)
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(browser.pid, signal.SIGKILL)
            browser.wait()
        shutil.rmtree(profile, ignore_errors=True)
    values = dict(line.split("=", 1) for line in report.splitlines() if "=" in line)
    values["report"] = report
    return values


class WebRtcRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.chromium = find_chromium()
        cls.folder, cls.env = install(headless_e2e.BUILD_DIR, SETTINGS, "lh-webrtc-")
        program = os.path.join(cls.folder, "lookhaven")
        subprocess.run([program, "--set-login", USER], input=PASSWORD + "\n",
                       capture_output=True, text=True, env=cls.env, timeout=30, check=True)
        settings_path = os.path.join(cls.folder, "WebServer.config.xml")
        with open(settings_path, encoding="cp1252") as file:
            settings = file.read()
        with open(settings_path, "w", encoding="cp1252") as file:
            file.write(settings.replace("<RtspPort>8554</RtspPort>", "<RtspPort>0</RtspPort>"))
        shutil.copy(CHECK_PAGE, os.path.join(cls.folder, "root"))
        cls.port = free_port()
        cls.server = subprocess.Popen(
            [program, "--headless", "--address", "127.0.0.1", "--port", str(cls.port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=cls.env)
        cls.server.stdout.readline()  # the start's announcement: the server listens

    @classmethod
    def tearDownClass(cls):
        if cls.server.poll() is None:
            cls.server.send_signal(signal.SIGTERM)
        cls.server.communicate(timeout=30)
        cls.log = open(os.path.join(cls.folder, "lookhaven.LOG.xml"), encoding="cp1252").read()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.assertIsNotNone(self.chromium, "Chromium is missing: scripts/install-deps installs it")

    def test_a_whep_exchange_plays_the_frames_with_a_short_jitter_buffer(self):
        times = CaptureTimes(self.port)
        times.start()
        try:
            values = run_check(self.chromium, self.port, "check=whep")
        finally:
            times.stop()
        report = values["report"]
        self.assertEqual(values.get("status"), "201", report)
        self.assertEqual(values.get("contentType"), "application/sdp", report)
        self.assertRegex(values.get("location", ""), r"^/whep/[A-Za-z0-9_.-]+$", report)
        self.assertEqual(values.get("playing"), "true", report)
        start, end = float(values["from"]), float(values["to"])
        composed = sum(1 for t in times.times if start <= t < end)
        self.assertGreater(composed, 0, report)
        self.assertGreaterEqual(int(values["decoded"]), 0.9 * composed,
                                "%s\ncomposed in the span: %d" % (report, composed))
        self.assertLess(float(values["jitterMsPerFrame"]), 100, report)
        self.assertEqual(values.get("size"), "320x240", report)
        self.assertIn(values.get("deleteStatus"), ("200", "204"), report)
        self.assertEqual(values.get("deleteAgainStatus"), "404", report)

    def test_b_the_viewer_page_chooses_webrtc(self):
        values = run_check(self.chromium, self.port, "check=viewer")
        self.assertRegex(values.get("rate", ""), r"320 x 240, WebRTC, live$", values["report"])
        self.assertEqual(values.get("videoShown"), "true,320x240", values["report"])

    def test_c_the_viewer_page_falls_back_to_mjpeg_when_webrtc_cannot_connect(self):
        # No UDP for WebRTC in this browser: the connection never forms.
        values = run_check(self.chromium, self.port, "check=viewer",
                           ["--force-webrtc-ip-handling-policy=disable_non_proxied_udp"])
        self.assertRegex(values.get("rate", ""), r", MJPEG, [0-9.]+ s behind live, live$",
                         values["report"])
        self.assertEqual(values.get("videoShown", "").split(",")[0], "false", values["report"])


if __name__ == "__main__":
    headless_e2e.BUILD_DIR = sys.argv.pop(1)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(WebRtcRun)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
