#!/usr/bin/env python3
"""How many RTSP readers one encode serves, on the installed program.

Installs the build, starts `lookhaven --headless` as a user does (test
pattern at 640 x 480, 15 fps, a login, RTSP on a free port; see
tests/e2e/live_encode_e2e.py) and reads rtsp://.../live with ffmpeg copying
the stream, first with no reader, then one, then READERS at once. Prints the
server's CPU (from /proc) per second of each, the ratio READERS against one,
each reader's frames per second, and whether every reader got the same units
(the same bytes in the same order: one encode).

Usage: installed_clients_bench.py BUILD_DIR [READERS [SECONDS]]
"""
import csv
import io
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
import live_encode_e2e  # noqa: E402
from live_encode_e2e import Installed, declared_rate  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sizes_of(recording):
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "packet=pts_time,size", "-of", "csv=p=0", recording],
        capture_output=True, text=True, timeout=60)
    return [(float(row[0]), int(row[1])) for row in csv.reader(io.StringIO(probe.stdout))
            if len(row) >= 2]


def run(installed, readers, seconds, folder):
    """The server's CPU per second while `readers` copy the stream, and what each got."""
    settle = 3  # every reader has connected and had its key frame
    children, files = [], []
    for n in range(readers):
        files.append(os.path.join(folder, "reader%d-%d.mkv" % (readers, n)))
        children.append(subprocess.Popen(
            ["ffmpeg", "-nostdin", "-y", "-v", "error", "-rtsp_transport", "tcp",
             "-i", installed.rtsp_url(), "-t", str(seconds + 2 * settle), "-c", "copy",
             files[-1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    time.sleep(settle)
    start = cpu_seconds(installed.server.pid)
    time.sleep(seconds)
    used = cpu_seconds(installed.server.pid) - start
    for child in children:
        child.wait(timeout=seconds + 60)
    got = [sizes_of(path) for path in files]
    return used / seconds, got


def same_units(got):
    """Every reader's units from its third second on appear, in order and
    byte for byte the same size, in the first reader's."""
    reference = [size for _, size in got[0]]
    for packets in got[1:]:
        tail = [size for _, size in packets[45:105]]
        if not tail or not any(reference[i:i + len(tail)] == tail
                               for i in range(len(reference) - len(tail) + 1)):
            return False
    return True


def main():
    build_dir = sys.argv[1]
    readers = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    live_encode_e2e.headless_e2e.BUILD_DIR = build_dir
    installed = Installed(build_dir, 15)
    try:
        installed.start()
        declared_rate(installed)  # the first frames are through
        time.sleep(5)             # and the encode has stopped after its probe
        with tempfile.TemporaryDirectory(prefix="lh-live-clients-") as folder:
            idle, _ = run(installed, 0, seconds, folder)
            one, got_one = run(installed, 1, seconds, folder)
            many, got_many = run(installed, readers, seconds, folder)
        installed.stop()
    finally:
        installed.remove()

    def rates(got):
        return [(len(p) - 1) / (p[-1][0] - p[0][0]) if len(p) > 1 else 0 for p in got]

    many_rates = rates(got_many)
    print("server CPU per second: no reader %.3f s, one %.3f s, %d readers %.3f s"
          % (idle, one, readers, many))
    print("%d readers against one: %.2f (the encode's own cost: one minus none, %.3f s;"
          " each further reader %.4f s)"
          % (readers, many / one, one - idle, (many - one) / max(1, readers - 1)))
    print("frames per second: one reader %.2f; %d readers %.2f to %.2f; the same units: %s"
          % (rates(got_one)[0], readers, min(many_rates), max(many_rates),
             "yes" if same_units(got_many) else "NO"))


if __name__ == "__main__":
    main()
