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
        """The prefix and tessary-diag's arguments that scripts/run makes of `args`."""
        done = subprocess.run(
            ["bash", "-c", 'source "$1"; shift; parse_arguments "$@"; printf "%s\\n" "$prefix" "${diag_arguments[@]}"',
             "bash", self.RUN] + list(args), cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().split("\n")[:-1]
        return lines[0], lines[1:]

    def test_the_arguments_go_to_tessary_diag_with_doctor_only_when_no_inquiry_is_named(self):
        with tempfile.TemporaryDirectory() as folder:
            here = os.path.realpath(folder)
            cases = [
                ([], "", ["doctor"]),
                (["--json"], "", ["--json", "doctor"]),
                (["all"], "", ["all"]),
                (["--json", "drivers", "usb"], "", ["--json", "drivers", "usb"]),
                (["--json", "server", "127.0.0.1"], "", ["--json", "server", "127.0.0.1"]),
                (["--log", "/srv/tessary/x.log", "keys"], "", ["--log", "/srv/tessary/x.log", "keys"]),
                (["--log", "x.log", "--module", "Z:\\m\\Tessary.dll", "env"], "",
                 ["--log", here + "/x.log", "--module", "Z:\\m\\Tessary.dll", "env"]),
                (["--help"], "", ["--help"]),
                (["/?"], "", ["/?"]),
                (["--version"], "", ["--version"]),
                (["--prefix", folder, "--json", "env"], here, ["--json", "env"]),
                (["--json", "--prefix=" + folder], here, ["--json", "doctor"]),
                (["--arch", "win32", "doctor"], "", ["doctor"]),
                # After the inquiry everything is the inquiry's, --prefix included.
                (["server", "keys", "--prefix", "x"], "", ["server", "keys", "--prefix", "x"]),
            ]
            for args, prefix, passed in cases:
                with self.subTest(args=args):
                    self.assertEqual(self.arguments(*args, cwd=folder), (prefix, passed))

    def test_an_option_without_its_value_is_bad_usage(self):
        for args, message in ((["--prefix"], "--prefix needs a folder"), (["--json", "--prefix="], "--prefix needs a folder"),
                              (["--prefix", "/no/such/prefix"], "--prefix /no/such/prefix: there is no such folder"),
                              (["--arch", "win16"], "--arch is win64 or win32"),
                              (["--log"], "--log needs a file name"), (["--json", "--module"], "--module needs a file name")):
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
            "scripts/run: running tessary-diag --json doctor in C:\\Tessary Demo"])

    def test_the_readme_shows_what_the_main_job_prints(self):
        if not WINDOWS_64_BIT:
            self.skipTest("the README's samples are the win64 demo's; the win32 pass diagnoses the win32 demo instead")
        # Real runs: the shipped build, the demo installation, `doctor` and `all`.
        done = subprocess.run([os.path.join(SCRIPTS, "readme-samples"), "--check"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=900)
        self.assertEqual(done.returncode, 0, (done.stdout + done.stderr).decode())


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
