#!/usr/bin/env python3
"""tessary-diag on the many-keys document: 16 MiB (the most the module
stores) of tiny keys, some 370,000. Wall time and peak resident memory of the
whole process under Wine, its start included, and the size of what it writes,
for `keys --file` (text and JSON) and for `doctor` asking a server that
serves the document (JSON, HTML and metrics). Prints one Markdown table. Not
part of scripts/bench (which times the exports in one process); its figures
are kept in bench/notes.md. Run inside the test bed's network namespace.

    python3 bench/harness/many_keys.py --build build/mingw-i686"""
import argparse
import http.server
import os
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

ADDRESS = "127.0.19.21"
PORT = 6002
LARGEST_DOCUMENT = 16 * 1024 * 1024  # TESSARY_LARGEST_KEY_DOCUMENT
TINY_KEY = b"<KeyDetails><KeyType>0</KeyType></KeyDetails>"
REPETITIONS = 3


def many_keys_document():
    head = b'<?xml version="1.0"?>\n<KeysInfo><ServerVersion>7.1.0</ServerVersion>\n'
    tail = b"</KeysInfo>\n"
    keys = (LARGEST_DOCUMENT - len(head) - len(tail)) // len(TINY_KEY)
    return head + TINY_KEY * keys + tail, keys


def serving(document):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(document)))
            self.end_headers()
            self.wfile.write(document)

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        def server_bind(self):  # without http.server's name lookup, which waits on a name server
            socketserver.TCPServer.server_bind(self)

    server = Server((ADDRESS, PORT), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def measured(build, work, args):
    """(seconds, peak resident MiB, bytes written to standard output and files)."""
    env = {k: v for k, v in os.environ.items() if k != "KHX_HOST"}
    out_path = os.path.join(work, "stdout")
    with open(out_path, "wb") as out:
        began = time.monotonic()
        process = subprocess.Popen([os.path.join(build, "wine-run"), os.path.join(build, "bin", "tessary-diag.exe")]
                                   + args, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        taken = time.monotonic() - began
    process.returncode = os.waitstatus_to_exitcode(status)
    written = sum(os.path.getsize(os.path.join(work, name)) for name in os.listdir(work)
                  if name in ("stdout", "report.html", "metrics.prom"))
    return taken, usage.ru_maxrss / 1024.0, written, process.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    build = os.path.abspath(parser.parse_args().build)
    document, keys = many_keys_document()
    subprocess.run([os.path.join(build, "wine-run"), "cmd.exe", "/c", "exit"], stdin=subprocess.DEVNULL,
                   capture_output=True, check=False)
    with tempfile.TemporaryDirectory() as folder:
        stored = os.path.join(folder, "many-keys.xml")
        with open(stored, "wb") as f:
            f.write(document)
        runs = [("`keys --file`, text", ["keys", "--file", windows_path(stored)]),
                ("`keys --file`, `--json`", ["--json", "keys", "--file", windows_path(stored)]),
                ("`doctor --server`, `--json --html --prom`",
                 ["--json", "doctor", "--server", ADDRESS, "--html", "report.html", "--prom", "metrics.prom"])]
        server = serving(document)
        rows = []
        try:
            for what, args in runs:
                samples = []
                for _ in range(REPETITIONS):
                    with tempfile.TemporaryDirectory(dir=folder) as work:
                        samples.append(measured(build, work, args))
                times = sorted(s[0] for s in samples)
                peaks = sorted(s[1] for s in samples)
                rows.append("| %s | %.2f s | %.2f s | %.1f MiB | %.1f MiB | %s | %s |" % (
                    what, times[len(times) // 2], times[-1], peaks[len(peaks) // 2], peaks[-1],
                    "%.0f KiB" % (samples[0][2] / 1024.0), ", ".join(str(s[3]) for s in samples)))
        finally:
            server.shutdown()
    print("The document: %d bytes, %d keys of %d bytes; %d runs of each." % (len(document), keys, len(TINY_KEY),
                                                                          REPETITIONS))
    print()
    print("| run | median time | worst time | median peak | worst peak | written | exit |")
    print("|---|---|---|---|---|---|---|")
    for row in rows:
        print(row)


if __name__ == "__main__":
    sys.exit(main())
