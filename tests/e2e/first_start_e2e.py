#!/usr/bin/env python3
"""The first start of an install as `./run` makes it, through
scripts/start-installed: headless, without a stored web login. The start
must print a password with which the viewer's picture answers, store only its
digest, and a second start must print none.

Runs the build given into a temporary install folder and serves on 127.0.0.1
at a free port.

Usage: first_start_e2e.py BUILD_DIR
"""
import hashlib
import http.client
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from headless_e2e import START_TIMEOUT, decode, free_port, pnm_size

BUILD_DIR = None
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
START_INSTALLED = os.path.join(SOURCE_DIR, "scripts", "start-installed")
PASSWORD_LINE = re.compile(r"^\s*password\s+(\S+)\s*$", re.MULTILINE)


class Start:
    """One run of start-installed with its output gathered until it serves."""

    def __init__(self, env):
        self.process = subprocess.Popen([START_INSTALLED], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = []
        self.serving = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line)
            if "Lookhaven serves http://" in line:
                self.serving.set()

    @property
    def output(self):
        return "".join(self.lines)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                return self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
        return self.process.wait()


class FirstStart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="lh-first-start-")
        cls.prefix = os.path.join(cls.folder, "install")
        runtime = os.path.join(cls.folder, "run")
        os.mkdir(runtime, 0o700)
        cls.port = free_port()
        cls.env = dict(os.environ, LOOKHAVEN_BUILD=BUILD_DIR, LOOKHAVEN_PREFIX=cls.prefix,
                       LOOKHAVEN_PORT=str(cls.port), XDG_RUNTIME_DIR=runtime,
                       LOOKHAVEN_NO_TEST_PATTERN="0")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            cls.env.pop(name, None)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def start(self):
        run = Start(self.env)
        self.addCleanup(run.stop)
        if not run.serving.wait(START_TIMEOUT):
            run.stop()
            self.fail("start-installed did not serve:\n" + run.output)
        return run

    def picture(self, user, digest):
        """Status and body of the viewer's PNG, once the first frame is there
        (the endpoint answers 400 until then)."""
        path = "/image.png?user=%s&pass=%s&w=0&h=0" % (user, digest)
        deadline = time.time() + START_TIMEOUT
        while True:
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
            try:
                connection.request("GET", path)
                response = connection.getresponse()
                status, body = response.status, response.read()
            finally:
                connection.close()
            if status != 400 or time.time() > deadline:
                return status, body
            time.sleep(0.2)

    def test_first_start_prints_a_working_password_and_the_second_none(self):
        first = self.start()
        passwords = PASSWORD_LINE.findall(first.output)
        self.assertEqual(len(passwords), 1, first.output)
        password = passwords[0]
        self.assertRegex(password, r"^[a-z2-9]{16}$")
        self.assertIn("viewer", first.output)
        self.assertIn("http://127.0.0.1:%d/" % self.port, first.output)

        digest = hashlib.md5(password.encode()).hexdigest()
        status, body = self.picture("viewer", digest)
        self.assertEqual(status, 200)
        self.assertGreater(pnm_size(decode(body, "pngtopnm"))[0], 0)
        self.assertEqual(self.picture("viewer", "0" * 32)[0], 401)
        self.assertEqual(first.stop(), 0, first.output)

        with open(os.path.join(self.prefix, "lookhaven.CONFIG.XML"), encoding="cp1252") as settings:
            stored = settings.read()
        self.assertIn("<USER>viewer</USER>", stored)
        self.assertIn("<PASS>%s</PASS>" % digest.upper(), stored)
        self.assertNotIn(password, stored)
        with open(os.path.join(self.prefix, "lookhaven.LOG.xml"), encoding="cp1252") as log:
            self.assertNotIn(password, log.read())

        second = self.start()
        self.assertEqual(PASSWORD_LINE.findall(second.output), [], second.output)
        self.assertNotIn(password, second.output)
        self.assertEqual(self.picture("viewer", digest)[0], 200)
        self.assertEqual(second.stop(), 0, second.output)


if __name__ == "__main__":
    BUILD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
