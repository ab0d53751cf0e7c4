"""The native programs the module is compared with: curl fetching what the
module fetches, timed by hyperfine (process start included, as a user
running curl pays it), and pugixml-reader parsing the same documents."""

import json
import os
import subprocess
import tempfile


def curl_inquiry_command(host, folder):
    base = "http://%s:6002/" % host
    # Bounded: a server that stops answering fails the run instead of holding it.
    return ["curl", "--silent", "--fail", "--noproxy", "*", "--max-time", "30",
            "-o", os.path.join(folder, "curl-root.html"), base,
            "-o", os.path.join(folder, "curl-keyinfo.xml"), base + "keyinfo.xml"]


class CommandFailed(Exception):
    pass


def time_runs(command, runs, warmup=1):
    """Seconds of each of `runs` runs of `command`, by hyperfine; CommandFailed
    when a run fails."""
    with tempfile.NamedTemporaryFile("r", suffix=".json", delete=False) as out:
        path = out.name
    try:
        done = subprocess.run(["hyperfine", "--style", "none", "-N", "--warmup", str(warmup), "--runs", str(runs),
                               "--export-json", path, " ".join(quote(a) for a in command)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=7200)
        if done.returncode != 0:
            raise CommandFailed(done.stderr.strip().splitlines()[-1] if done.stderr.strip() else "failed")
        with open(path) as f:
            return json.load(f)["results"][0]["times"]
    finally:
        os.unlink(path)


def quote(arg):
    return "'%s'" % arg if any(c in arg for c in " *?[]") else arg


def curl_samples(results, measure, host, folder, reps, calls, warmup=1):
    """One sample per repetition: the mean of `calls` curl runs. A failing
    curl is told as a skip of (measure + "-curl")."""
    try:
        times = time_runs(curl_inquiry_command(host, folder), reps * calls, warmup)
    except CommandFailed as failure:
        results.skips[measure + "-curl"] = "curl failed against %s: %s" % (host, failure)
        return
    for rep in range(reps):
        chunk = times[rep * calls:(rep + 1) * calls]
        results.add_sample(measure, "curl", sum(chunk) / len(chunk))
    results.add_figure(measure, "curl", "stored-bytes",
                       os.path.getsize(os.path.join(folder, "curl-keyinfo.xml")))


def pugixml_samples(results, program, document, label, reps, calls):
    done = subprocess.run([program, document, label, str(reps), str(calls)], check=True,
                          stdout=subprocess.PIPE, text=True, timeout=1800)
    results.add_lines(done.stdout)
