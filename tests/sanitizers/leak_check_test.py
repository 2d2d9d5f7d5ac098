#!/usr/bin/env python3
"""The leak check passes over what system libraries keep for good, and still
fails a program of ours that loses a block taken through one of them.

Usage: leak_check_test.py PROBE   (run with the suite's sanitizer environment)
"""
import subprocess
import sys
import unittest

PROBE = sys.argv.pop(1)


def run(*arguments):
    return subprocess.run([PROBE, *arguments], capture_output=True, text=True, timeout=60)


class LeakCheckTest(unittest.TestCase):
    def test_a_program_that_frees_what_it_took_passes(self):
        # GLib drops a block it took while it loaded (its first quark table);
        # that is no fault of ours and must not fail every test that loads
        # GStreamer's plugins into the process.
        result = run()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("LeakSanitizer", result.stderr)

    def test_a_block_we_lose_through_glib_fails_and_names_our_function(self):
        result = run("leak")
        self.assertNotEqual(result.returncode, 0, "the leak went unreported")
        self.assertIn("detected memory leaks", result.stderr)
        self.assertIn("Direct leak of 4096 byte(s)", result.stderr)
        self.assertIn("TakeBlockFromGlib", result.stderr)


if __name__ == "__main__":
    unittest.main()
