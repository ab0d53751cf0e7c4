#!/usr/bin/env python3
"""tessary-diag end to end, the files it writes (--prom, --html) as a
scheduled task and a metrics collector see them: each put in place whole or
not at all, whatever ends the run (a held target, a deadline, a kill), and
no temporary file of a run left standing once a later run has been; the
metrics of problems accepted with --ignore against the shipped alerts. One
CTest test, host_end_to_end.Outputs, run through tests/support/run_group.py."""
import contextlib
import glob
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import (BIN, DIAG, SCRIPTS, TIMEOUT, WINE_RUN, diag, holding, parse_report, wait_until,  # noqa: E402
                           windows_path)
from metrics_files import metrics_file  # noqa: E402

# This suite's loopback addresses, one per test that listens.
ADDRESS_KILLED = "127.0.32.1"
ADDRESS_DEADLINE = "127.0.32.2"
ADDRESS_REFUSING = "127.0.32.3"
ADDRESS_INTERRUPTED = "127.0.32.4"
ADDRESS_CRASHED = "127.0.32.5"
# A Tessary.dll whose GetEnvironmentVar and GetNetworkServerDetails fault.
FAULTING_MODULE = os.path.join(BIN, "faulting-module", "Tessary.dll")
ALERTS = os.path.join(SCRIPTS, "..", "packaging", "prometheus", "tessary-alerts.yml")

# Wine maps the names of unix files by the locale's character set.
UTF8_LOCALE = {"LC_ALL": "C.UTF-8"}
# The two files a run writes, and what each must hold once written.
OUTPUTS = (("--prom", "tessary.prom", b"tessary_doctor_exit_code "), ("--html", "report.html", b"</html>\n"))


def prefix_temp_folders():
    """The prefix's folders for temporary files (%TEMP%), as unix paths."""
    prefix = subprocess.run([WINE_RUN, "--prefix"], capture_output=True, text=True, timeout=TIMEOUT).stdout.strip()
    users = os.path.join(prefix, "drive_c", "users", "*")
    return [path for pattern in ("AppData/Local/Temp", "Temp")
            for path in glob.glob(os.path.join(users, pattern)) if os.path.isdir(path)]


def run_files(folder, process_id=None):
    """The temporary files and folders of runs in `folder` (all runs', or one process's)."""
    names = [name for name in os.listdir(folder) if name.startswith("tessary-") and name.endswith(".tmp")]
    if process_id is None:
        return names
    return [name for name in names if name.split("-")[2] == str(process_id)]


class SilentListener:
    """A key server that accepts connections and never answers."""

    def __init__(self, address, port=6002):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, port))
        self.listener.listen(8)
        self.clients = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accepted(self):
        return bool(self.clients)

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.clients.append(client)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # A listener closed while accept() waits would listen on.
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        for client in self.clients:
            client.close()


def series_text(name, labels, instance):
    """A sample of a metrics file as promtool's input series, scraped from `instance`."""
    escaped = ",".join('%s="%s"' % (label, value.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n"))
                       for label, value in (("instance", instance), ("job", "windows")) + labels)
    return "%s{%s}" % (name, escaped)


def alert_test(name, files, expected):
    """A promtool unit test of the shipped alerts: the samples of `files`
    ({instance: samples}) scraped every minute for 40 minutes; `expected`
    ({alert: [exp_alerts]}) at 35 minutes, every alert not named silent."""
    series = [{"series": series_text(metric, labels, instance), "values": "%sx40" % repr(value)}
              for instance, samples in files.items() for (metric, labels), value in sorted(samples.items())]
    alerts = ("TessaryAreaFailed", "TessaryKeyServerUnreachable", "TessaryAllLicencesInUse", "TessaryDoctorNotRun")
    return {"name": name, "interval": "1m", "input_series": series,
            "alert_rule_test": [{"eval_time": "35m", "alertname": alert, "exp_alerts": expected.get(alert, [])}
                                for alert in alerts]}


def earlier_outputs(folder):
    """An earlier run's --html and --prom files in `folder`: their arguments and bytes."""
    kept = {}
    args = []
    for option, name, _ in OUTPUTS:
        path = os.path.join(folder, name)
        kept[name] = ("earlier %s\n" % name).encode()
        with open(path, "wb") as f:
            f.write(kept[name])
        args += [option, windows_path(path)]
    return args, kept


@contextlib.contextmanager
def full_disk():
    """A folder on a file system of its own (a 64 KiB tmpfs, mounted for the
    block) with no byte left; skips the test where it cannot be mounted."""
    folder = tempfile.mkdtemp(prefix="full-")
    try:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], capture_output=True)
        if done.returncode != 0:
            raise unittest.SkipTest("a tmpfs cannot be mounted here (root is needed): %s" % done.stderr.decode())
        try:
            yield folder
        finally:
            subprocess.run(["umount", folder], check=True)
    finally:
        os.rmdir(folder)


def fill(folder):
    """Takes every byte left in `folder`'s file system."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass


def read(path):
    with open(path, "rb") as f:
        return f.read()


class OutputsTest(unittest.TestCase):
    """--prom and --html put in place whole, or the earlier file kept."""

    def test_metrics_by_names_outside_the_ansi_code_page_are_written_by_that_name(self):
        # Chinese and Russian "metrics": neither is in the ANSI code page of the suites' Wine.
        for name in ("\u6307\u6807.prom", "\u041c\u0435\u0442\u0440\u0438\u043a\u0438.prom"):
            with self.subTest(name=name), tempfile.TemporaryDirectory() as work:
                done = diag("doctor", "--offline", "--prom", name, cwd=work, env=UTF8_LOCALE)
                self.assertIn(done.returncode, (0, 1), done.stderr)
                self.assertEqual(os.listdir(work), [name])
                self.assertIn(b"tessary_doctor_exit_code %d\n" % done.returncode, read(os.path.join(work, name)))

    def test_a_file_is_replaced_by_a_new_one_and_stands_alone(self):
        # A rename over the target, never a rewrite in place: a reader that
        # has the earlier file open keeps reading the earlier bytes.
        for option, name, written in OUTPUTS:
            with self.subTest(option=option), tempfile.TemporaryDirectory() as folder:
                target = os.path.join(folder, name)
                with open(target, "wb") as f:
                    f.write(b"earlier\n")
                with open(target, "rb") as reader:
                    before = os.fstat(reader.fileno()).st_ino
                    done = diag("doctor", "--offline", option, windows_path(target))
                    self.assertIn(done.returncode, (0, 1), done.stderr)
                    self.assertEqual(reader.read(), b"earlier\n")
                self.assertNotEqual(os.stat(target).st_ino, before)
                self.assertIn(written, read(target))
                self.assertEqual(os.listdir(folder), [name])

    def test_a_held_target_is_bad_usage_and_keeps_its_bytes(self):
        for option, name, _ in OUTPUTS:
            with self.subTest(option=option), tempfile.TemporaryDirectory() as folder:
                target = os.path.join(folder, name)
                with open(target, "wb") as f:
                    f.write(b"earlier\n")
                with holding(target, "write"):
                    done = diag("--json", "doctor", "--offline", option, windows_path(target))
                self.assertEqual(done.returncode, 2, done.stderr)
                report = parse_report(done.stdout)
                self.assertEqual(report["exitCode"], 2)
                message = "%s %s: " % (option, windows_path(target))
                self.assertIn("tessary-diag: " + message, done.stderr.decode())
                self.assertIn("could not be put in place", done.stderr.decode())
                self.assertIn(windows_path(target) + " is left as it was", done.stderr.decode())
                self.assertTrue(any(note.startswith(message) for note in report["notes"]), report["notes"])
                self.assertEqual(read(target), b"earlier\n")
                self.assertEqual(os.listdir(folder), [name])

    def test_a_full_disk_keeps_the_earlier_file_and_says_so(self):
        for option, name, _ in OUTPUTS:
            with self.subTest(option=option), full_disk() as folder:
                target = os.path.join(folder, name)
                with open(target, "wb") as f:
                    f.write(b"earlier\n")
                fill(folder)
                done = diag("doctor", "--offline", option, windows_path(target))
                self.assertEqual(done.returncode, 2, done.stderr)
                stderr = done.stderr.decode()
                self.assertIn("%s %s: " % (option, windows_path(target)), stderr)
                # ERROR_DISK_FULL, in the system's words (Wine's are not Windows').
                self.assertRegex(stderr, r"could not be written whole \([^\n]+ \(error 112\)\); %s is left as it was"
                                 % re.escape(windows_path(target)))
                self.assertNotIn("is written to", stderr)
                self.assertEqual(read(target), b"earlier\n")
                self.assertEqual(sorted(os.listdir(folder)), ["filler", name])

    def test_a_run_that_ends_at_its_deadline_writes_its_metrics_whole(self):
        with SilentListener(ADDRESS_DEADLINE), tempfile.TemporaryDirectory() as folder:
            target = os.path.join(folder, "tessary.prom")
            done = diag("doctor", "--server", ADDRESS_DEADLINE, "--timeout", "2", "--prom", windows_path(target))
            self.assertEqual(done.returncode, 1, done.stderr)
            metrics = read(target).decode("utf-8")
            self.assertIn('tessary_doctor_problem{area="server",rule="server-silent",verdict="failure"} 1\n',
                          metrics)
            self.assertIn("tessary_doctor_exit_code 1\n", metrics)
            self.assertEqual(os.listdir(folder), ["tessary.prom"])

    def test_a_killed_runs_files_are_removed_by_the_next_run(self):
        temp_folders = prefix_temp_folders()
        self.assertTrue(temp_folders, "the prefix has no folder for temporary files")
        with SilentListener(ADDRESS_KILLED) as server, tempfile.TemporaryDirectory() as folder:
            args = ["--prom", windows_path(os.path.join(folder, "tessary.prom")),
                    "--html", windows_path(os.path.join(folder, "report.html"))]
            killed = subprocess.Popen([WINE_RUN, DIAG, "doctor", "--server", ADDRESS_KILLED, "--timeout", "30"] + args,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                # Killed while it waits for the server: its files are made.
                wait_until(server.accepted, "the server inquiry's connection", seconds=30)
                left = run_files(folder)
                self.assertEqual(len(left), 2, os.listdir(folder))
                process_id = left[0].split("-")[2]
                left_in_temp = [name for temp in temp_folders for name in run_files(temp, process_id)]
                self.assertTrue(left_in_temp, "no temporary file of the run in %s" % temp_folders)
            finally:
                killed.send_signal(signal.SIGKILL)
                killed.wait(timeout=TIMEOUT)
            self.assertEqual(sorted(run_files(folder)), sorted(left))
            done = diag("doctor", "--offline", *args)
            self.assertIn(done.returncode, (0, 1), done.stderr)
            self.assertEqual(sorted(os.listdir(folder)), ["report.html", "tessary.prom"])
            for temp in temp_folders:
                self.assertEqual(run_files(temp, process_id), [], temp)

    def test_accepted_problems_are_marked_and_fire_no_shipped_alert(self):
        # A client whose key server refuses; the accepting run accepts every
        # problem the plain run found, as its scheduled task would.
        with tempfile.TemporaryDirectory() as folder:
            files = {}
            runs = {"plain": [], "accepting": None}
            for name in ("plain", "accepting"):
                if name == "accepting":
                    rules = sorted({dict(labels)["rule"] for (metric, labels) in files["plain"]
                                    if metric == "tessary_doctor_problem"})
                    self.assertIn("server-refused", rules)
                    runs[name] = [argument for rule in rules for argument in ("--ignore", rule)]
                target = os.path.join(folder, name + ".prom")
                done = diag("doctor", "--role", "client", "--server", ADDRESS_REFUSING, *runs[name],
                            "--prom", windows_path(target), cwd=folder)
                self.assertEqual(done.returncode, {"plain": 1, "accepting": 0}[name], done.stderr)
                files[name] = metrics_file(target)[0]
            plain, accepting = files["plain"], files["accepting"]

            def status(samples, area):
                return {dict(labels)["status"]: value for (metric, labels), value in samples.items()
                        if metric == "tessary_doctor_area_status" and dict(labels)["area"] == area}
            problem_areas = {dict(labels)["area"] for (metric, labels) in plain if metric == "tessary_doctor_problem"}
            for area in ("drivers", "services", "environment", "server", "keys"):
                with self.subTest(area=area):
                    if area in problem_areas:
                        self.assertEqual(status(accepting, area),
                                         {"ok": 0, "warning": 0, "failure": 0, "not_applicable": 0, "accepted": 1})
                    else:
                        self.assertEqual(status(accepting, area), status(plain, area))
                    self.assertEqual(status(plain, area)["accepted"], 0)
            # The problems carry the mark; every other series is the plain run's.
            marked = {(metric, labels + (("accepted", "true"),)): value for (metric, labels), value in plain.items()
                      if metric == "tessary_doctor_problem"}
            self.assertEqual({key: value for key, value in accepting.items() if key[0] == "tessary_doctor_problem"},
                             marked)
            unjudged = ("tessary_doctor_area_status", "tessary_doctor_problem", "tessary_doctor_exit_code",
                        "tessary_doctor_last_run_timestamp_seconds", "tessary_doctor_duration_seconds")
            self.assertEqual({key: value for key, value in accepting.items() if key[0] not in unjudged},
                             {key: value for key, value in plain.items() if key[0] not in unjudged})

            # The shipped alerts on both files: the plain run's server area
            # fires, nothing of the accepting run's does.
            server = {key: value for key, value in plain.items()
                      if key[0] == "tessary_info" or dict(key[1]).get("area") == "server"}
            labels = {"severity": "critical", "instance": "plain:9182", "job": "windows", "area": "server"}
            expected = {
                "TessaryAreaFailed": [{"exp_labels": dict(labels, status="failure"), "exp_annotations": {
                    "summary": "plain:9182: the doctor's server area failed",
                    "description": "tessary-diag doctor has judged the server area of plain:9182 a failure for 15 "
                                   "minutes; tessary-diag doctor on the machine says why and what to do."}}],
                "TessaryKeyServerUnreachable": [{"exp_labels": dict(labels, rule="server-refused", verdict="failure"),
                                                 "exp_annotations": {
                    "summary": "plain:9182: the key server is unreachable (server-refused)",
                    "description": "The client plain:9182 has not reached its key server for 15 minutes (doctor rule "
                                   "server-refused)."}}],
            }
            tests = {"rule_files": [os.path.abspath(ALERTS)], "evaluation_interval": "1m",
                     "tests": [alert_test("accepted", {"accepting:9182": accepting}, {}),
                               alert_test("plain", {"plain:9182": server}, expected)]}
            # JSON is YAML too.
            test_file = os.path.join(folder, "alerts.test.yml")
            with open(test_file, "w") as f:
                json.dump(tests, f)
            done = subprocess.run(["promtool", "test", "rules", test_file], capture_output=True, timeout=TIMEOUT)
            self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())

    def assert_nothing_left(self, folder, kept, process_id):
        """The earlier files byte for byte, and no temporary file of the run anywhere."""
        self.assertEqual(sorted(os.listdir(folder)), sorted(kept))
        for name, data in kept.items():
            self.assertEqual(read(os.path.join(folder, name)), data, name)
        for temp in prefix_temp_folders():
            self.assertEqual(run_files(temp, process_id), [], temp)

    def test_an_interrupted_doctor_keeps_the_earlier_files_and_says_what_it_did_not_finish(self):
        # Ctrl-C as Wine delivers it: SIGINT, a CTRL_C_EVENT to the program.
        for json_wanted in (True, False):
            with self.subTest(json=json_wanted), SilentListener(ADDRESS_INTERRUPTED) as server, \
                    tempfile.TemporaryDirectory() as folder:
                outputs, kept = earlier_outputs(folder)
                args = (["--json"] if json_wanted else []) + ["doctor", "--server", ADDRESS_INTERRUPTED] + outputs
                running = subprocess.Popen([WINE_RUN, DIAG] + args, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    wait_until(server.accepted, "the server inquiry's connection", seconds=30)
                    (process_id,) = {name.split("-")[2] for name in run_files(folder)}
                    running.send_signal(signal.SIGINT)
                    interrupted = time.monotonic()
                    stdout, stderr = running.communicate(timeout=TIMEOUT)
                    ended = time.monotonic() - interrupted
                finally:
                    running.kill()
                    running.wait(timeout=TIMEOUT)
                self.assertEqual(running.returncode, 6, stderr)
                # At once, not at the server's deadline (30 s by default).
                self.assertLess(ended, 10)
                self.assertIn(b"tessary-diag: the run was interrupted (Ctrl-C or Ctrl-Break)", stderr)
                self.assert_nothing_left(folder, kept, process_id)
                reason = "the run was interrupted before this area was checked to its end"
                if json_wanted:
                    report = parse_report(stdout)
                    self.assertEqual(report["exitCode"], 6)
                    self.assertEqual(len(report["notes"]), 1, report["notes"])
                    self.assertIn("interrupted", report["notes"][0])
                    told = {v["area"]: (v["rule"], v["reason"]) for v in report["verdicts"]}
                    for area in ("server", "keys"):
                        self.assertEqual(told[area], ("run-interrupted", reason), area)
                    # What had ended before is judged as it was found.
                    for area in ("drivers", "services", "environment"):
                        self.assertNotEqual(told[area][0], "run-interrupted", area)
                    self.assertEqual([i["inquiry"] for i in report["inquiries"]][-1], "env")
                else:
                    self.assertIn(("Network key server: " + reason).encode(), stdout)

    def test_a_crash_is_never_success(self):
        # The module's export faults on the host's thread (env, and doctor's
        # environment inquiry) and on the server inquiry's own (server).
        module = ["--module", windows_path(FAULTING_MODULE)]
        unfinished = ("environment", "server", "keys")
        cases = [(["--json"] + module + ["env"], None),
                 (["--json"] + module + ["server", ADDRESS_CRASHED], None),
                 (["--json"] + module + ["doctor", "--server", ADDRESS_CRASHED], unfinished),
                 (module + ["doctor", "--server", ADDRESS_CRASHED], unfinished)]
        for args, crashed_areas in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as folder:
                outputs, kept = earlier_outputs(folder) if "doctor" in args else ([], {})
                done = diag(*(args + outputs))
                self.assertEqual(done.returncode, 7, done.stderr)
                stderr = done.stderr.decode("utf-8", "replace")
                self.assertIn("tessary-diag: the run crashed: exception 0xC0000005 at ", stderr)
                process_id = re.search(r"faulting in process (\d+)", stderr).group(1)
                self.assert_nothing_left(folder, kept, process_id)
                if "--json" not in args:
                    self.assertIn(b"Network key server: the run crashed (exception 0xC0000005 at ", done.stdout)
                    continue
                report = parse_report(done.stdout)
                self.assertEqual(report["exitCode"], done.returncode)
                self.assertIn("the run crashed: exception 0xC0000005 at ", report["notes"][0])
                if crashed_areas is not None:
                    told = {v["area"]: v["rule"] for v in report["verdicts"]}
                    self.assertEqual({area for area, rule in told.items() if rule == "host-crashed"},
                                     set(crashed_areas))


if __name__ == "__main__":
    unittest.main()
