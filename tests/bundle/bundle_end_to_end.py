#!/usr/bin/env python3
"""doctor --bundle end to end: the support bundle a person attaches to a case,
read by both readers at hand (Python's zipfile and unzip -t), each member
held to what the run showed; --redact in every member; the bundle refused
where it would overwrite the key document or another output, and written
whole.

One CTest test (python3 bundle_end_to_end.py BundleTest), in the tests'
prefix, with a key server of its own on loopback."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from host_programs import BIN, VERSION, Simulator, diag, parse_report  # noqa: E402

# This suite's loopback addresses.
ADDRESS_SERVER = "127.0.35.1"
PLANTED_SERIALS = ("BNDL5E1A", "BNDL5E1B")
PLANTED_USER = "Bundle-User"
MEMBERS = ["about.txt", "doctor.txt", "doctor.json", "report.html", "metrics.prom", "vestrial.log", "keyinfo.xml"]
KEYS = ["--key", "VTX:%s:25:3:KV1000-01" % PLANTED_SERIALS[0], "--key", "ZQW:%s:10:1:QH2000-03" % PLANTED_SERIALS[1]]


def members(path):
    with zipfile.ZipFile(path) as archive:
        if archive.testzip() is not None:
            raise AssertionError("%s: a member fails its CRC" % path)
        return {info.filename: archive.read(info) for info in archive.infolist()}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class BundleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="bundle-")
        cls.folder = os.path.join(cls.work, "Users", PLANTED_USER)
        os.makedirs(cls.folder)
        cls.log = os.path.join(cls.folder, "earlier.log")
        with open(cls.log, "wb") as f:
            f.write(b"a line of an earlier run\r\n")
        env = {"KHX_HOST": ADDRESS_SERVER}
        cls.runs = {}
        with Simulator(ADDRESS_SERVER, *KEYS):
            cls.runs["json"] = diag("--json", "doctor", cwd=cls.folder, env=env)
            cls.runs["plain"] = diag("doctor", "--bundle", "plain.zip", cwd=cls.folder, env=env)
            with open(os.path.join(cls.folder, "keyinfo.xml"), "rb") as f:
                cls.stored = f.read()
            cls.runs["redacted"] = diag("--redact", "doctor", "-v", "--bundle", "redacted.zip", cwd=cls.folder, env=env)
            cls.runs["logged"] = diag("doctor", "--log", "earlier.log", "--bundle", "logged.zip", cwd=cls.folder,
                                      env=env)
        with open(os.path.join(cls.folder, "plain.zip"), "wb") as f:
            f.write(b"an older file in the bundle's place")
        cls.runs["offline"] = diag("doctor", "--offline", "--bundle", "plain.zip", cwd=cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def exit_code(self):
        """The doctor's exit in the tests' prefix, as the JSON document tells it."""
        return parse_report(self.runs["json"].stdout)["exitCode"]

    def bundle(self, name):
        path = os.path.join(self.folder, name + ".zip")
        done = subprocess.run(["unzip", "-t", path], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout.decode())
        self.assertIn(b"No errors detected", done.stdout)
        return members(path)

    def test_the_members_are_the_run_as_each_output_shows_it(self):
        done = self.runs["plain"]
        self.assertEqual(done.returncode, self.exit_code(), done.stderr)
        self.assertIn("tessary-diag: the support bundle is written to Z:%s\\plain.zip"
                      % self.folder.replace("/", "\\"), done.stderr.decode())
        # That bundle was replaced since (below); the --log run's is its twin.
        logged = self.bundle("logged")
        self.assertEqual(list(logged), MEMBERS)
        text = logged["doctor.txt"].decode("utf-8")
        self.assertNotIn("\x1b", text)
        self.assertIn("module lines:", text)
        self.assertRegex(text, r"\n\d ok, \d warnings?, \d failures?, \d not applicable: (an|no) area failed\n$")
        document = parse_report(logged["doctor.json"])
        plain = parse_report(self.runs["json"].stdout)
        self.assertEqual([(v["area"], v["verdict"], v["rule"]) for v in document["verdicts"]],
                         [(v["area"], v["verdict"], v["rule"]) for v in plain["verdicts"]])
        self.assertTrue(logged["report.html"].startswith(b"<!DOCTYPE html>"), logged["report.html"][:40])
        self.assertRegex(logged["metrics.prom"].decode(), r'(?m)^tessary_doctor_area_status\{area="server",status="ok"\} 1$')
        self.assertIn("Ser No :%s" % PLANTED_SERIALS[0], logged["vestrial.log"].decode("utf-8", "replace"))
        self.assertEqual(logged["keyinfo.xml"], self.stored)

    def test_the_about_member_names_the_programs_by_their_sums(self):
        about = self.bundle("logged")["about.txt"].decode("utf-8")
        for line in ("made by: tessary-diag.exe %s" % VERSION, "module: Tessary.dll %s" % VERSION,
                     "exit code: %d" % self.exit_code()):
            self.assertIn(line + "\n", about)
        self.assertRegex(about, r"command line: .*tessary-diag\.exe\"? doctor --log earlier\.log --bundle logged\.zip\n")
        self.assertRegex(about, r"time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \(UTC\)\n")
        self.assertRegex(about, r"machine: (32|64)-bit Windows \(Microsoft Windows .*\), processor .+\n")
        for name in ("Tessary.dll", "vestrial.dll", "tessary-diag.exe"):
            self.assertIn("  %s  %s  " % (sha256(os.path.join(BIN, name)), name), about)

    def test_the_log_is_this_runs_and_the_log_file_keeps_it_too(self):
        log = self.bundle("logged")["vestrial.log"]
        self.assertNotIn(b"earlier run", log)
        self.assertTrue(log)
        with open(self.log, "rb") as f:
            whole = f.read()
        self.assertTrue(whole.startswith(b"a line of an earlier run\r\n") and whole.endswith(log), whole[-200:])

    def test_redact_holds_in_every_member(self):
        done = self.runs["redacted"]
        self.assertEqual(done.returncode, self.exit_code(), done.stderr)
        bundle = self.bundle("redacted")
        self.assertEqual(list(bundle), MEMBERS)
        computer = parse_report(self.runs["json"].stdout)["machine"]["computerName"]
        for name, data in bundle.items():
            text = data.decode("utf-8", "replace")
            for value in PLANTED_SERIALS + (PLANTED_USER, computer):
                self.assertNotIn(value, text, name)
        self.assertRegex(bundle["keyinfo.xml"].decode(), r"<SerialNumber>serial-[0-9a-f]{6}</SerialNumber>")
        self.assertEqual(len(set(re.findall(r"serial-[0-9a-f]{6}", bundle["doctor.json"].decode()))), 2)

    def test_a_bundle_replaces_an_older_file_whole(self):
        done = self.runs["offline"]
        self.assertEqual(done.returncode, 1, done.stderr)
        bundle = self.bundle("plain")
        # No key document: the run took none, and the about member says so.
        self.assertEqual(list(bundle), MEMBERS[:-1])
        self.assertIn("no key document: the run took none from a key server", bundle["about.txt"].decode())
        self.assertEqual([name for name in os.listdir(self.folder) if name.endswith(".tmp")], [])

    def test_a_bundle_that_would_overwrite_a_file_of_the_run_is_refused(self):
        folder = tempfile.mkdtemp(dir=self.work)
        os.mkdir(os.path.join(folder, "a-folder"))
        with open(os.path.join(folder, "keyinfo.xml"), "wb") as f:
            f.write(b"<KeysInfo/>")
        cases = (
            (["--bundle", "keyinfo.xml"], "--bundle keyinfo.xml: this is the key document the run reads or stores"),
            (["--bundle", "KEYINFO.XML"], "--bundle KEYINFO.XML: this is the key document the run reads or stores"),
            (["--html", "r.zip", "--bundle", "r.zip"], "--bundle r.zip: this is also the --html file"),
            (["--prom", "r.zip", "--bundle", "r.zip"], "--bundle r.zip: this is also the --prom file"),
            (["--log", "r.zip", "--bundle", "r.zip"], "--bundle r.zip: this is also the --log file"),
            (["--bundle", "a-folder"], "--bundle a-folder: this is a folder; name a file"),
            (["--bundle", "missing\\b.zip"], "--bundle missing\\b.zip: its folder "),
        )
        for args, message in cases:
            with self.subTest(args=args):
                done = diag("doctor", "--offline", *args, cwd=folder)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("tessary-diag: " + message, done.stderr.decode())
        with open(os.path.join(folder, "keyinfo.xml"), "rb") as f:
            self.assertEqual(f.read(), b"<KeysInfo/>")
        self.assertEqual(sorted(os.listdir(folder)), ["a-folder", "keyinfo.xml"])


if __name__ == "__main__":
    unittest.main()
