#!/usr/bin/env python3
"""gtest-run's verdicts: the probe (ExitProbe.cpp) run through it, ending
each way a test program can end, with a log of forgiven crashes of its own.
Only a crash at exit after a recorded pass may be forgiven; everything else
must fail, and say why."""
import os
import re
import stat
import subprocess
import tempfile
import unittest

GTEST_RUN = os.environ["TESSARY_GTEST_RUN"]
WINE_RUN = os.environ["TESSARY_WINE_RUN"]
PROBE = os.environ["TESSARY_EXIT_PROBE_PROGRAM"]
CASE = "ExitProbe.EndsAsTold"

# (name, probe mode, signal the Wine process dies of after the program ended,
#  passes, what the launcher says, how the forgiven crash is logged)
CASES = [
    ("pass", "pass", None, True, None, None),
    ("failure", "fail", None, False, "its result file records no pass", None),
    ("crash in the case", "crash-in-case", None, False, "no result file", None),
    # Wine ends the program with status 5, or 0 when its debugger took it over.
    ("crash at exit after a pass", "crash-at-exit", None, True, "forgiven", r"exit status [50]"),
    ("crash at exit after a failure", "fail-then-crash-at-exit", None, False, "its result file records no pass", None),
    ("status 5 at exit without a page fault", "status-5-at-exit", None, False,
     "records a pass, but the program did not end cleanly", None),
    ("status 0 before the result", "status-0-in-case", None, False, "no result file", None),
    ("SIGSEGV after a pass", "pass", "SEGV", True, "forgiven", "killed by SIGSEGV"),
    ("SIGTERM after a pass", "pass", "TERM", False, "records a pass, but the program did not end cleanly", None),
]


class LauncherVerdicts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="launcher-check-")
        self.log = os.path.join(self.folder.name, "forgiven.log")

    def tearDown(self):
        self.folder.cleanup()

    def runner(self, signal_name):
        """wine-run itself, or wine-run followed by the Wine process dying of a signal."""
        if signal_name is None:
            return WINE_RUN
        path = os.path.join(self.folder.name, "dies-of-" + signal_name)
        with open(path, "w") as script:
            script.write('#!/bin/sh\nulimit -c 0\n"%s" "$@"\nkill -%s $$\n' % (WINE_RUN, signal_name))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def forgiven(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def test_each_ending_gets_its_verdict(self):
        for name, mode, signal_name, passes, says, logged in CASES:
            with self.subTest(name):
                if os.path.exists(self.log):
                    os.remove(self.log)
                env = dict(os.environ, TESSARY_EXIT_PROBE=mode, TESSARY_FORGIVEN_LOG=self.log)
                done = subprocess.run(
                    [GTEST_RUN, self.runner(signal_name), PROBE, "--gtest_filter=" + CASE,
                     "--gtest_also_run_disabled_tests"],
                    env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                stderr = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode == 0, passes, stderr)
                if says is not None:
                    self.assertIn(says, stderr)
                if logged is None:
                    self.assertEqual(self.forgiven(), [])
                else:
                    forgiven = self.forgiven()
                    self.assertEqual(len(forgiven), 1, forgiven)
                    self.assertRegex(forgiven[0], "^" + re.escape(
                        CASE + " (launcher_exit_probe): passed, then crashed at exit: ") + logged + "$")


if __name__ == "__main__":
    unittest.main()
