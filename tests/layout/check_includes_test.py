#!/usr/bin/env python3
"""The include check passes on the checkout and catches includes that point up."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                              os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE_ROOT, "scripts", "check-includes")


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckIncludesTest(unittest.TestCase):
    def test_the_checkout_passes(self):
        result = run_check(SOURCE_ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_planted_includes(self):
        # (file, its line, whether the check must refuse it)
        cases = [
            ("core/Planted.cpp", '#include "LookhavenController.h"', True),   # core -> controller
            ("webserver/Planted.cpp", '#include "VideoCapture.h"', True),     # sideways
            ("imaging/Planted.h", '#include "WebServer.h"', True),
            ("platform/net/Planted.cpp", '#include "LogXML.h"', True),
            ("wizard/Planted.cpp", '#include "CXmlConfig.h"', True),
            ("ui/Planted.cpp", '#include "LookhavenController.h"', False),    # down
            ("controller/Planted.cpp", '#  include "artwork/ArtPalette.h"', True),
            ("main/Planted.cpp", '#include "LookhavenDlg.h"', False),
            # inside webserver/: the event core knows no HTTP
            ("webserver/poller/Planted.cpp", '#include "HttpClient.h"', True),
            ("webserver/stream/Planted.cpp", '#include "HttpClient.h"', True),
            ("webserver/socket/Planted.h", '#include "ConnectionPoller.h"', True),
            ("webserver/log/Planted.cpp", '#include "StreamConnection.h"', True),
            ("webserver/threadpool/Planted.cpp", '#include "HttpServer.h"', True),
            ("webserver/Planted.cpp", '#include "WebServer.h"', True),
            ("webserver/poller/Planted.cpp", '#include "StreamSet.h"', False),      # alongside
            ("webserver/stream/Planted.cpp", '#include "AccessLog.h"', False),      # down
            ("webserver/Planted.cpp", '#include "ConnectionPoller.h"', False),
            ("webserver/WebServer.h", '#include "HttpClient.h"', False),       # WebServer on top
            ("webserver/unplaced/Planted.cpp", "", True),  # a part with no rank
        ]
        for path, line, refused in cases:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as tmp:
                for layer in ("platform", "core", "imaging", "capture", "webserver",
                              "controller", "ui", "main", "wizard"):
                    shutil.copytree(os.path.join(SOURCE_ROOT, layer), os.path.join(tmp, layer))
                os.makedirs(os.path.dirname(os.path.join(tmp, path)), exist_ok=True)
                with open(os.path.join(tmp, path), "w") as f:
                    f.write(line + "\n")
                result = run_check(tmp)
                self.assertEqual(result.returncode != 0, refused, result.stdout)
                if refused:
                    self.assertIn(path, result.stdout)


if __name__ == "__main__":
    unittest.main()
