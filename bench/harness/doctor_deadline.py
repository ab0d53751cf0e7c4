#!/usr/bin/env python3
"""The doctor's wall time against key servers that give no answer in time,
Wine's start included, with the default deadline and with --timeout 5:
prints one Markdown table. Not part of scripts/bench (which times the
exports in one process); its figures are kept in bench/notes.md.

    python3 bench/harness/doctor_deadline.py --build build/mingw-i686"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from silent_servers import SilentServers  # noqa: E402

# Nothing listens on the first; the others are SilentServers'.
BEHAVIOURS = [("refuses the connection", "127.0.19.11"), ("a firewall drops its packets", "127.0.19.12"),
              ("accepts and never answers", "127.0.19.13"), ("answers its headers, then a byte every 0.5 s",
                                                             "127.0.19.14")]
DEADLINES = [[], ["--timeout", "5"]]


def wall_time(build, address, deadline):
    diag = os.path.join(build, "bin", "tessary-diag.exe")
    env = {k: v for k, v in os.environ.items() if k != "KHX_HOST"}
    with tempfile.TemporaryDirectory() as work:
        began = time.monotonic()
        done = subprocess.run([os.path.join(build, "wine-run"), diag, "--json", "doctor", "--server", address]
                              + deadline, cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=900)
        taken = time.monotonic() - began
    rule = next((line.split('"')[3] for line in done.stdout.decode().splitlines() if '"rule": "server-' in line), "?")
    return taken, done.returncode, rule


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    build = os.path.abspath(parser.parse_args().build)
    rows = []
    with SilentServers(*[address for _, address in BEHAVIOURS[1:]]):
        for what, address in BEHAVIOURS:
            cells = [what]
            for deadline in DEADLINES:
                taken, code, rule = wall_time(build, address, deadline)
                cells.append("%.1f s (exit %d, `%s`)" % (taken, code, rule))
            rows.append(cells)
    print("| what the server does | default deadline (30 s) | `--timeout 5` |")
    print("|---|---|---|")
    for cells in rows:
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
