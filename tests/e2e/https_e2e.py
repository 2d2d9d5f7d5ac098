#!/usr/bin/env python3
"""The installed program with HTTPS turned on, as a user turns it on.

Installs the build, sets a web login, enables the TLS section of
WebServer.config.xml and starts `lookhaven --headless` on 127.0.0.1: the start
announces https, makes its certificate (said once on standard error, the key
readable by its owner only), serves an image to a client that verifies the
certificate, and a second start reuses the certificate without a word.

Usage: https_e2e.py BUILD_DIR
"""
import http.client
import os
import shutil
import ssl
import stat
import subprocess
import sys
import time
import unittest

import headless_e2e
from headless_e2e import DIGEST, PASSWORD, SETTINGS, START_TIMEOUT, USER, free_port, install


class HttpsRun(unittest.TestCase):
    def setUp(self):
        self.folder, self.env = install(headless_e2e.BUILD_DIR, SETTINGS, "lh-https-")
        self.program = os.path.join(self.folder, "lookhaven")
        self.certificate = os.path.join(self.folder, "lookhaven.crt")
        subprocess.run([self.program, "--set-login", USER], input=PASSWORD + "\n",
                       capture_output=True, text=True, env=self.env, timeout=30, check=True)
        settings_path = os.path.join(self.folder, "WebServer.config.xml")
        with open(settings_path, encoding="cp1252") as file:
            settings = file.read()
        self.assertIn("<TLS>\n    <Enable>0</Enable>", settings)
        with open(settings_path, "w", encoding="cp1252") as file:
            file.write(settings.replace("<TLS>\n    <Enable>0</Enable>",
                                        "<TLS>\n    <Enable>1</Enable>"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_once(self):
        """Starts the program, fetches the JPEG over verified TLS, stops it;
        returns (announcement, status, content type), standard error in self.errors."""
        port = free_port()
        server = subprocess.Popen(
            [self.program, "--headless", "--address", "127.0.0.1", "--port", str(port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        try:
            announced = server.stdout.readline()
            context = ssl.create_default_context(cafile=self.certificate)
            path = "/image%%20?user=%s%%20digest=%s%%20width=320%%20height=240" % (USER, DIGEST)
            # The endpoint answers 400 until the first frame reached the server.
            deadline = time.time() + START_TIMEOUT
            while True:
                connection = http.client.HTTPSConnection("127.0.0.1", port, context=context,
                                                         timeout=20)
                connection.request("GET", path)
                response = connection.getresponse()
                body = response.read()
                connection.close()
                if response.status != 400 or time.time() > deadline:
                    break
                time.sleep(0.2)
            self.assertEqual(body[:2], b"\xff\xd8")
            return announced, response.status, response.getheader("Content-Type")
        finally:
            server.terminate()
            _, errors = server.communicate(timeout=30)
            self.errors = errors

    def test_first_start_makes_the_certificate_and_the_next_reuses_it(self):
        announced, status, content_type = self.run_once()
        self.assertRegex(announced, r"^Lookhaven serves https://127\.0\.0\.1:\d+/")
        self.assertEqual((status, content_type), (200, "image/jpeg"))
        self.assertEqual(self.errors.count("Made a self-signed certificate for HTTPS: "
                                           + self.certificate), 1, self.errors)
        key = os.stat(os.path.join(self.folder, "lookhaven.key"))
        self.assertEqual(stat.S_IMODE(key.st_mode), 0o600)
        with open(self.certificate, "rb") as file:
            first = file.read()

        announced, status, _ = self.run_once()
        self.assertEqual(status, 200)
        self.assertNotIn("Made a self-signed certificate", self.errors)
        with open(self.certificate, "rb") as file:
            self.assertEqual(file.read(), first)


if __name__ == "__main__":
    headless_e2e.BUILD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
