#!/usr/bin/env python3
"""The bench run: every measurement side by side in the bench's own Wine
prefix, then docs/benchmarks.md. Called by scripts/bench once the build is
there; see that script."""

import argparse
import datetime
import glob
import json
import os
import platform
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import Report  # noqa: E402
from results import Results  # noqa: E402

INQUIRY_HOST = "127.0.9.1"
INQUIRY_KEYS = 3
# The most the module stores of an answer (TESSARY_LARGEST_KEY_DOCUMENT); the
# bare sequence stops there too. A larger document shows how soon both stop.
LARGEST_STORED = 16 << 20
# label, bytes, server address
STREAM_SIZES = [("1KiB", 1 << 10, "127.0.9.10"), ("1MiB", 1 << 20, "127.0.9.11"),
                ("16MiB", LARGEST_STORED, "127.0.9.12"), ("1GiB", 1 << 30, "127.0.9.13")]
READER_KEYS = [1, 10, 10000]
PORT = 6002


def log(text):
    print("bench: " + text, file=sys.stderr, flush=True)


def shapes(quick):
    """Repetitions, and warm-up and calls per batch, of each measurement."""
    return {"reps": 3 if quick else 7, "inquiry": (2, 5) if quick else (3, 20),
            "stream": {"1KiB": (1, 5 if quick else 20), "1MiB": (1, 3 if quick else 10), "16MiB": (0, 1),
                       "1GiB": (0, 1)},
            "readers": {1: (3, 50 if quick else 500), 10: (3, 30 if quick else 300), 10000: (3, 5 if quick else 20)}}


def shape_args(shape, warmup, calls):
    return ["--warmup", str(warmup), "--reps", str(shape["reps"]), "--calls", str(calls)]


# -- documents ------------------------------------------------------------

def document_head(keys):
    """A key server's document: its version, then one KeyDetails per key."""
    parts = ['<?xml version="1.0" encoding="ISO-8859-1"?>\n<KeysInfo>\n<ServerVersion>8.1.2</ServerVersion>\n']
    for i in range(keys):
        parts.append("<KeyDetails><KeyType>%s</KeyType><SerialNumber>%08d</SerialNumber><HardLimit>%d</HardLimit>"
                     "<LicenseInUse>%d</LicenseInUse><PartNumber>PN%07d</PartNumber></KeyDetails>\n"
                     % ("013"[i % 3], 10000000 + i, 25 + i % 100, i % 10, i))
    return ("".join(parts) + "</KeysInfo>\n").encode("ascii")


def write_document(path, keys, size=0):
    """Padded to `size` bytes with a comment, written a MiB at a time."""
    head = document_head(keys)
    with open(path, "wb") as out:
        out.write(head)
        rest = size - len(head) - len(b"<!--\n-->\n")
        if rest > 0:
            out.write(b"<!--\n")
            block = (b"x" * 99 + b"\n") * 10486
            while rest > 0:
                out.write(block[:rest])
                rest -= min(rest, len(block))
            out.write(b"-->\n")


# -- the prefix and the simulator ------------------------------------------

class Prefix:
    """The bench's own win64 prefix under the build tree, one wineserver kept
    for the whole run and ended with it."""

    def __init__(self, build):
        self.path = os.path.join(build, "bench-prefix")
        self.bin = os.path.join(build, "bin")
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def run(self, *command, **kw):
        return subprocess.run(list(command), env=self.env, stdin=subprocess.DEVNULL, **kw)

    def __enter__(self):
        marker = os.path.join(self.path, ".tessary-bench-ready")
        if not os.path.exists(marker):
            os.makedirs(self.path, exist_ok=True)
            self.run("wineboot", "--init", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            self.run("wineserver", "-w", timeout=120)
            open(marker, "w").close()
        self.run("wineserver", "-p", timeout=60)  # non-zero when one holds the prefix already: as good
        # Wine's own services started now, so that no measured program pays for their start.
        self.run("wine", "cmd.exe", "/c", "exit", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        return self

    def __exit__(self, *exc):
        self.run("wineserver", "-k", timeout=60)

    def cache(self):
        found = glob.glob(os.path.join(self.path, "drive_c/users/*/AppData/Local/Microsoft/Windows/INetCache"))
        return found[0] if found else None

    def cache_usage(self):
        """(files, bytes, largest entry) of WinINet's cache; its index is no entry."""
        files = total = largest = 0
        for root, _, names in os.walk(self.cache() or "/nonexistent"):
            for name in names:
                one = os.path.getsize(os.path.join(root, name))
                files, total = files + 1, total + one
                largest = max(largest, one) if name != "index.dat" else largest
        return files, total, largest

    def clear_cache(self):
        if self.cache():
            shutil.rmtree(self.cache(), ignore_errors=True)

    def bench(self, args, cwd):
        """tessary-bench.exe with `args` in `cwd`; its result lines. What the
        module prints to standard output is part of the cost, not of the figures."""
        with tempfile.NamedTemporaryFile("r", suffix=".txt", dir=cwd, delete=False) as out:
            path = out.name
        try:
            done = self.run("wine", os.path.join(self.bin, "tessary-bench.exe"), "--results", path, *args, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=3600)
            if done.returncode != 0:
                raise RuntimeError("tessary-bench %s failed (%d): %s" % (" ".join(args), done.returncode,
                                                                         done.stderr.strip()))
            with open(path) as f:
                return f.read()
        finally:
            os.unlink(path)


class Simulator:
    """keyserver-sim.exe streaming `document` on host:6002, under `timeout`
    so that it stops by itself should the harness die."""

    def __init__(self, prefix, host, document):
        self.prefix, self.host, self.document = prefix, host, document

    def __enter__(self):
        self.process = subprocess.Popen(
            ["timeout", "3600", "wine", os.path.join(self.prefix.bin, "keyserver-sim.exe"), "--address", self.host,
             "--port", str(PORT), "--document", self.document, "--log", self.document + ".log"],
            env=self.prefix.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection((self.host, PORT), timeout=1).close()
                return self
            except OSError:
                time.sleep(0.2)
        self.__exit__()
        raise RuntimeError("keyserver-sim did not listen on %s:%d" % (self.host, PORT))

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# -- the native comparisons --------------------------------------------------

def curl_samples(results, measure, host, folder, reps, calls):
    """curl fetching what an inquiry fetches, timed per process by hyperfine
    (its start included, as a user pays it); one sample per repetition."""
    base = "http://%s:%d/" % (host, PORT)
    command = "curl --silent --fail --noproxy '*' --max-time 30 -o %s %s -o %s %skeyinfo.xml" % (
        os.path.join(folder, "curl-root.html"), base, os.path.join(folder, "curl-keyinfo.xml"), base)
    with tempfile.NamedTemporaryFile("r", suffix=".json") as out:
        done = subprocess.run(["hyperfine", "--style", "none", "-N", "--warmup", "1", "--runs", str(reps * calls),
                               "--export-json", out.name, command],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=7200)
        if done.returncode != 0:
            results.skips[measure + "-curl"] = "curl failed against %s: %s" % (host, done.stderr.strip()[-200:])
            return
        times = json.load(out)["results"][0]["times"]
    for rep in range(reps):
        results.add_sample(measure, "curl", sum(times[rep * calls:(rep + 1) * calls]) / calls)


def first_line(command):
    try:
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              timeout=30).stdout.strip().splitlines()[0]
    except (OSError, IndexError, subprocess.SubprocessError):
        return "?"


def describe_machine():
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
               "?")
    gib = int(open("/proc/meminfo").readline().split()[1]) / 1048576
    system = next((line.split("=", 1)[1].strip().strip('"') for line in open("/etc/os-release")
                   if line.startswith("PRETTY_NAME=")), "?")
    return "%s, %d cores, %.0f GiB, load %.1f at the start; %s, Linux %s; %s; curl %s; %s" % (
        cpu, os.cpu_count() or 0, gib, os.getloadavg()[0], system, platform.release(),
        first_line(["wine", "--version"]), first_line(["curl", "--version"]).split()[1],
        first_line(["clang++-16", "--version"]))


# -- the measurements -----------------------------------------------------------

def measure_inquiry(prefix, work, shape, results):
    log("server inquiry")
    prefix.clear_cache()
    before = prefix.cache_usage()
    results.add_lines(prefix.bench(["inquiry", "--host", INQUIRY_HOST] + shape_args(shape, *shape["inquiry"]), work))
    after, inquiries = prefix.cache_usage(), results.figure("inquiry", "all", "inquiries")
    results.add_figure("inquiry", "cache", "files-per-inquiry", (after[0] - before[0]) / inquiries)
    results.add_figure("inquiry", "cache", "bytes-per-inquiry", (after[1] - before[1]) / inquiries)
    results.add_figure("inquiry", "cache", "document-copy", after[2])
    curl_samples(results, "inquiry", INQUIRY_HOST, work, shape["reps"], shape["inquiry"][1])


def measure_stream(prefix, work, shape, results, label, host):
    log("streaming %s" % label)
    measure, (warmup, calls) = "stream-" + label, shape["stream"][label]
    prefix.clear_cache()
    os.sync()  # what an earlier run left dirty is written out first, so that no run pays for it
    results.add_lines(prefix.bench(["stream", "--host", host, "--label", label]
                                   + shape_args(shape, warmup, calls), work))
    _, total, largest = prefix.cache_usage()
    results.add_figure(measure, "cache", "copy-bytes", largest)
    results.add_figure(measure, "cache", "total-bytes", total)
    prefix.clear_cache()
    curl_samples(results, measure, host, work, shape["reps"], calls)
    for path in glob.glob(os.path.join(work, "*keyinfo.xml")):
        os.unlink(path)


def measure_readers(prefix, work, shape, results, pugixml):
    for keys in READER_KEYS:
        log("readers, %d keys" % keys)
        label, path = "%dkeys" % keys, os.path.join(work, "documents", "keys-%d.xml" % keys)
        write_document(path, keys)
        warmup, calls = shape["readers"][keys]
        results.add_lines(prefix.bench(["readers", "--document", os.path.relpath(path, work), "--label", label]
                                       + shape_args(shape, warmup, calls), work))
        done = subprocess.run([pugixml, path, label, str(shape["reps"]), str(calls)], check=True,
                              stdout=subprocess.PIPE, text=True, timeout=1800)
        results.add_lines(done.stdout)


def measure_all(args, shape, work):
    results = Results()
    sizes = STREAM_SIZES if args.large else STREAM_SIZES[:-1]
    served = os.path.join(work, "served")
    os.makedirs(served, exist_ok=True)
    os.makedirs(os.path.join(work, "documents"), exist_ok=True)
    with Prefix(args.build) as prefix:
        inquiry_document = os.path.join(served, "inquiry.xml")
        write_document(inquiry_document, INQUIRY_KEYS)
        with Simulator(prefix, INQUIRY_HOST, inquiry_document):
            measure_inquiry(prefix, work, shape, results)
        for label, size, host in sizes:
            document = os.path.join(served, "stream-%s.xml" % label)
            write_document(document, INQUIRY_KEYS, size)
            with Simulator(prefix, host, document):
                measure_stream(prefix, work, shape, results, label, host)
            os.unlink(document)
        measure_readers(prefix, work, shape, results, args.pugixml)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--pugixml", required=True, help="the native pugixml-reader program")
    parser.add_argument("--doc", required=True, help="the Markdown file to write")
    parser.add_argument("--notes", help="Markdown appended as the closing notes")
    parser.add_argument("--large", action="store_true", help="also stream the 1 GiB document and record it")
    parser.add_argument("--quick", action="store_true", help="few repetitions: a check of the harness")
    args = parser.parse_args()

    args.build = os.path.abspath(args.build)
    work = os.path.join(args.build, "bench-work")
    os.makedirs(work, exist_ok=True)
    saved = os.path.join(work, "results.json")
    large_path = os.path.join(os.path.dirname(args.doc), "benchmarks-1gib.json")
    run = {"when": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
           "machine": describe_machine(), "quick": args.quick}
    run["results"] = measure_all(args, shapes(args.quick), work).to_json()
    with open(saved, "w") as f:
        json.dump(run, f, indent=1)
    results = Results.from_json(run["results"])
    large_run = any(m == "stream-1GiB" for m, _ in results.samples)
    if large_run and not run.get("quick"):
        # Kept for the runs without --large, with the 1 KiB peak of the same run that it is compared with.
        kept = {k: v for k, v in run["results"].items() if k != "skips"}
        kept = {k: [x for x in v if x[0] in ("stream-1GiB", "stream-1KiB")] for k, v in kept.items()}
        with open(large_path, "w") as f:
            json.dump(dict(run, results=kept), f, indent=1)
            f.write("\n")
    recorded = None
    if not large_run and os.path.exists(large_path):
        with open(large_path) as f:
            recorded = json.load(f)
        recorded["results"] = Results.from_json(recorded["results"])
    # served, and stored by the module and the bare sequence
    plan = {"inquiry_keys": INQUIRY_KEYS,
            "stream_sizes": [(label, n, min(n, LARGEST_STORED)) for label, n, _ in STREAM_SIZES],
            "reader_keys": READER_KEYS}
    text = Report(results, plan, run, recorded).render()
    if args.notes and os.path.exists(args.notes):
        with open(args.notes) as f:
            text += "\n" + f.read()
    with open(args.doc, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
