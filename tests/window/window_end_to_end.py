#!/usr/bin/env python3
"""tessary-diagw end to end: the window under Wine on a virtual X display of
the suite's own (Xvfb), in a Wine prefix of its own with the demo installed
(build/mingw-i686/window-prefix), driven by window messages from
window-probe.exe as a person drives its controls: the rows and their icons,
the status bar, a failing client's details and fix, Cancel against a
silent server, Save report, Copy, Support bundle, the keys, WM_CLOSE.

And scripts/run --window: the main job opening the window on its demo
installation, closed by WM_CLOSE.

Two CTest tests (WindowTest, MainJobWindowTest)."""
import getpass
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from host_programs import BIN, BUILD, DIAG, SCRIPTS, parse_report, windows_path  # noqa: E402
from silent_servers import SilentServers  # noqa: E402

WINDOW = os.path.join(BIN, "tessary-diagw.exe")
PROBE = os.path.join(BIN, "window-probe.exe")
# This suite's loopback addresses.
ADDRESS_DEMO = "127.0.35.20"
ADDRESS_NOBODY = "127.0.35.21"
ADDRESS_DROPPING, ADDRESS_SILENT, ADDRESS_TRICKLING = "127.0.35.22", "127.0.35.23", "127.0.35.24"
DEMO_SERIALS = ("3F2A0B11", "3F2A0B12", "7D0915A3", "51C4D7E2")  # the demo key server's keys
TITLES = ["Key drivers", "Key-server services", "KHX_HOST", "Network key server", "Stored keys"]
OK, NOT_APPLICABLE, WARNING, FAILURE = 0, 1, 2, 3  # the rows' icons, as the image list holds them
# The doctor's summary of the demo, as its text ends (the window shows that line).
DEMO_SUMMARY = re.compile(r"5 ok, 0 warnings?, 0 failures?, 0 not applicable: no area failed")
MEMBERS = ["about.txt", "doctor.txt", "doctor.json", "report.html", "metrics.prom", "vestrial.log", "keyinfo.xml"]
# The window's controls, as tessary-diagw's template numbers them.
SERVER, ROLE, CANCEL, SAVE, COPY, BUNDLE, CLOSE, RUN_AGAIN = 1001, 1003, 1007, 1014, 1015, 1016, 1017, 1
AREAS, DETAILS, FIX = 1009, 1011, 1013
ENTER, ESCAPE = 13, 27
TIMEOUT = 60


class Display:
    """Xvfb on a display number it chooses itself."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)


class Machine:
    """A Wine prefix of the suite's own, its wineserver kept for as long as
    the demo's service is to run, every program drawn on `display`."""

    def __init__(self, path, display):
        self.path = path
        self.env = dict(os.environ, WINEPREFIX=path, WINEARCH="win64", WINEDEBUG="-all", DISPLAY=display,
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("KHX_HOST", None)
        # The programs' working folder: the server inquiry stores keyinfo.xml there.
        self.work = tempfile.mkdtemp(prefix="window-work-")
        shutil.rmtree(path, ignore_errors=True)
        boot = "wineboot --init && timeout 60 wineserver -w; wineserver -p && timeout 60 wine cmd.exe /c exit"
        subprocess.run(["sh", "-c", boot], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=240, check=True)

    def run(self, args, timeout=TIMEOUT):
        return subprocess.run(["wine"] + args, env=self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)

    def start(self, args):
        return subprocess.Popen(["wine", WINDOW] + args, env=self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def probe(self, *args, check=True, timeout=TIMEOUT):
        done = self.run([PROBE] + [str(a) for a in args], timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError("window-probe %s: exit %d: %s" % (args, done.returncode, done.stderr.decode()))
        return done

    def state(self, *args, timeout=TIMEOUT):
        """The window's controls as window-probe reads them."""
        done = self.probe(*(args or ("state",)), check=False, timeout=timeout)
        state = {"rows": [], "exit": done.returncode}
        for line in done.stdout.decode("utf-8").splitlines():
            name, _, value = line.partition("\t")
            if name == "row":
                image, title, reason = value.split("\t")
                state["rows"].append((int(image), title, reason.replace("\\n", "\n")))
            else:
                state[name] = value.replace("\\n", "\n")
        return state

    def close(self):
        subprocess.run(["timeout", "60", "wineserver", "-k"], env=self.env, capture_output=True)
        shutil.rmtree(self.path, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)


def header_reasons(text):
    """Each area's reason, as the doctor's text heads it."""
    reasons = {}
    for line in text.splitlines():
        for title in TITLES:
            if line[4:].startswith(title + ": "):
                reasons[title] = line[4 + len(title) + 2:]
    return reasons


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.work = tempfile.mkdtemp(prefix="window-")
        cls.machine = Machine(os.path.join(BUILD, "window-prefix"), cls.display.name)
        cls.install = subprocess.run(
            [os.path.join(SCRIPTS, "demo-install"), "--prefix", cls.machine.path, "--bin", BIN, "--address",
             ADDRESS_DEMO], env=cls.machine.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=240)

    @classmethod
    def tearDownClass(cls):
        cls.machine.close()
        cls.display.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr)
        self.windows = []

    def tearDown(self):
        for window in self.windows:
            if window.poll() is None:
                window.kill()
                window.wait(timeout=30)

    def open(self, *args):
        window = self.machine.start(list(args))
        self.windows.append(window)
        return window

    def closed(self, window, seconds=20):
        """Asks the window to close and its exit code."""
        self.machine.probe("close")
        return window.wait(timeout=seconds)

    def doctor(self, *args):
        return self.machine.run([DIAG, "doctor"] + list(args))

    def test_the_demo_shows_every_area_ok_as_the_doctor_judges_it(self):
        window = self.open()
        state = self.machine.state("wait-done", 60)
        self.assertEqual(state["exit"], 0, state)
        self.assertEqual(state["title"], "Tessary Diagnostics")
        self.assertEqual([row[1] for row in state["rows"]], TITLES)
        self.assertEqual([row[0] for row in state["rows"]], [OK] * 5, state["rows"])
        # The doctor's own texts: its summary, its reasons, its role line.
        text = self.doctor().stdout.decode("utf-8")
        self.assertEqual(state["status"], text.rstrip("\n").splitlines()[-1])
        self.assertRegex(state["status"], DEMO_SUMMARY)
        self.assertEqual(state["server"], ADDRESS_DEMO)  # prefilled from KHX_HOST
        self.assertEqual(state["progress"], "8/8")
        self.assertEqual({row[1]: row[2] for row in state["rows"]}, header_reasons(text))
        self.assertIn(state["role"].replace("Doctor: ", "tessary-diag doctor: "), text)
        self.assertEqual(self.closed(window), 0)

    def test_a_failing_client_shows_the_failing_areas_reason_and_fix(self):
        window = self.open("--server", ADDRESS_NOBODY, "--role", "client")
        state = self.machine.state("wait-done", 60)
        expected = self.doctor("--server", ADDRESS_NOBODY, "--role", "client").stdout.decode("utf-8")
        rows = {row[1]: row for row in state["rows"]}
        self.assertEqual(rows["Network key server"][0], FAILURE)
        self.assertEqual(rows["Network key server"][2], "%s refuses connections on port 6002" % ADDRESS_NOBODY)
        self.assertEqual(state["status"], expected.rstrip("\n").splitlines()[-1])
        self.assertTrue(state["status"].endswith(": an area failed"), state["status"])
        # The failing area is selected, its details and fix below.
        self.assertEqual(state["selected"], str(TITLES.index("Network key server")))
        self.assertIn("Network key server: %s refuses connections on port 6002" % ADDRESS_NOBODY, state["details"])
        self.assertEqual(state["fix"], "nothing listens on port 6002 of %s: is the key server's service running there?\n"
                         % ADDRESS_NOBODY)
        # Another row chosen: its own details; an ok area has nothing to do.
        self.machine.probe("select", TITLES.index("KHX_HOST"))
        state = self.machine.state()
        self.assertTrue(state["details"].startswith("[\u2713] KHX_HOST: "), state["details"])
        self.assertEqual(state["fix"], "Nothing to do.")
        self.assertEqual(self.closed(window), 0)

    def test_run_again_takes_the_server_and_role_given(self):
        window = self.open()
        self.machine.state("wait-done", 60)
        self.machine.probe("set", SERVER, ADDRESS_NOBODY)
        self.machine.probe("set", ROLE, 1)  # client
        self.machine.probe("key", ENTER)  # the default button: Run again
        state = self.machine.state("wait-done", 60)
        rows = {row[1]: row for row in state["rows"]}
        self.assertEqual(rows["Network key server"][0], FAILURE)
        self.assertIn("role client (given)", state["role"])
        self.assertEqual(self.closed(window), 0)

    def test_cancel_against_a_silent_server_ends_the_run_within_its_deadline(self):
        deadline = 4
        with SilentServers(ADDRESS_DROPPING, ADDRESS_SILENT, ADDRESS_TRICKLING):
            window = self.open("--server", ADDRESS_SILENT, "--timeout", str(deadline))
            self.machine.probe("wait-step", "Checking key server", 60)
            # Esc while it runs: Cancel; the run ends within the server's deadline.
            state = self.machine.state("key-and-wait", ESCAPE, deadline + 10)
            self.assertEqual(state["exit"], 0, state)
            self.assertLess(int(state["elapsed"]) / 1000, deadline + 1, state)
            self.assertEqual(state["status"], "Cancelled: no verdicts")
            self.assertEqual(state["rows"], [])
            self.assertEqual(state["enabled-save"], "0")
            # Closed, nothing of it is left running.
            self.assertEqual(self.closed(window, seconds=10), 0)

    def test_save_report_copy_and_support_bundle(self):
        folder = tempfile.mkdtemp(dir=self.work)
        report, bundle = os.path.join(folder, "report.html"), os.path.join(folder, "bundle.zip")
        window = self.open()
        self.machine.state("wait-done", 60)
        self.machine.probe("click", SAVE)
        self.machine.probe("save", "Save report", windows_path(report))
        # The window writes the file once the dialog has closed: its step line says when.
        self.machine.probe("wait-step", "The report is written to", 30, check=False)
        state = self.machine.state()
        self.assertEqual(state["step"], "The report is written to %s" % windows_path(report))
        with open(report, "rb") as f:
            page = f.read().decode("utf-8")
        self.assertTrue(page.startswith("<!DOCTYPE html>"))
        self.assertEqual(page.count('<tr class="ok"><th>'), 5, page)

        self.machine.probe("click", COPY)
        self.machine.probe("wait-step", "copied", 30, check=False)
        self.assertEqual(self.machine.state()["step"], "The doctor's text is copied")
        copied = self.machine.state("clipboard")["clipboard"]
        text = self.doctor().stdout.decode("utf-8")
        self.assertEqual(header_reasons(copied), header_reasons(text))
        self.assertTrue(copied.endswith("\n" + text.rstrip("\n").splitlines()[-1] + "\n"), copied[-200:])

        self.machine.probe("click", BUNDLE)
        self.machine.probe("save", "Save support bundle", windows_path(bundle))
        self.machine.probe("wait-step", "The support bundle is written to", 30, check=False)
        self.assertEqual(self.machine.state()["step"], "The support bundle is written to %s"
                         % windows_path(bundle))
        done = subprocess.run(["unzip", "-t", bundle], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout)
        with zipfile.ZipFile(bundle) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(archive.namelist(), MEMBERS)
            document = parse_report(archive.read("doctor.json"))
            self.assertEqual({v["verdict"] for v in document["verdicts"]}, {"ok"})
            self.assertIn("made by: tessary-diagw.exe ", archive.read("about.txt").decode())
            self.assertIn(b"<KeysInfo>", archive.read("keyinfo.xml"))
        self.assertEqual(sorted(os.listdir(folder)), ["bundle.zip", "report.html"])
        self.assertEqual(self.closed(window), 0)

    def test_with_redact_the_bundle_it_writes_names_no_serial_user_or_computer(self):
        bundle = os.path.join(tempfile.mkdtemp(dir=self.work), "bundle.zip")
        computer = parse_report(self.machine.run([DIAG, "--json", "doctor"]).stdout)["machine"]["computerName"]
        window = self.open("--redact")
        self.machine.state("wait-done", 60)
        self.machine.probe("click", BUNDLE)
        self.machine.probe("save", "Save support bundle", windows_path(bundle))
        self.machine.probe("wait-step", "The support bundle is written to", 30, check=False)
        self.assertEqual(self.machine.state()["step"], "The support bundle is written to %s"
                         % windows_path(bundle))
        with zipfile.ZipFile(bundle) as archive:
            self.assertEqual(archive.namelist(), MEMBERS)
            for name in archive.namelist():
                text = archive.read(name).decode("utf-8", "replace")
                for value in DEMO_SERIALS + (computer, "\\users\\%s\\" % getpass.getuser()):
                    self.assertNotIn(value, text, name)
            self.assertRegex(archive.read("keyinfo.xml").decode(), r"<SerialNumber>serial-[0-9a-f]{6}</SerialNumber>")
        self.assertEqual(self.closed(window), 0)

    def test_mnemonics_take_the_focus_to_their_controls(self):
        window = self.open()
        self.machine.state("wait-done", 60)
        # Alt and the underlined letter: a label's moves to the control after it;
        # each letter once in the window (Alt+S once opened Save report instead).
        for letter, control in (("v", SERVER), ("o", ROLE), ("a", AREAS), ("d", DETAILS), ("t", FIX), ("v", SERVER)):
            with self.subTest(letter=letter):
                self.machine.probe("mnemonic", letter)
                focus = None
                for _ in range(20):
                    focus = self.machine.state()["focus"]
                    if focus == str(control):
                        break
                    time.sleep(0.2)
                self.assertEqual(focus, str(control))
        self.assertEqual(self.closed(window), 0)

    def test_esc_closes_the_window_once_the_run_is_done(self):
        window = self.open()
        self.machine.state("wait-done", 60)
        self.machine.probe("key", ESCAPE)
        self.assertEqual(window.wait(timeout=20), 0)


class MainJobWindowTest(unittest.TestCase):
    """scripts/run --window on a virtual display: the window on the demo, closed by WM_CLOSE."""

    ROOT = os.path.dirname(SCRIPTS)

    def test_the_main_job_opens_the_window_on_the_demo_and_ends_0_when_it_closes(self):
        display = Display()
        log = tempfile.TemporaryFile()
        try:
            env = dict(os.environ, DISPLAY=display.name)
            env.pop("KHX_HOST", None)
            run = subprocess.Popen([os.path.join(SCRIPTS, "run"), "--window"], env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
            # The probe in the demo's prefix, once scripts/run has built and installed.
            machine = Machine.__new__(Machine)
            machine.work = tempfile.mkdtemp(prefix="window-work-")
            self.addCleanup(shutil.rmtree, machine.work, True)
            machine.env = dict(env, WINEPREFIX=os.path.join(self.ROOT, "build", "run", "demo-prefix"),
                               WINEARCH="win64", WINEDEBUG="-all")
            deadline = time.monotonic() + 800
            state = {"exit": 1}
            # Probed once scripts/run has started the window, its prefix's
            # wineserver and services running (a first program of a prefix
            # would hand them its output pipes).
            while time.monotonic() < deadline and run.poll() is None:
                log.seek(0)
                if b"scripts/run: running tessary-diagw" in log.read():
                    state = machine.state("wait-done", 60)
                    break
                time.sleep(2)
            log.seek(0)
            self.assertEqual(state["exit"], 0, (state, log.read().decode(errors="replace")))
            self.assertIn("Tessary", state["title"])
            self.assertEqual([row[1] for row in state["rows"]], TITLES)
            self.assertRegex(state["status"], "^%s$" % DEMO_SUMMARY.pattern)
            machine.probe("close")
            self.assertEqual(run.wait(timeout=60), 0)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait(timeout=60)
            display.close()
            log.close()


if __name__ == "__main__":
    unittest.main()
