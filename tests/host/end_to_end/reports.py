#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, each inquiry's text and JSON
reports, the console, the reporting library's log, the keys inquiry on a
given file. One CTest test, host_end_to_end.Reports, run through
tests/support/run_group.py."""
import json
import os
import re
import sys
import tempfile
import unittest

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import (DIAG, VALIDATOR, diag, diag_json, diag_json_as, MISLEADING_IDENTIFIER,
                           in_terminal, windows_path, Simulator, module_records, on_arch)  # noqa: E402

# This group's loopback addresses and names.
ADDRESS_NOBODY = "127.0.7.21"
ADDRESS_MANY_KEYS = "127.0.26.1"


class ReportsTest(unittest.TestCase):
    """The reports themselves: console capture, the log, the readers' inquiry, misleading findings."""

    def test_json_stays_whole_when_the_module_writes_to_standard_output(self):
        # The module takes the machine for a 64-bit one (on 32-bit Windows
        # only when told so): the console line comes twice.
        done, report = on_arch(lambda: diag_json_as(MISLEADING_IDENTIFIER, "drivers"), lambda: diag_json("drivers"))()
        inquiry = report["inquiries"][0]
        self.assertEqual(inquiry["console"], "64 bit machine\n64 bit machine\n")
        self.assertTrue(inquiry["decoded"]["bits"][3]["set"])  # DeviceProbeDone
        self.assertEqual(inquiry["lines"][-1]["tag"], "TESSARY :")
        self.assertEqual(inquiry["lines"][-1]["version"], "1.3")

    def test_text_report_shows_each_line_exactly_after_its_tag(self):
        done = diag("env", env={"KHX_HOST": "keys.example.test"})
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout.decode(),
                         "== env: GetEnvironmentVar()\n"
                         "TESSARY : : KHX HOST : keys.example.test\n"
                         "-> GetEnvironmentVar returned 0\n"
                         "   KHX_HOST = \"keys.example.test\"\n\n")

    def test_texts_go_out_as_utf8_while_the_log_keeps_the_modules_bytes(self):
        # Wine takes the environment as UTF-8 under a UTF-8 locale; the
        # module then reads KHX_HOST in the ANSI code page (1252): E9 80.
        env = {"KHX_HOST": "é€", "LC_ALL": "C.UTF-8"}
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "report.log")
            done = diag("--log", windows_path(log), "env", env=env)
            with open(log, "rb") as f:
                logged = f.read()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("TESSARY : : KHX HOST : é€\n".encode(), done.stdout)
        self.assertIn("KHX_HOST = \"é€\"".encode(), done.stdout)
        self.assertIn(b"\tKHX HOST : \xe9\x80\r\n", logged)
        done, report = diag_json("env", env=env)
        self.assertEqual(report["inquiries"][0]["lines"][0]["text"], "KHX HOST : é€")
        self.assertEqual(report["inquiries"][0]["decoded"]["value"], "é€")

    def test_a_console_gets_wide_characters(self):
        # On a terminal the host writes to a Windows console. Bytes written
        # there would be read in the console's code page (437): "ΘÇ".
        shown, code = in_terminal([DIAG, "env"], env={"KHX_HOST": "é€", "LC_ALL": "C.UTF-8"})
        self.assertEqual(code, 0, shown)
        self.assertIn("KHX HOST : é€".encode(), shown)
        self.assertIn("KHX_HOST = \"é€\"".encode(), shown)
        self.assertNotIn("ΘÇ".encode(), shown)

    def test_log_option_writes_the_reporting_librarys_log(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "report.log")
            done = diag("--log", windows_path(log), "env", env={"KHX_HOST": "logged-host"})
            self.assertEqual(done.returncode, 0)
            with open(log, "rb") as f:
                fields = f.read().decode().rstrip("\r\n").split("\t")
        self.assertEqual(fields[3:], ["L2", "TESSARY : :", "1.3", "KHX HOST : logged-host"])

    def test_every_output_says_where_it_was_written(self):
        # On standard error, by its full path, so that standard output stays the report alone.
        cases = [(["doctor", "--offline", "--html", "out.file"], "the report is written to"),
                 (["doctor", "--offline", "--prom", "out.file"], "the metrics are written to"),
                 (["--log", "out.file", "doctor", "--offline"], "vestrial.dll's log is appended to"),
                 (["--log", "out.file", "drivers"], "vestrial.dll's log is appended to"),
                 (["doctor", "--offline", "--bundle", "out.file"], "the support bundle is written to")]
        for args, told in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as work:
                done = diag(*args, cwd=work)
                self.assertIn(done.returncode, (0, 1), done.stderr)
                self.assertIn("tessary-diag: %s %s\n" % (told, windows_path(os.path.join(work, "out.file"))),
                              done.stderr.decode().replace("\r\n", "\n"))
                self.assertGreater(os.path.getsize(os.path.join(work, "out.file")), 0)

    def test_keys_reads_a_given_file_and_leaves_no_document_behind(self):
        document = ("<KeysInfo><ServerVersion>6.0</ServerVersion>\n<KeyDetails><KeyType>1</KeyType>"
                    "<SerialNumber>0A0B0C0D</SerialNumber><HardLimit>50</HardLimit><LicenseInUse>7</LicenseInUse>"
                    "<PartNumber>ZD0200-02</PartNumber></KeyDetails>\n</KeysInfo>\n")
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as work:
            path = os.path.join(folder, "saved.xml")
            with open(path, "w") as f:
                f.write(document)
            done, report = diag_json("keys", "--file", windows_path(path), cwd=work)
            self.assertEqual(os.listdir(work), [])
            # A path relative to the working folder reads the same file, in full too.
            _, relative = diag_json("keys", "--file", os.path.relpath(path, work), cwd=work)
            with open(path) as f:
                self.assertEqual(f.read(), document)
        decoded = report["inquiries"][0]["decoded"]
        self.assertEqual(module_records(decoded), [{"serialNumber": "0A0B0C0D", "typeCode": "ZDL", "hardLimit": "50",
                                                    "licenseInUse": "7", "partNumber": "ZD0200-02"}])
        self.assertEqual(decoded["keys"][0]["document"]["position"], 1)  # the given file, read in full
        self.assertEqual(relative["inquiries"][0]["decoded"]["document"], windows_path(path))
        self.assertEqual(relative["inquiries"][0]["decoded"]["fullReading"]["keys"], 1)
        self.assertEqual(decoded["keyCounts"], {"VTX": 0, "ZDL": 1, "ZQW": 0})

    def test_a_document_of_many_keys_is_listed_to_its_first_thousand_in_every_output(self):
        # A hostile server's document may hold some 370,000 keys: each output
        # lists those among the document's first 1,000 and counts the rest.
        keys = "".join("<KeyDetails><KeyType>0</KeyType><SerialNumber>%08d</SerialNumber><HardLimit>5</HardLimit>"
                       "<LicenseInUse>1</LicenseInUse></KeyDetails>\n" % i for i in range(1, 1501))
        document = "<KeysInfo><ServerVersion>7.1.0</ServerVersion>\n" + keys + "</KeysInfo>\n"
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "many.xml")
            with open(path, "w") as f:
                f.write(document)
            with Simulator(ADDRESS_MANY_KEYS, "--document", windows_path(path)):
                done, report = diag_json("doctor", "--server", ADDRESS_MANY_KEYS, "--html", "report.html",
                                         "--prom", "metrics.prom", cwd=work)
                text = diag("doctor", "--server", ADDRESS_MANY_KEYS, cwd=work).stdout.decode()
            with open(os.path.join(work, "report.html"), encoding="utf-8") as f:
                html = f.read()
            with open(os.path.join(work, "metrics.prom"), encoding="utf-8") as f:
                metrics = f.read()
        decoded = next(i for i in report["inquiries"] if i["inquiry"] == "keys")["decoded"]
        self.assertEqual(decoded["fullReading"], {"read": True, "keys": 1500, "serverVersion": "7.1.0"})
        self.assertEqual(len(decoded["keys"]), 10)
        self.assertEqual([d["position"] for d in decoded["dropped"]], list(range(11, 1001)))
        self.assertEqual((decoded["droppedCount"], decoded["droppedCut"]), (1490, True))
        unmarked = json.loads(json.dumps(report))  # the schema holds a cut list to its marks
        del next(i for i in unmarked["inquiries"] if i["inquiry"] == "keys")["decoded"]["droppedCut"]
        with self.assertRaises(jsonschema.ValidationError):
            VALIDATOR.validate(unmarked)
        keys_verdict = next(v for v in report["verdicts"] if v["area"] == "keys")
        self.assertEqual(len(keys_verdict["details"]), 1 + 1000 + 1)  # the source, the keys listed, the rest counted
        self.assertEqual(keys_verdict["details"][-1],
                         "500 more keys of the document, past those the host lists, neither listed nor judged")
        self.assertIn("    500 more keys of the document, past those the host lists, neither listed nor judged\n", text)
        self.assertEqual(text.count("(part "), 1000)
        self.assertEqual(html.count("dropped: key "), 990)
        self.assertIn("dropped: 500 more keys, not listed: the host lists none past the document&#39;s first 1000",
                      html)
        self.assertEqual(len(re.findall(r'^tessary_key_licences_in_use\{', metrics, re.M)), 1000)

    def test_keys_without_a_document_does_not_let_the_readers_make_one(self):
        with tempfile.TemporaryDirectory() as work:
            done, report = diag_json("keys", cwd=work)
            self.assertEqual(os.listdir(work), [])
        self.assertEqual(done.returncode, 0)
        self.assertFalse(report["inquiries"][0]["ran"])
        self.assertIn("keyinfo.xml is not there", report["inquiries"][0]["skipped"])

    def test_an_identifier_of_the_other_kind_is_said_to_mislead_the_module(self):
        done, report = diag_json_as(MISLEADING_IDENTIFIER, "drivers", "usb")
        inquiry = report["inquiries"][0]
        # Taken for a 64-bit machine on 32-bit Windows, for a 32-bit one on 64-bit Windows.
        self.assertEqual(inquiry["console"], on_arch("64 bit machine\n", ""))
        self.assertEqual(inquiry["lines"][0]["text"], on_arch("DRIVER FILES : qvdusb64.sys is not present",
                                                              "DRIVER FILES : Qrvanusb.sys is not present"))
        told = on_arch("made the module take it for a 64-bit machine", "32-bit one")
        self.assertTrue(any(MISLEADING_IDENTIFIER in note and told in note for note in inquiry["notes"]),
                        inquiry["notes"])

    def test_a_server_nobody_answers_is_decoded(self):
        with tempfile.TemporaryDirectory() as work:
            done = diag("server", ADDRESS_NOBODY, "--type", "Quorvane", cwd=work)
        text = done.stdout.decode()
        self.assertEqual(done.returncode, 0)
        self.assertIn("== server: GetNetworkServerDetails(\"Quorvane\", \"127.0.7.21\")\n", text)
        self.assertIn("no-answer: the server's root address could not be opened", text)
        self.assertIn("asked http://127.0.7.21:7002/keyinfo.xml", text)
        self.assertIn("   why: 127.0.7.21 refused the connection on port 7002\n", text)

    def test_a_name_that_does_not_resolve_is_told_from_a_server_that_does_not_answer(self):
        # A name the resolver refuses itself (an empty label): nothing is
        # asked of any name server.
        with tempfile.TemporaryDirectory() as work:
            done, report = diag_json("server", "nosuch..invalid", cwd=work)
            _, answered = diag_json("server", ADDRESS_NOBODY, cwd=work)
        unresolved = report["inquiries"][0]
        self.assertEqual((unresolved["result"], unresolved["decoded"]["resultName"]), (8, "no-answer"))
        self.assertFalse(unresolved["decoded"]["lookup"]["resolved"])
        self.assertNotEqual(unresolved["decoded"]["lookup"]["error"], 0)
        self.assertRegex(unresolved["decoded"]["why"], r'^the name "nosuch\.\.invalid" does not resolve: .+ \(error \d+\)$')
        refused = answered["inquiries"][0]
        self.assertEqual(refused["result"], 8)
        self.assertEqual(refused["decoded"]["lookup"], {"resolved": True, "addresses": [ADDRESS_NOBODY]})
        self.assertEqual(refused["decoded"]["why"], "127.0.7.21 refused the connection on port 6002")


if __name__ == "__main__":
    unittest.main()
