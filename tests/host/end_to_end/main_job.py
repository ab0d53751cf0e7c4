#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, scripts/run, the main job, and
the README's sample of what it prints. One CTest test,
host_end_to_end.MainJob, run through tests/support/run_group.py."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import SCRIPTS, TIMEOUT, parse_report, WINDOWS_64_BIT  # noqa: E402


class MainJobTest(unittest.TestCase):
    """scripts/run's arguments, and the README's sample of what it prints."""

    RUN = os.path.join(SCRIPTS, "run")

    def arguments(self, *args, cwd=None):
        """The prefix and tessary-diag's arguments that scripts/run makes of `args`
        ("usage" where scripts/run shows its own)."""
        done = subprocess.run(
            ["bash", "-c", 'source "$1"; shift; parse_arguments "$@"; '
             'if [ "$help" = 1 ]; then printf "%s\\nusage\\n" "$prefix"; exit; fi; '
             'printf "%s\\n" "$prefix" "${diag_arguments[@]}"',
             "bash", self.RUN] + list(args), cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().split("\n")[:-1]
        return lines[0], lines[1:] if lines[1:] != ["usage"] else "usage"

    def test_the_arguments_go_to_tessary_diag_with_doctor_only_when_no_inquiry_is_named(self):
        # The inquiry comes first, the options given before it after it, so that an
        # inquiry's own option (--html, -v) works before it too; every file name of
        # an option is the caller's, before the inquiry or after it.
        with tempfile.TemporaryDirectory() as folder:
            here = os.path.realpath(folder)
            cases = [
                ([], "", ["doctor"]),
                (["--json"], "", ["doctor", "--json"]),
                (["all"], "", ["all"]),
                (["--json", "drivers", "usb"], "", ["drivers", "usb", "--json"]),
                (["--json", "server", "127.0.0.1"], "", ["server", "127.0.0.1", "--json"]),
                (["--log", "/srv/tessary/x.log", "keys"], "", ["keys", "--log", "/srv/tessary/x.log"]),
                (["--log", "x.log", "--module", "Z:\\m\\Tessary.dll", "env"], "",
                 ["env", "--log", here + "/x.log", "--module", "Z:\\m\\Tessary.dll"]),
                (["--html", "r.html"], "", ["doctor", "--html", here + "/r.html"]),
                (["--prom=m/t.prom", "--offline", "-v"], "", ["doctor", "--prom", here + "/m/t.prom", "--offline", "-v"]),
                (["--server", "127.0.0.1", "--timeout", "5"], "", ["doctor", "--server", "127.0.0.1", "--timeout", "5"]),
                (["--ignore", "server-no-answer", "--role=server"], "",
                 ["doctor", "--ignore", "server-no-answer", "--role", "server"]),
                (["--log", "rel.log", "doctor", "--html", "rel2.html"], "",
                 ["doctor", "--html", here + "/rel2.html", "--log", here + "/rel.log"]),
                (["all", "--html=/tmp/a.html", "--log", "a.log"], "", ["all", "--html", "/tmp/a.html", "--log", here + "/a.log"]),
                (["keys", "--file", "k.xml"], "", ["keys", "--file", here + "/k.xml"]),
                # The window takes the doctor's options alone.
                (["--window"], "", []),
                (["--window", "--server", "127.0.0.1", "--html", "r.html"], "",
                 ["--server", "127.0.0.1", "--html", here + "/r.html"]),
                (["--window", "doctor", "--role", "client"], "", ["--role", "client"]),
                (["--help"], "", "usage"),
                (["/?"], "", "usage"),
                (["--json", "-h"], "", "usage"),
                (["doctor", "--help"], "", ["doctor", "--help"]),
                (["--version"], "", ["--version"]),
                (["--prefix", folder, "--json", "env"], here, ["env", "--json"]),
                (["--json", "--prefix=" + folder], here, ["doctor", "--json"]),
                (["--arch", "win32", "doctor"], "", ["doctor"]),
                # After the inquiry everything is the inquiry's, --prefix included.
                (["server", "keys", "--prefix", "x"], "", ["server", "keys", "--prefix", "x"]),
            ]
            for args, prefix, passed in cases:
                with self.subTest(args=args):
                    self.assertEqual(self.arguments(*args, cwd=folder), (prefix, passed))

    def test_help_is_its_own_usage(self):
        done = subprocess.run([self.RUN, "--help"], stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        usage = done.stdout.decode()
        self.assertTrue(usage.startswith("scripts/run [--arch win64|win32] [--prefix DIR]"), usage)
        for named in ("--arch win64|win32", "--prefix DIR", "doctor (the default), all", "--html FILE", "--prom FILE",
                      "--offline", "taken\nfrom the folder scripts/run was started in"):
            self.assertIn(named, usage)

    def test_an_option_without_its_value_is_bad_usage(self):
        for args, message in ((["--prefix"], "--prefix needs a folder"), (["--json", "--prefix="], "--prefix needs a folder"),
                              (["--prefix", "/no/such/prefix"], "--prefix /no/such/prefix: there is no such folder"),
                              (["--arch", "win16"], "--arch is win64 or win32"),
                              (["--log"], "--log needs a file name"), (["--json", "--module"], "--module needs a file name"),
                              (["--html"], "--html needs a file name"), (["--prom="], "--prom needs a file name"),
                              (["doctor", "--server"], "--server needs a host")):
            with self.subTest(args=args):
                done = subprocess.run([self.RUN] + args, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
                self.assertEqual(done.returncode, 2)
                self.assertIn("scripts/run: " + message, done.stderr.decode())

    def test_its_steps_go_to_standard_error_and_the_doctors_document_alone_to_standard_output(self):
        done = subprocess.run([self.RUN, "--json"], stdin=subprocess.DEVNULL, capture_output=True, timeout=900)
        self.assertEqual(done.returncode, 0, done.stderr)
        report = parse_report(done.stdout)
        self.assertEqual((report["command"], report["exitCode"]), ("doctor", 0))
        steps = [line for line in done.stderr.decode().splitlines() if line.startswith("scripts/run: ")]
        self.assertEqual([re.sub(r" \(.*", "", line) for line in steps if "the first time only" not in line], [
            "scripts/run: building the shipped libraries and programs",
            "scripts/run: installing them as a Windows user unpacks them",
            "scripts/run: installing the demo hardware-key installation in it",
            "scripts/run: running tessary-diag doctor --json in C:\\Tessary Demo"])

    def test_two_runs_at_once_both_end_well_and_write_where_the_caller_is(self):
        # Runs of one checkout take turns (the build, the install, the demo's
        # service); the doctor's own options stand before the inquiry scripts/run
        # adds, their files in the caller's folder.
        arch = [] if WINDOWS_64_BIT else ["--arch", "win32"]
        with tempfile.TemporaryDirectory() as folder:
            runs = [subprocess.Popen([self.RUN] + arch + args, cwd=folder, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    for args in (["--html", "report.html", "--prom", "report.prom", "-v"], ["--json"])]
            ended = [run.communicate(timeout=900) for run in runs]
            for run, (_, errors) in zip(runs, ended):
                self.assertEqual(run.returncode, 0, errors.decode())
            report = parse_report(ended[1][0])
            self.assertEqual({v["area"]: v["verdict"] for v in report["verdicts"]},
                             {area: "ok" for area in ("drivers", "services", "environment", "server", "keys")})
            with open(os.path.join(folder, "report.html"), encoding="utf-8") as f:
                self.assertIn("Key drivers", f.read())
            with open(os.path.join(folder, "report.prom"), encoding="utf-8") as f:
                self.assertIn('tessary_doctor_exit_code 0\n', f.read())
            self.assertIn(b"TESSARY :", ended[0][0])  # -v: the module's lines under each area

    def test_the_readme_shows_what_the_main_job_prints(self):
        if not WINDOWS_64_BIT:
            self.skipTest("the README's samples are the win64 demo's; the win32 pass diagnoses the win32 demo instead")
        # Real runs: the shipped build, the demo installation, `doctor` and `all`.
        done = subprocess.run([os.path.join(SCRIPTS, "readme-samples"), "--check"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=900)
        self.assertEqual(done.returncode, 0, (done.stdout + done.stderr).decode())


    def test_the_readmes_picture_was_drawn_from_the_report_of_now(self):
        if not WINDOWS_64_BIT:
            self.skipTest("the README's picture is the win64 demo's; the win32 pass diagnoses the win32 demo instead")
        with tempfile.TemporaryDirectory() as folder:
            report = os.path.join(folder, "report.html")
            done = subprocess.run([self.RUN, "--html", report], stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=900)
            self.assertEqual(done.returncode, 0, done.stderr)
            picture = os.path.join(os.path.dirname(SCRIPTS), "docs", "doctor-report.png")
            checked = subprocess.run([os.path.join(SCRIPTS, "report-stamp"), "check", report, picture],
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
            self.assertEqual(checked.returncode, 0, (checked.stdout + checked.stderr).decode())

    def test_the_demo_on_32_bit_windows_is_healthy(self):
        if WINDOWS_64_BIT:
            self.skipTest("the win64 demo is the README's sample, checked above; this is the win32 pass's")
        done = subprocess.run([self.RUN, "--arch", "win32", "--json", "doctor"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=900)
        self.assertEqual(done.returncode, 0, (done.stdout + done.stderr).decode())
        report = parse_report(done.stdout)
        self.assertEqual({v["area"]: v["verdict"] for v in report["verdicts"]},
                         {area: "ok" for area in ("drivers", "services", "environment", "server", "keys")})
        self.assertEqual((report["machine"]["windows64Bit"], report["machine"]["moduleSees64Bit"]), (False, False))


if __name__ == "__main__":
    unittest.main()
