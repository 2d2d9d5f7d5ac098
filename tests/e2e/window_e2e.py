#!/usr/bin/env python3
"""Black-box run of an installed Lookhaven with its main window.

The window runs on a virtual X display of its own (Xvfb), where xdotool
moves it as a user would. It must serve the test pattern through its web
server, refuse a second instance silently, and close on SIGTERM as through
its frame: capture and server stopped, the window's new place and the
settings saved, the log closed; started again, it comes up at that place.

Usage: window_e2e.py BUILD_DIR
"""
import http.client
import os
import re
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
MOVED_TO = (310, 170)  # where the test drags the window; the settings say 40, 30

SETTINGS = """<?xml version="1.0" encoding="windows-1252" ?><LOOKHAVENConfigSettings>\
<GENERAL><MAINWNDPOSX>40</MAINWNDPOSX><MAINWNDPOSY>30</MAINWNDPOSY></GENERAL>\
<VIDEO><DEVICE>Test pattern</DEVICE><SIZE><WIDHT>320</WIDHT><HEIGTH>240</HEIGTH></SIZE></VIDEO>\
</LOOKHAVENConfigSettings>"""


def free_display():
    for number in range(120, 400):
        if not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise AssertionError("no free X display number")


class WindowRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder, cls.env = install(BUILD_DIR, SETTINGS, "lh-window-e2e-")
        display = free_display()
        cls.xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.env["DISPLAY"] = display
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            cls.env.pop(name, None)
        deadline = time.time() + START_TIMEOUT
        while subprocess.run(["xdotool", "getdisplaygeometry"], env=cls.env,
                             capture_output=True).returncode != 0:
            assert time.time() < deadline and cls.xvfb.poll() is None, "Xvfb did not start"
            time.sleep(0.2)
        cls.program = os.path.join(cls.folder, "lookhaven")
        cls.log_path = os.path.join(cls.folder, "lookhaven.LOG.xml")
        cls.config_path = os.path.join(cls.folder, "lookhaven.CONFIG.XML")
        login = subprocess.run([cls.program, "--set-login", USER], input=PASSWORD + "\n",
                               capture_output=True, text=True, env=cls.env, timeout=30)
        assert login.returncode == 0, login.stderr

        cls.window = cls.start()

    @classmethod
    def start(cls):
        """Starts the program on a new port; its output goes to cls.output."""
        cls.port = free_port()
        cls.output = []
        program = subprocess.Popen(
            [cls.program, "--address", "127.0.0.1", "--port", str(cls.port)],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=cls.env)
        threading.Thread(target=lambda: cls.output.extend(program.stdout), daemon=True).start()
        return program

    @classmethod
    def tearDownClass(cls):
        if cls.window.poll() is None:
            cls.window.kill()
            cls.window.wait()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                              text=True).stdout

    def main_window_place(self):
        """(x, y) of the main window on the display, waiting for it to be up."""
        deadline = time.time() + START_TIMEOUT
        while time.time() < deadline and self.window.poll() is None:
            ids = self.xdotool("search", "--onlyvisible", "--name", "^Lookhaven$").split()
            if ids:
                place = re.search(r"Position: (-?\d+),(-?\d+)",
                                  self.xdotool("getwindowgeometry", ids[0]))
                if place:
                    return ids[0], (int(place.group(1)), int(place.group(2)))
            time.sleep(0.5)
        self.fail("the main window did not come up (exit %r): %s"
                  % (self.window.poll(), "".join(self.output)))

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

    def test_3_moved_window_closes_like_the_window_frame(self):
        window_id, place = self.main_window_place()
        self.assertEqual(place, (40, 30))
        self.xdotool("windowmove", window_id, str(MOVED_TO[0]), str(MOVED_TO[1]))
        deadline = time.time() + 10
        while self.main_window_place()[1] != MOVED_TO and time.time() < deadline:
            time.sleep(0.2)
        self.assertEqual(self.main_window_place()[1], MOVED_TO)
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
        self.assertIn("<MAINWNDPOSX>%d</MAINWNDPOSX>" % MOVED_TO[0], saved)
        self.assertIn("<MAINWNDPOSY>%d</MAINWNDPOSY>" % MOVED_TO[1], saved)
        self.assertIn("<PORT>%d</PORT>" % self.port, saved)

    def test_4_started_again_it_comes_up_where_it_was_left(self):
        self.assertIsNotNone(self.window.poll(), "the first run is still going")
        WindowRun.window = self.start()
        self.assertEqual(self.main_window_place()[1], MOVED_TO)
        self.window.send_signal(signal.SIGTERM)
        self.assertEqual(self.window.wait(timeout=30), 0, "".join(self.output))


if __name__ == "__main__":
    BUILD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
