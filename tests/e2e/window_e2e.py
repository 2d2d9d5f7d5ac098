#!/usr/bin/env python3
"""Black-box run of an installed Lookhaven with its main window.

The window runs on Qt's offscreen platform, so no display is needed: the
program takes the window path because a Qt platform is given. It must come
up where it was left, serve the test pattern through its web server, refuse
a second instance silently, and close on SIGTERM as through its frame:
capture and server stopped, window position and settings saved, the log
closed.

Usage: window_e2e.py BUILD_DIR
"""
import http.client
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

from headless_e2e import (DIGEST, PASSWORD, START_TIMEOUT, USER, decode, free_port, install,
                          pnm_size)

BUILD_DIR = None

SETTINGS = """<?xml version="1.0" encoding="windows-1252" ?><LOOKHAVENConfigSettings>\
<GENERAL><MAINWNDPOSX>40</MAINWNDPOSX><MAINWNDPOSY>30</MAINWNDPOSY></GENERAL>\
<VIDEO><DEVICE>Test pattern</DEVICE><SIZE><WIDHT>320</WIDHT><HEIGTH>240</HEIGTH></SIZE></VIDEO>\
</LOOKHAVENConfigSettings>"""


class WindowRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder, cls.env = install(BUILD_DIR, SETTINGS, "lh-window-e2e-")
        cls.env["QT_QPA_PLATFORM"] = "offscreen"
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            cls.env.pop(name, None)
        cls.program = os.path.join(cls.folder, "lookhaven")
        cls.log_path = os.path.join(cls.folder, "lookhaven.LOG.xml")
        cls.config_path = os.path.join(cls.folder, "lookhaven.CONFIG.XML")
        login = subprocess.run([cls.program, "--set-login", USER], input=PASSWORD + "\n",
                               capture_output=True, text=True, env=cls.env, timeout=30)
        assert login.returncode == 0, login.stderr

        cls.port = free_port()
        cls.window = subprocess.Popen(
            [cls.program, "--address", "127.0.0.1", "--port", str(cls.port)],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=cls.env)
        cls.output = []
        threading.Thread(target=lambda: cls.output.extend(cls.window.stdout), daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        if cls.window.poll() is None:
            cls.window.kill()
            cls.window.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def picture(self):
        """The PNG endpoint's picture as PNM, or None while there is none."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request("GET", "/image.png?user=%s&pass=%s&width=0&height=0" % (USER, DIGEST))
            response = connection.getresponse()
            body = response.read()
            return decode(body, "pngtopnm") if response.status == 200 else None
        except (OSError, http.client.HTTPException):
            return None
        finally:
            connection.close()

    def test_1_serves_the_test_pattern_after_the_splash(self):
        deadline = time.time() + START_TIMEOUT
        first = None
        while first is None and time.time() < deadline and self.window.poll() is None:
            time.sleep(0.5)
            first = self.picture()
        self.assertIsNotNone(first, "no picture: " + "".join(self.output))
        self.assertEqual(pnm_size(first), (320, 240))
        time.sleep(1.2)
        self.assertNotEqual(self.picture(), first)

    def test_2_second_instance_exits_silently(self):
        second = subprocess.run([self.program], capture_output=True, text=True, env=self.env,
                                timeout=30)
        self.assertEqual((second.returncode, second.stdout, second.stderr), (0, "", ""))
        self.assertIsNone(self.window.poll())

    def test_3_sigterm_closes_like_the_window_frame(self):
        self.window.send_signal(signal.SIGTERM)
        self.assertEqual(self.window.wait(timeout=30), 0, "".join(self.output))
        with open(self.log_path, "rb") as log:
            root = ElementTree.fromstring(log.read())
        entries = [item.findtext("Entry") for item in root.iter("LogItem")]
        for entry in ("Creados dialogos de opciones", "Parada captura web", "Finalizado Servidor Web"):
            self.assertIn(entry, entries)
        self.assertEqual(entries[-1], "Log File closed")
        with open(self.config_path, encoding="cp1252") as settings:
            saved = settings.read()
        self.assertIn("<MAINWNDPOSX>40</MAINWNDPOSX>", saved)
        self.assertIn("<MAINWNDPOSY>30</MAINWNDPOSY>", saved)
        self.assertIn("<PORT>%d</PORT>" % self.port, saved)


if __name__ == "__main__":
    BUILD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
