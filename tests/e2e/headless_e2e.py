#!/usr/bin/env python3
"""Black-box run of an installed Lookhaven in headless mode.

Installs the build into a temporary folder, sets a web login with
--set-login, starts `lookhaven --headless` on 127.0.0.1 with a free port and
the built-in test pattern, then talks to it as real clients do: the image
endpoints (decoded again with netpbm and libjpeg-turbo's djpeg), a wrong
digest, plain files and the viewer page, a second instance, and finally
SIGTERM with the activity log checked for a proper close.

Usage: headless_e2e.py BUILD_DIR
"""
import hashlib
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

BUILD_DIR = None
USER = "viewer"
PASSWORD = "correct-horse-7"
DIGEST = hashlib.md5(PASSWORD.encode()).hexdigest().upper()
START_TIMEOUT = 60  # seconds; the sanitizer build starts slowly


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def pnm_size(data):
    """Width and height from a PNM header (P1..P6)."""
    fields = []
    for line in data.split(b"\n"):
        line = line.split(b"#")[0]
        fields += line.split()
        if len(fields) >= 3:
            break
    return int(fields[1]), int(fields[2])


def decode(data, tool, *arguments):
    """Decodes with an independent decoder into PNM bytes."""
    result = subprocess.run([tool, *arguments], input=data, capture_output=True, check=True)
    return result.stdout


def install(build_dir, settings, prefix):
    """Installs the build into a new temporary folder with `settings` as its
    settings file and a runtime folder of its own (where the instance lock
    lives); returns the folder and the environment to run the program in."""
    folder = tempfile.mkdtemp(prefix=prefix)
    subprocess.run(["cmake", "--install", build_dir, "--prefix", folder],
                   check=True, capture_output=True)
    runtime = os.path.join(folder, "run")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, LOOKHAVEN_NO_TEST_PATTERN="0")
    with open(os.path.join(folder, "lookhaven.CONFIG.XML"), "w", encoding="cp1252") as file:
        file.write(settings)
    return folder, env


def set_login_and_rtsp_port(folder, env):
    """Sets the test login on an installed folder and moves its RTSP server to
    a free port; returns that port."""
    subprocess.run([os.path.join(folder, "lookhaven"), "--set-login", USER],
                   input=PASSWORD + "\n", capture_output=True, text=True, env=env,
                   timeout=30, check=True)
    rtsp_port = free_port()
    path = os.path.join(folder, "WebServer.config.xml")
    with open(path, encoding="cp1252") as file:
        text = file.read()
    if "<RtspPort>8554</RtspPort>" not in text:
        raise AssertionError("the installed settings name no RTSP port")
    with open(path, "w", encoding="cp1252") as file:
        file.write(text.replace("<RtspPort>8554</RtspPort>", "<RtspPort>%d</RtspPort>" % rtsp_port))
    return rtsp_port


SETTINGS = """<?xml version="1.0" encoding="windows-1252" ?><LOOKHAVENConfigSettings>\
<VIDEO><DEVICE>Unplugged camera</DEVICE><SIZE><WIDHT>320</WIDHT><HEIGTH>240</HEIGTH></SIZE>\
<OVERLAYTEXT><TEXT>e2e</TEXT><TIMEDATA>127</TIMEDATA></OVERLAYTEXT></VIDEO>\
</LOOKHAVENConfigSettings>"""


class HeadlessRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder, cls.env = install(BUILD_DIR, SETTINGS, "lh-e2e-")
        cls.program = os.path.join(cls.folder, "lookhaven")
        cls.log_path = os.path.join(cls.folder, "lookhaven.LOG.xml")
        cls.config_path = os.path.join(cls.folder, "lookhaven.CONFIG.XML")
        os.makedirs(os.path.join(cls.folder, "root"), exist_ok=True)
        with open(os.path.join(cls.folder, "root", "e2e.txt"), "w") as served:
            served.write("served from the root folder\n")

        login = subprocess.run([cls.program, "--set-login", USER], input=PASSWORD + "\n",
                               capture_output=True, text=True, env=cls.env, timeout=30)
        cls.login = login

        cls.port = free_port()
        cls.server = subprocess.Popen(
            [cls.program, "--headless", "--address", "127.0.0.1", "--port", str(cls.port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=cls.env)
        cls.stderr_lines = []
        threading.Thread(target=lambda: cls.stderr_lines.extend(cls.server.stderr),
                         daemon=True).start()
        announced = cls.server.stdout.readline()
        if "serves http://127.0.0.1:%d/" % cls.port not in announced:
            cls.server.kill()
            cls.server.wait()
            raise AssertionError("lookhaven did not start serving: %r %r"
                                 % (announced, "".join(cls.stderr_lines)))
        cls.wait_for_first_frame()

    @classmethod
    def tearDownClass(cls):
        if cls.server.poll() is None:
            cls.server.kill()
            cls.server.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def request(cls, path, method="GET"):
        """(status, headers, body); status None when no HTTP answer came."""
        connection = http.client.HTTPConnection("127.0.0.1", cls.port, timeout=20)
        try:
            connection.request(method, path)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        except (http.client.HTTPException, ConnectionError):
            return None, {}, b""
        finally:
            connection.close()

    def answered(self, path):
        status, headers, body = self.request(path)
        self.assertIsNotNone(status, "no HTTP answer to " + path)
        return status, headers, body

    @classmethod
    def png_path(cls, width=0, height=0, digest=DIGEST):
        return "/image.png?user=%s&pass=%s&width=%d&height=%d" % (USER, digest, width, height)

    @classmethod
    def wait_for_first_frame(cls):
        """The endpoints answer 400 until the first frame reached the server."""
        deadline = time.time() + START_TIMEOUT
        status = None
        while time.time() < deadline:
            status, _, _ = cls.request(cls.png_path())
            if status == 200:
                return
            time.sleep(0.2)
        cls.server.kill()
        cls.server.wait()
        raise AssertionError("no picture within %d s: the last answer was %r %r"
                             % (START_TIMEOUT, status, "".join(cls.stderr_lines)))

    def endpoint(self, path):
        status, headers, body = self.answered(path)
        self.assertNotEqual(status, 404, "the image endpoint %s is not served" % path)
        return status, headers, body

    def test_1_login_was_stored_as_digest_only(self):
        self.assertEqual(self.login.returncode, 0, self.login.stderr)
        with open(self.config_path, encoding="cp1252") as settings:
            text = settings.read()
        self.assertIn("<USER>%s</USER>" % USER, text)
        self.assertIn("<PASS>%s</PASS>" % DIGEST, text)
        self.assertNotIn(PASSWORD, text)

    def test_2_jpeg_and_png_at_the_requested_size(self):
        status, headers, body = self.endpoint(
            "/image%%20?user=%s%%20pass=%s%%20width=160%%20height=120" % (USER, DIGEST.lower()))
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("Content-Type"), "image/jpeg")
        self.assertEqual(pnm_size(decode(body, "djpeg", "-pnm")), (160, 120))

        status, headers, body = self.endpoint(self.png_path(160, 120))
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("Content-Type"), "image/png")
        self.assertEqual(pnm_size(decode(body, "pngtopnm")), (160, 120))

    def test_3_phone_formats_at_their_fixed_sizes(self):
        status, _, body = self.endpoint("/image.wml?user=%s&pass=%s" % (USER, PASSWORD))
        self.assertEqual(status, 200)
        self.assertEqual(pnm_size(decode(body, "wbmptopbm")), (90, 70))

        status, _, body = self.endpoint("/image.xhtml?user=%s&pass=%s&end=1" % (USER, PASSWORD))
        self.assertEqual(status, 200)
        self.assertEqual(pnm_size(decode(body, "giftopnm")), (90, 90))

    def test_4_picture_changes_from_one_second_to_the_next(self):
        _, _, first = self.endpoint(self.png_path())
        time.sleep(1.2)
        _, _, second = self.endpoint(self.png_path())
        first_pixels = decode(first, "pngtopnm")
        self.assertEqual(pnm_size(first_pixels), (320, 240))
        self.assertNotEqual(first_pixels, decode(second, "pngtopnm"))

    def test_5_wrong_digest_is_refused(self):
        status, headers, _ = self.endpoint(self.png_path(digest="0" * 32))
        self.assertEqual(status, 401)
        self.assertNotIn("WWW-Authenticate", headers)

    def test_6_files_and_viewer_page_are_served(self):
        status, _, body = self.answered("/e2e.txt")
        self.assertEqual(status, 200)
        self.assertEqual(body, b"served from the root folder\n")
        self.assertEqual(self.request("/missing.txt")[0], 404)

        status, headers, body = self.answered("/index.html")
        self.assertEqual(status, 200)
        self.assertIn("text/html", headers.get("Content-Type", ""))
        self.assertIn(b"image.png", body)

        # The program's icon, for the browser's tab.
        status, headers, body = self.answered("/favicon.ico")
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("Content-Type"), "image/x-icon")
        self.assertEqual(body[:4], b"\0\0\1\0")

    def test_7_second_instance_exits_at_once_touching_nothing(self):
        log_before = os.path.getsize(self.log_path)
        started = time.time()
        second = subprocess.run([self.program, "--headless"], capture_output=True, text=True,
                                env=self.env, timeout=30)
        # A script or service that started it learns that it did not start.
        self.assertEqual(second.returncode, 1)
        self.assertEqual(second.stdout, "")
        self.assertIn("already running from " + self.folder, second.stderr)
        self.assertLess(time.time() - started, 10)
        with open(self.log_path, "rb") as log:
            self.assertIn(b"Iniciado Servidor Web", log.read())  # not begun afresh
        self.assertGreaterEqual(os.path.getsize(self.log_path), log_before)
        self.assertIsNone(self.server.poll())

    def test_8_a_copy_in_another_folder_runs_beside_it(self):
        # Same user session (the same runtime folder), another install.
        folder, _ = install(BUILD_DIR, SETTINGS, "lh-e2e-other-")
        port = free_port()
        other = subprocess.Popen(
            [os.path.join(folder, "lookhaven"), "--headless", "--address", "127.0.0.1",
             "--port", str(port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        try:
            announced = other.stdout.readline()
            self.assertIn("serves http://127.0.0.1:%d/" % port, announced)
            login = subprocess.run([os.path.join(folder, "lookhaven"), "--set-login", USER],
                                   input=PASSWORD + "\n", capture_output=True, text=True,
                                   env=self.env, timeout=30)
            self.assertEqual(login.returncode, 1)  # that copy runs
            self.assertIn("running from this folder", login.stderr)
        finally:
            other.send_signal(signal.SIGTERM)
            self.assertEqual(other.wait(timeout=30), 0)
            shutil.rmtree(folder, ignore_errors=True)
        self.assertIsNone(self.server.poll())

    def test_9_sigterm_closes_cleanly(self):
        # The password travels in a query string the log would otherwise keep.
        self.assertEqual(self.endpoint("/image.wml?user=%s&pass=%s" % (USER, PASSWORD))[0], 200)
        self.server.send_signal(signal.SIGTERM)
        self.assertEqual(self.server.wait(timeout=30), 0, "".join(self.stderr_lines))
        with open(self.log_path, "rb") as log:
            data = log.read()
        root = ElementTree.fromstring(data)  # well formed, windows-1252 declared
        entries = [item.findtext("Entry") for item in root.iter("LogItem")]
        self.assertEqual(entries[-1], "Log File closed")
        for entry in ("Iniciado Servidor Web", "Parada captura web", "Finalizado Servidor Web"):
            self.assertIn(entry, entries)
        self.assertTrue(data.endswith(b"</LogFile>"))
        self.assertNotIn(PASSWORD.encode(), data)
        self.assertNotIn(DIGEST.encode(), data)
        self.assertNotIn(DIGEST.lower().encode(), data)
        with open(self.config_path, encoding="cp1252") as settings:
            saved = settings.read()
        self.assertIn("<PORT>%d</PORT>" % self.port, saved)
        # The settings named a camera that is not there, so the first device
        # was opened: on a machine without a camera, the built-in pattern.
        self.assertIn("<DEVICE>Test pattern</DEVICE>", saved)


if __name__ == "__main__":
    BUILD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
