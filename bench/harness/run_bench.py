#!/usr/bin/env python3
"""The bench run: every measurement side by side, then docs/benchmarks.md.
Called by scripts/bench once the build is there; see that script."""

import argparse
import datetime
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents  # noqa: E402
import machine  # noqa: E402
import native  # noqa: E402
from report import Report  # noqa: E402
from results import Results  # noqa: E402
from servers import SimulatorServer, SimulatorServers  # noqa: E402
from wine import BenchPrefix  # noqa: E402

INQUIRY_HOST = "127.0.9.1"   # keyserver-sim.exe streaming a file, as every stream site
SIMULATOR_HOST = "127.0.9.2"  # keyserver-sim.exe, when the build has it
INQUIRY_KEYS = 3
# The most the module stores of an answer (TESSARY_LARGEST_KEY_DOCUMENT); the
# bare sequence stops there too. A larger document shows how soon both stop.
LARGEST_STORED = 16 << 20
# label, bytes, server address
STREAM_SIZES = [("1KiB", 1 << 10, "127.0.9.10"), ("1MiB", 1 << 20, "127.0.9.11"),
                ("16MiB", LARGEST_STORED, "127.0.9.12"), ("1GiB", 1 << 30, "127.0.9.13")]
READER_KEYS = [1, 10, 10000]


class Shapes:
    """Warm-up, repetitions and calls per batch of each measurement."""

    def __init__(self, quick):
        q = quick
        self.reps = 3 if q else 7
        # The inquiry and the readers are also timed against the earlier
        # module, a difference of a few per cent: more repetitions.
        self.compare_reps = 3 if q else 15
        self.env = (200, 2000) if q else (2000, 20000)              # warmup, calls
        self.drivers = (5, 20) if q else (20, 100)
        self.services = (5, 40) if q else (20, 200)
        self.inquiry = (2, 5) if q else (3, 20)
        self.stream = {"1KiB": (3, 5) if q else (7, 20), "1MiB": (3, 3) if q else (5, 10),
                       "16MiB": (3 if q else 5, 1), "1GiB": (3, 1)}
        self.readers = {1: 50 if q else 500, 10: 30 if q else 300, 10000: 5 if q else 20}

    def args(self, warmup, calls, reps=None):
        return ["--warmup", str(warmup), "--reps", str(reps or self.reps), "--calls", str(calls)]


def log(text):
    print("bench: " + text, file=sys.stderr, flush=True)


def measure_system(prefix, work, shapes, results):
    for state in ("absent", "installed"):
        log("driver and service inquiries, key installation %s" % state)
        prefix.bench(["machine", "--state", state], work)
        results.add_lines(prefix.bench(["drivers", "--state", state] + shapes.args(*shapes.drivers), work))
        results.add_lines(prefix.bench(["services", "--state", state] + shapes.args(*shapes.services), work))
    prefix.bench(["machine", "--state", "absent"], work)
    log("environment report")
    results.add_lines(prefix.bench(["env"] + shapes.args(*shapes.env), work))


def measure_inquiry(prefix, work, shapes, results, measure, host, compare=True):
    """With `compare`, the earlier module is timed too, with more repetitions."""
    log("server inquiry (%s)" % measure)
    prefix.clear_cache()
    before = prefix.cache_usage()
    reps = shapes.compare_reps if compare and prefix.before else shapes.reps
    text = prefix.bench(["inquiry", "--host", host, "--measure", measure] + shapes.args(*shapes.inquiry, reps=reps),
                        work, before=compare)
    results.add_lines(text)
    after = prefix.cache_usage()
    variants = (1 if measure in results.skips else 2) + (1 if compare and prefix.before else 0)
    inquiries = variants * (1 + shapes.inquiry[0] + reps * shapes.inquiry[1]) + reps * shapes.inquiry[1]
    results.add_figure(measure, "cache", "files-per-inquiry", (after[0] - before[0]) / inquiries)
    results.add_figure(measure, "cache", "bytes-per-inquiry", (after[1] - before[1]) / inquiries)
    results.add_figure(measure, "cache", "document-copy", after[2])
    native.curl_samples(results, measure, host, work, shapes.reps, shapes.inquiry[1])


def measure_simulator(prefix, work, shapes, results):
    if not os.path.exists(prefix.simulator):
        results.skips["inquiry-sim"] = "keyserver-sim.exe not built"
        return
    document = os.path.join(work, "documents", "simulator-keyinfo.xml")
    os.makedirs(os.path.dirname(document), exist_ok=True)
    with open(document, "wb") as f:
        f.write(documents.document(INQUIRY_KEYS))
    # Not against the earlier module too: the simulator has stopped reading
    # requests after some thousands in a run (see bench/notes.md).
    with SimulatorServer(prefix, SIMULATOR_HOST, document, os.path.join(work, "simulator.log")):
        measure_inquiry(prefix, work, shapes, results, "inquiry-sim", SIMULATOR_HOST, compare=False)


def measure_stream(prefix, work, shapes, results, label, host):
    reps, calls = shapes.stream[label]
    measure = "stream-" + label
    prefix.clear_cache()
    variants = ["module", "bare"] + (["bare-64k", "bare-nocache"] if label != "1KiB" else [])
    for rep in range(reps):
        order = variants[rep % len(variants):] + variants[:rep % len(variants)]
        for variant in order:
            # The pages the last run left dirty are written out now, so that
            # no run pays for the one before it.
            os.sync()
            one = Results()
            warmup = 1 if calls > 1 else 0
            one.add_lines(prefix.bench(["stream", "--host", host, "--variant", variant, "--label", label]
                                       + shapes.args(warmup, calls, reps=1), work))
            if measure in one.skips:
                results.skips[measure] = one.skips[measure]
                continue
            for value in one.samples.get((measure, variant), []):
                results.add_sample(measure, variant, value)
            for name in ("peak-private", "system-peak-private", "stored-bytes"):
                value = one.figure(measure, variant, name)
                old = results.figure(measure, variant, name)
                if value is not None:
                    results.add_figure(measure, variant, name, value if old is None else max(old, value))
    _, total, largest = prefix.cache_usage()
    results.add_figure(measure, "cache", "copy-bytes", largest)
    results.add_figure(measure, "cache", "total-bytes", total)
    prefix.clear_cache()
    native.curl_samples(results, measure, host, work, reps, calls, warmup=1 if calls > 1 else 0)
    for name in ("keyinfo.xml", "curl-keyinfo.xml"):
        path = os.path.join(work, name)
        if os.path.exists(path) and os.path.getsize(path) > (1 << 20):
            os.unlink(path)


def measure_readers(prefix, work, shapes, results, pugixml):
    folder = os.path.join(work, "documents")
    os.makedirs(folder, exist_ok=True)
    for keys in READER_KEYS:
        log("readers, %d keys" % keys)
        label = "%dkeys" % keys
        path = os.path.join(folder, "keys-%d.xml" % keys)
        with open(path, "wb") as f:
            f.write(documents.document(keys))
        calls = shapes.readers[keys]
        results.add_lines(prefix.bench(["readers", "--document", "documents/keys-%d.xml" % keys,
                                        "--label", label] + shapes.args(3, calls, reps=shapes.compare_reps), work))
        native.pugixml_samples(results, pugixml, path, label, shapes.reps, calls)


def load_large(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    return Results.from_json(data["results"]), data["when"], data["machine"]


def measure_all(args, shapes, work):
    results = Results()
    prefix = BenchPrefix(args.build)
    prefix.before = args.before
    sizes = STREAM_SIZES if args.large else STREAM_SIZES[:-1]
    sites = [(INQUIRY_HOST, "keys:%d" % INQUIRY_KEYS)] + [(host, "size:%d" % n) for _, n, host in sizes]
    try:
        log("starting the bench prefix")
        prefix.start()
        measure_system(prefix, work, shapes, results)
        measure_simulator(prefix, work, shapes, results)
        with SimulatorServers(prefix, sites, os.path.join(work, "served")):
            measure_inquiry(prefix, work, shapes, results, "inquiry", INQUIRY_HOST)
            for label, _, host in sizes:
                log("streaming %s" % label)
                measure_stream(prefix, work, shapes, results, label, host)
        measure_readers(prefix, work, shapes, results, args.pugixml)
    finally:
        prefix.stop()
    return results


def save_large(path, results, when, described):
    """Keeps the 1 GiB figures for the runs without --large, and the 1 KiB
    peak of the same run, which the 1 GiB peak is compared with."""
    large = Results()
    large.samples = {k: v for k, v in results.samples.items() if k[0] == "stream-1GiB"}
    large.figures = {k: v for k, v in results.figures.items() if k[0] in ("stream-1GiB", "stream-1KiB")}
    with open(path, "w") as f:
        json.dump({"when": when, "machine": described, "results": large.to_json()}, f, indent=1)
        f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--pugixml", required=True, help="the native pugixml-reader program")
    parser.add_argument("--doc", required=True, help="the Markdown file to write")
    parser.add_argument("--notes", help="Markdown appended as the closing notes")
    parser.add_argument("--before", help="an earlier build of the module in the build's bin folder")
    parser.add_argument("--before-rev", help="the revision it was built from")
    parser.add_argument("--large", action="store_true", help="also stream the 1 GiB document and record it")
    parser.add_argument("--quick", action="store_true", help="few repetitions: a check of the harness")
    parser.add_argument("--render", action="store_true",
                        help="measure nothing: write the document again from the last run's figures")
    args = parser.parse_args()

    args.build = os.path.abspath(args.build)
    work = os.path.join(args.build, "bench-work")
    os.makedirs(work, exist_ok=True)
    saved = os.path.join(work, "results.json")
    large_path = os.path.join(os.path.dirname(args.doc), "benchmarks-1gib.json")
    if args.render:
        with open(saved) as f:
            data = json.load(f)
        results, when, described = Results.from_json(data["results"]), data["when"], data["machine"]
        large_run = any(m == "stream-1GiB" for m, _ in results.samples)
        args.before_rev = data.get("before_rev", args.before_rev)
    else:
        when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
        described = machine.describe()
        results = measure_all(args, Shapes(args.quick), work)
        large_run = args.large
        with open(saved, "w") as f:
            json.dump({"when": when, "machine": described, "before_rev": args.before_rev if args.before else None,
                       "results": results.to_json()}, f, indent=1)
        if args.large and not args.quick:
            save_large(large_path, results, when, described)

    recorded = None if large_run else load_large(large_path)
    plan = {"inquiry_servers": [("inquiry-sim", SIMULATOR_HOST, "keyserver-sim.exe under Wine"),
                                ("inquiry", INQUIRY_HOST, "keyserver-sim.exe under Wine, streaming a file")],
            "inquiry_keys": INQUIRY_KEYS,
            # served, and stored by the module and the bare sequences
            "stream_sizes": [(label, n, min(n, LARGEST_STORED)) for label, n, _ in STREAM_SIZES],
            "reader_keys": READER_KEYS,
            "before_rev": args.before_rev}
    text = Report(results, plan, described, when, recorded).render()
    if args.notes and os.path.exists(args.notes):
        with open(args.notes) as f:
            text += "\n" + f.read()
    with open(args.doc, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
