#!/usr/bin/env python3
"""gtest-run's verdicts: the probe (ExitProbe.cpp) run through it, ending
each way a test program can end, with a log of forgiven crashes of its own.
Only a crash at exit after a recorded pass, on the first run alone, may be
forgiven, and a skip only with its reason; everything else must fail, and
say why."""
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
# The pass the launcher is run in, which its log lines name.
PASS = os.environ.get("TESSARY_WINE_ARCH") or "win64"
OTHER_PASS = "win32" if PASS == "win64" else "win64"


def forgiven_line(case, program, arch, status="exit status 5"):
    return "%s (%s, %s pass): passed, then crashed at exit: %s; passed again and ended cleanly" % (
        case, program, arch, status)

# (name, probe mode, signal the Wine process dies of after the program
#  ended: on every run or on the first only, passes, what the launcher says,
#  how the forgiven crash is logged)
CASES = [
    ("pass", "pass", None, True, None, None),
    ("failure", "fail", None, False, "its result file records no pass", None),
    ("crash in the case", "crash-in-case", None, False, "no result file", None),
    # Wine ends the program with status 5, or 0 when its debugger took it over.
    ("crash at exit after a pass, once", "crash-at-exit-once", None, True, "forgiven", r"exit status [50]"),
    ("crash at exit after a pass, on both runs", "crash-at-exit", None, False, "crashed at exit again", None),
    ("crash at exit, then a failure on the second run", "crash-at-exit-then-fail", None, False,
     "its result file records no pass", None),
    ("crash at exit after a failure", "fail-then-crash-at-exit", None, False, "its result file records no pass", None),
    ("status 5 at exit without a page fault", "status-5-at-exit", None, False,
     "records a pass, but the program did not end cleanly", None),
    ("status 0 before the result", "status-0-in-case", None, False, "no result file", None),
    ("SIGSEGV after a pass, once", "pass", ("SEGV", "first"), True, "forgiven", "killed by SIGSEGV"),
    ("SIGSEGV after a pass, on both runs", "pass", ("SEGV", "every"), False, "crashed at exit again", None),
    ("SIGTERM after a pass", "pass", ("TERM", "every"), False, "records a pass, but the program did not end cleanly",
     None),
    ("skipped with its reason", "skip-with-reason", None, True, "gtest-run: [  SKIPPED ] %s skipped: no key server on this machine" % CASE, None),
    ("skipped without a reason", "skip-without-reason", None, False, "skipped without saying why", None),
    ("another case than the filter chose", "runs-another-case", None, False,
     "names ExitProbe.Another, not the case the filter chose (%s)" % CASE, None),
    ("more cases than the filter chose", "runs-every-case", None, False,
     "names ExitProbe.EndsAsTold, ExitProbe.Another, not the case the filter chose (%s)" % CASE, None),
]


class LauncherVerdicts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="launcher-check-")
        self.log = os.path.join(self.folder.name, "forgiven.log")
        # Tells the probe's first run from its second.
        self.mark = os.path.join(self.folder.name, "probe-ran")
        self.windows_mark = "Z:" + self.mark.replace("/", "\\")

    def tearDown(self):
        self.folder.cleanup()

    def runner(self, dying):
        """wine-run itself, or wine-run followed by the Wine process dying of a
        signal, on every run or on the first only."""
        if dying is None:
            return WINE_RUN
        signal_name, runs = dying
        path = os.path.join(self.folder.name, "dies-of-%s-%s" % (signal_name, runs))
        mark = os.path.join(self.folder.name, "died-once")
        kill = "kill -%s $$" % signal_name
        if runs == "first":
            kill = 'if [ ! -e "%s" ]; then : >"%s"; %s; fi' % (mark, mark, kill)
        with open(path, "w") as script:
            script.write('#!/bin/sh\nulimit -c 0\n"%s" "$@"\n%s\n' % (WINE_RUN, kill))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def forgiven(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def test_each_ending_gets_its_verdict(self):
        for name, mode, dying, passes, says, logged in CASES:
            with self.subTest(name):
                for left in (self.log, self.mark, os.path.join(self.folder.name, "died-once")):
                    if os.path.exists(left):
                        os.remove(left)
                env = dict(os.environ, TESSARY_EXIT_PROBE=mode, TESSARY_FORGIVEN_LOG=self.log,
                           TESSARY_EXIT_PROBE_MARK=self.windows_mark)
                done = subprocess.run(
                    [GTEST_RUN, self.runner(dying), PROBE, "--gtest_filter=" + CASE,
                     "--gtest_also_run_disabled_tests"],
                    env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                stderr = done.stderr.decode("utf-8", "replace")
                stdout = done.stdout.decode("utf-8", "replace")
                self.assertEqual(done.returncode == 0, passes, stderr)
                if not passes:  # CTest would count the case as skipped by the mark
                    self.assertNotIn("[  SKIPPED ]", stdout)
                if says is not None:
                    self.assertIn(says, stdout + stderr)
                if logged is None:
                    self.assertEqual(self.forgiven(), [])
                else:
                    forgiven = self.forgiven()
                    self.assertEqual(len(forgiven), 1, forgiven)
                    self.assertRegex(forgiven[0], "^" + re.escape(
                        CASE + " (launcher_exit_probe, %s pass): passed, then crashed at exit: " % PASS) + logged +
                        re.escape("; passed again and ended cleanly") + "$")

    # What the run's log holds before the case crashes at exit once after a
    # pass: a crash is forgiven once a case in a run, the passes together.
    FORGIVEN_BEFORE = [
        ("nothing", [], True, "the crash at exit is forgiven"),
        ("another case", [forgiven_line("ExitProbe.Another", "launcher_exit_probe", PASS)], True,
         "the crash at exit is forgiven"),
        ("the case in another program", [forgiven_line(CASE, "other_tests", PASS)], True,
         "the crash at exit is forgiven"),
        ("the case, in this pass", [forgiven_line(CASE, "launcher_exit_probe", PASS)], False,
         "the %s pass of this run forgave it so already" % PASS),
        ("the case, in the other pass", [forgiven_line(CASE, "launcher_exit_probe", OTHER_PASS)], False,
         "the %s pass of this run forgave it so already" % OTHER_PASS),
    ]

    def test_a_case_is_forgiven_once_a_run(self):
        for name, before, passes, says in self.FORGIVEN_BEFORE:
            with self.subTest(name):
                if os.path.exists(self.mark):
                    os.remove(self.mark)
                with open(self.log, "w") as log:
                    log.write("".join(line + "\n" for line in before))
                env = dict(os.environ, TESSARY_EXIT_PROBE="crash-at-exit-once", TESSARY_FORGIVEN_LOG=self.log,
                           TESSARY_EXIT_PROBE_MARK=self.windows_mark)
                done = subprocess.run(
                    [GTEST_RUN, WINE_RUN, PROBE, "--gtest_filter=" + CASE, "--gtest_also_run_disabled_tests"],
                    env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                stderr = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode == 0, passes, stderr)
                self.assertIn(says, stderr)
                added = self.forgiven()[len(before):]
                self.assertEqual(len(added), 1 if passes else 0, added)


if __name__ == "__main__":
    unittest.main()
