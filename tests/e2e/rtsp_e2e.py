#!/usr/bin/env python3
"""The installed program's RTSP stream, as players and recorders read it.

Installs the build, sets a web login, gives the LIVE section of
WebServer.config.xml a free port and starts `lookhaven --headless` on
127.0.0.1: the start's summary names the RTSP address, ffprobe sees H.264 at
the capture size with the web login, wrong RTSP passwords lock the client out
of the web server's pictures too, and closing the program ends a session that
is being read.

Usage: rtsp_e2e.py BUILD_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
import urllib.request

import headless_e2e
from headless_e2e import (DIGEST, PASSWORD, SETTINGS, START_TIMEOUT, USER, free_port, install,
                          set_login_and_rtsp_port)


class RtspRun(unittest.TestCase):
    def setUp(self):
        self.folder, self.env = install(headless_e2e.BUILD_DIR, SETTINGS, "lh-rtsp-")
        self.program = os.path.join(self.folder, "lookhaven")
        self.rtsp_port = set_login_and_rtsp_port(self.folder, self.env)
        self.port = free_port()
        self.server = subprocess.Popen(
            [self.program, "--headless", "--address", "127.0.0.1", "--port", str(self.port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        self.server.stdout.readline()  # the start's announcement: the server listens

    def tearDown(self):
        if self.server.poll() is None:
            self.server.kill()
        self.server.communicate(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)

    def url(self, password=PASSWORD):
        return "rtsp://%s:%s@127.0.0.1:%d/live" % (USER, password, self.rtsp_port)

    def probe(self, url):
        return subprocess.run(
            ["ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_entries",
             "stream=codec_name,width,height", "-of", "default=noprint_wrappers=1", url],
            capture_output=True, text=True, timeout=START_TIMEOUT)

    def image_status(self):
        path = "/image%%20?user=%s%%20digest=%s%%20width=320%%20height=240" % (USER, DIGEST)
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.port, path),
                                        timeout=20) as answer:
                return answer.status
        except urllib.error.HTTPError as error:
            return error.code

    def test_players_read_h264_with_the_web_login_and_the_summary_names_the_address(self):
        deadline = time.time() + START_TIMEOUT
        while True:  # the first frames may still be on their way
            probe = self.probe(self.url())
            if probe.returncode == 0 or time.time() > deadline:
                break
            time.sleep(0.5)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        self.assertIn("codec_name=h264\nwidth=320\nheight=240", probe.stdout)
        with open(os.path.join(self.folder, "lookhaven.LOG.xml"), encoding="cp1252") as log:
            self.assertIn("RTSP on rtsp://127.0.0.1:%d/live" % self.rtsp_port, log.read())

    def test_wrong_rtsp_passwords_lock_the_client_out_of_the_pictures_too(self):
        deadline = time.time() + START_TIMEOUT
        while self.image_status() != 200 and time.time() < deadline:
            time.sleep(0.2)
        self.assertEqual(self.image_status(), 200)
        for _ in range(5):
            refused = self.probe(self.url("wrong"))
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn("401", refused.stderr)
        self.assertNotEqual(self.image_status(), 200)
        self.assertNotEqual(self.probe(self.url()).returncode, 0)

    def test_closing_the_program_ends_a_session_being_read(self):
        reader = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", self.url(),
             "-t", "120", "-f", "null", "-"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(5)
            self.assertIsNone(reader.poll(), reader.stderr.read() if reader.poll() else "")
            closed = time.time()
            self.server.send_signal(signal.SIGTERM)
            reader.wait(timeout=10)
            self.assertLess(time.time() - closed, 2.5)
            self.assertEqual(self.server.wait(timeout=30), 0)
        finally:
            if reader.poll() is None:
                reader.kill()
            reader.communicate()


if __name__ == "__main__":
    headless_e2e.BUILD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
