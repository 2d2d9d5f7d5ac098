#!/usr/bin/env python3
"""The first start of an install as `./run` makes it, through
scripts/start-installed: headless, without a stored web login. The start
must print a password with which the viewer's picture answers, store only its
digest, and a second start must print none. A first start with arguments that
choose where it serves (`./run --port N`) does the same on that port, and one
with another command line (`./run --set-login USER`) goes to the program
untouched, with no login made for it.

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

    def __init__(self, env, arguments=()):
        self.process = subprocess.Popen([START_INSTALLED, *arguments], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = []
        self.serving = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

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
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
        status = self.process.wait()
        self.reader.join(timeout=10)
        if not self.reader.is_alive():
            self.process.stdout.close()
        return status


class FirstStart(unittest.TestCase):
    """Each test starts on an install folder of its own, without a login."""

    def setUp(self):
        folder = tempfile.mkdtemp(prefix="lh-first-start-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.prefix = os.path.join(folder, "install")
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        self.port = free_port()
        self.env = dict(os.environ, LOOKHAVEN_BUILD=BUILD_DIR, LOOKHAVEN_PREFIX=self.prefix,
                        LOOKHAVEN_PORT=str(self.port), XDG_RUNTIME_DIR=runtime,
                        LOOKHAVEN_NO_TEST_PATTERN="0")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)

    def start(self, *arguments):
        run = Start(self.env, arguments)
        self.addCleanup(run.stop)
        if not run.serving.wait(START_TIMEOUT):
            run.stop()
            self.fail("start-installed did not serve:\n" + run.output)
        return run

    def stored_settings(self):
        with open(os.path.join(self.prefix, "lookhaven.CONFIG.XML"), encoding="cp1252") as settings:
            return settings.read()

    def made_login(self, run):
        """The password the start printed, checked to be the only one."""
        passwords = PASSWORD_LINE.findall(run.output)
        self.assertEqual(len(passwords), 1, run.output)
        self.assertRegex(passwords[0], r"^[a-z2-9]{16}$")
        self.assertIn("viewer", run.output)
        return passwords[0]

    def picture(self, user, digest, port=None):
        """Status and body of the viewer's PNG, once the first frame is there
        (the endpoint answers 400 until then)."""
        path = "/image.png?user=%s&pass=%s&w=0&h=0" % (user, digest)
        deadline = time.time() + START_TIMEOUT
        while True:
            connection = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=20)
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
        password = self.made_login(first)
        self.assertIn("Viewer page: http://127.0.0.1:%d/" % self.port, first.output)

        digest = hashlib.md5(password.encode()).hexdigest()
        status, body = self.picture("viewer", digest)
        self.assertEqual(status, 200)
        self.assertGreater(pnm_size(decode(body, "pngtopnm"))[0], 0)
        self.assertEqual(self.picture("viewer", "0" * 32)[0], 401)
        self.assertEqual(first.stop(), 0, first.output)

        stored = self.stored_settings()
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

    def test_first_start_with_a_port_makes_the_login_and_shows_that_port(self):
        port = free_port()
        while port == self.port:
            port = free_port()
        run = self.start("--port", str(port))
        password = self.made_login(run)
        self.assertIn("Viewer page: http://127.0.0.1:%d/" % port, run.output)
        self.assertIn("Lookhaven serves http://127.0.0.1:%d/" % port, run.output)
        self.assertNotIn("refused until a login is set", run.output)

        digest = hashlib.md5(password.encode()).hexdigest()
        self.assertEqual(self.picture("viewer", digest, port)[0], 200)
        self.assertEqual(run.stop(), 0, run.output)
        self.assertIn("<PORT>%d</PORT>" % port, self.stored_settings())

    def test_a_set_login_goes_to_the_program_without_a_login_made_for_it(self):
        done = subprocess.run([START_INSTALLED, "--set-login", "porch"], input="chosen-secret\n",
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              env=self.env, timeout=START_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(PASSWORD_LINE.findall(done.stdout), [], done.stdout)
        self.assertNotIn("Viewer page", done.stdout)
        stored = self.stored_settings()
        self.assertIn("<USER>porch</USER>", stored)
        self.assertIn("<PASS>%s</PASS>" % hashlib.md5(b"chosen-secret").hexdigest().upper(), stored)


if __name__ == "__main__":
    BUILD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
