#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, usage errors, help and
version, a module that is missing or incomplete. One CTest test,
host_end_to_end.Usage, run through tests/support/run_group.py."""
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import (BIN, VERSION, DIAG, SIM, SCHEMA, run, diag, parse_report, diag_json, windows_path)  # noqa: E402

# This group's loopback addresses and names.
ADDRESS_NOBODY = "127.0.7.21"


class UsageTest(unittest.TestCase):
    """Usage errors, help and version, a module that is missing or incomplete."""

    def test_bad_usage_exits_2_with_a_message(self):
        inquiries = "the inquiries are drivers, service, env, server, keys, all, doctor"
        cases = [
            (["bogus"], 'unknown inquiry "bogus"; ' + inquiries),
            (["docter"], 'unknown inquiry "docter" (did you mean doctor?); ' + inquiries),
            # Two slips in four letters are half the word: no guess.
            (["kexz"], 'unknown inquiry "kexz"; ' + inquiries),
            (["--bogus"], "unknown option --bogus"),
            (["--jsn", "env"], "unknown option --jsn (did you mean --json?)"),
            (["env", "--bogus"], "unknown option --bogus"),
            (["env", "extra"], 'env takes no argument "extra"'),
            # An inquiry's option before the inquiry, or after another: where it belongs.
            (["-v", "doctor"], "-v is an option of doctor: put it after the inquiry, as in tessary-diag doctor -v"),
            (["--timeout", "5", "doctor"], "--timeout is an option of doctor: put it after the inquiry, as in "
                                           "tessary-diag doctor --timeout SECONDS"),
            (["--html=r.html", "keys"], "--html is an option of all, doctor, not of keys, as in tessary-diag doctor "
                                        "--html=r.html"),
            (["env", "-v"], "-v is an option of doctor, not of env, as in tessary-diag doctor -v"),
            (["drivers", "serial"], 'drivers: unknown kind "serial"; the kinds are all, parallel, usb'),
            (["drivers", "par"], 'drivers: unknown kind "par" (did you mean parallel?); the kinds are all, parallel, usb'),
            (["service"], "service: which service? name it: tessary-diag service protection, or tessary-diag service keys"),
            # The two names alone, in any case: no other word picks a service, nor is passed to the module.
            (["service", "server"], 'service: unknown service "server"; the services are protection, keys'),
            (["service", "S"], 'service: unknown service "S"; the services are protection, keys'),
            (["service", "HASPLM"], 'service: unknown service "HASPLM"; the services are protection, keys'),
            (["server"], "server: which key server? name it by its host name or address: tessary-diag server HOST"),
            # An empty host would leave the choice to KHX_HOST.
            (["server", ""], "server: the host is empty: name the key server by its host name or address"),
            (["doctor", "--server", ""], "--server: the host is empty: name the key server by its host name or address, "
                                         "or leave --server out to ask the one KHX_HOST names"),
            (["--log"], "--log: 1 required FILE missing"),
            (["keys", "--file", "Z:\\no\\such\\keyinfo.xml"], "--file: File does not exist: Z:\\no\\such\\keyinfo.xml"),
            (["doctor", "--role", "keyserver"], '--role: unknown role "keyserver"; the roles are auto, client, server, local'),
            (["doctor", "--ignore", "server-refusd"], '--ignore: unknown rule "server-refusd" (did you mean server-refused?); '
                                                      'the rules are '),
            # A beginning that three rules share names none of them, though one is a letter away.
            (["doctor", "--ignore", "server-answer"], '--ignore: unknown rule "server-answer"; the rules are '),
            # A rule id outside the ANSI code page is named as it was given.
            (["doctor", "--ignore", "\u89c4\u5219"], '--ignore: unknown rule "\u89c4\u5219"; the rules are '),
            # Seconds in decimal only: no octal, no hexadecimal, nothing around the digits.
            (["doctor", "--timeout", "0"], "--timeout: 0 is out of range: give a whole number of seconds from 1 to 600 "
                                           "in decimal, e.g. --timeout 30"),
            (["server", "keys.example", "--timeout", "601"], "--timeout: 601 is out of range: "),
            (["server", "keys.example", "--timeout", "0601"], "--timeout: 0601 is out of range: "),
            (["doctor", "--timeout", "abc"], "--timeout: abc is not a number of seconds: give a whole number of seconds "
                                             "from 1 to 600 in decimal, e.g. --timeout 30"),
            (["doctor", "--timeout", "0x10"], "--timeout: 0x10 is not a number of seconds: "),
            (["doctor", "--timeout", "+5"], "--timeout: +5 is not a number of seconds: "),
            (["doctor", "--timeout", "1.5"], "--timeout: 1.5 is not a number of seconds: "),
            (["doctor", "--timeout", "5s"], "--timeout: 5s is not a number of seconds: "),
            # A report file that cannot be made stops the run before any inquiry.
            (["doctor", "--html", "Z:\\no\\such\\folder\\report.html"],
             "--html Z:\\no\\such\\folder\\report.html: the file cannot be made in its folder: "),
            (["doctor", "--prom", "Z:\\no\\such\\folder\\tessary.prom"],
             "--prom Z:\\no\\such\\folder\\tessary.prom: the file cannot be made in its folder: "),
            (["doctor", "--prom", "Z:\\"], "--prom Z:\\: this is a folder; the metrics file is a file"),
            (["doctor", "--html", "Z:\\"], "--html Z:\\: this is a folder; the report is a file"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = diag(*args, env={"LC_ALL": "C.UTF-8"})  # Wine takes the arguments by the locale
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("tessary-diag: " + message, done.stderr.decode())
                self.assertEqual(done.stdout, b"")

    def test_help_version_and_no_inquiry_show_the_top_level_help(self):
        # /? as Windows tools take it; no inquiry at all is bad usage, answered with the help.
        for args, code in (["--help"], 0), (["/?"], 0), ([], 2):
            with self.subTest(args=args):
                done = diag(*args)
                self.assertEqual(done.returncode, code)
                self.assertEqual(done.stderr, b"")
                self.assertIn("Usage: tessary-diag [OPTIONS] INQUIRY", done.stdout.decode())
                for word in ("drivers", "service", "env", "server", "keys", "all", "doctor", "--json", "--log",
                             "Exit codes"):
                    self.assertIn(word, done.stdout.decode())
        done = diag("server", "/?")
        self.assertEqual(done.returncode, 0)
        self.assertIn("Usage: tessary-diag server [OPTIONS] host", done.stdout.decode())
        for program, name in ((DIAG, "tessary-diag"), (SIM, "keyserver-sim")):
            with self.subTest(program=name):
                done = run([program, "--version"])
                self.assertEqual((done.returncode, done.stdout.decode().strip()), (0, name + " " + VERSION))

    def test_the_help_the_metrics_and_the_schema_tell_the_same_exit_codes(self):
        done = diag("--help")
        help_text = done.stdout.decode().replace("\r\n", "\n")
        listed = help_text.split("Exit codes:\n", 1)[1]
        meanings = {int(code): meaning for code, meaning in re.findall(r"^  (\d+)  (.+)$", listed, re.MULTILINE)}
        self.assertIn(0, meanings)
        self.assertEqual(sorted(meanings), SCHEMA["properties"]["exitCode"]["enum"])
        with tempfile.TemporaryDirectory() as folder:
            metrics = os.path.join(folder, "tessary.prom")
            diag("doctor", "--offline", "--prom", windows_path(metrics))
            with open(metrics) as f:
                helped = re.search(r"^# HELP tessary_doctor_exit_code The doctor's exit code: (.+)\.$", f.read(),
                                   re.MULTILINE)
        self.assertIsNotNone(helped)
        for told in re.split(r", (?=\d+ )", helped.group(1)):
            code, meaning = told.split(" ", 1)
            with self.subTest(code=code):
                self.assertEqual(meaning, meanings.get(int(code)))

    def test_json_gets_a_document_on_every_exit(self):
        # Each note as a whole (a pattern where the system's text is in it),
        # on standard error after the program's name too.
        inquiries = "; the inquiries are drivers, service, env, server, keys, all, doctor"
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ([], 2, re.escape("no inquiry given" + inquiries)),
                (["bogus"], 2, re.escape('unknown inquiry "bogus"' + inquiries)),
                (["server"], 2,
                 re.escape("server: which key server? name it by its host name or address: tessary-diag server HOST")),
                (["--log", windows_path(folder), "env"], 2,
                 re.escape("--log %s: this is a folder; the log is a file" % windows_path(folder))),
                (["doctor", "--html", "Z:\\no\\such\\folder\\report.html"], 2,
                 re.escape("--html Z:\\no\\such\\folder\\report.html: the file cannot be made in its folder: ")
                 + r"\w.* \(error 3\)"),
                (["doctor", "--prom", "Z:\\no\\such\\folder\\tessary.prom"], 2,
                 re.escape("--prom Z:\\no\\such\\folder\\tessary.prom: the file cannot be made in its folder: ")
                 + r"\w.* \(error 3\)"),
                (["--module", windows_path(os.path.join(BIN, "partial-module", "Tessary.dll")), "drivers"], 4, None),
            ]
            for args, code, note in cases:
                with self.subTest(args=args):
                    done = diag("--json", *args)
                    self.assertEqual(done.returncode, code, done.stderr)
                    report = parse_report(done.stdout)  # the document and nothing else
                    self.assertEqual(report["exitCode"], code)
                    if note is None:
                        self.assertEqual(report["notes"], [])
                    else:
                        self.assertEqual(len(report["notes"]), 1, report["notes"])
                        self.assertRegex(report["notes"][0], "^" + note + "$")
                        self.assertRegex(done.stderr.decode(), "(?m)^tessary-diag: " + note + "\r?$")
                        self.assertEqual(report["inquiries"], [])

    def test_a_module_that_cannot_be_used_exits_3_saying_why(self):
        # Exit 3, the reason alone on standard error, and with --json a
        # document whose one note is that reason; nothing says what the
        # module takes the machine for. Where the system's text is in the
        # reason, its insert is filled.
        missing = "Z:\\no\\such\\folder\\Tessary.dll"
        vestrial = windows_path(os.path.join(BIN, "vestrial.dll"))
        with tempfile.TemporaryDirectory() as folder:
            not_a_library = os.path.join(folder, "Tessary.dll")
            with open(not_a_library, "wb") as f:
                f.write(b"not a library" * 100)
            # Tessary.dll and tessary-diag.exe copied on their own, without vestrial.dll.
            alone = os.path.join(folder, "alone")
            os.mkdir(alone)
            for name in ("Tessary.dll", "tessary-diag.exe"):
                shutil.copy(os.path.join(BIN, name), alone)
            cases = [
                ("missing", [DIAG, "--module", missing, "env"], re.escape("Tessary.dll is not there: " + missing),
                 None),
                ("not the module", [DIAG, "--module", vestrial, "drivers"],
                 re.escape("%s is not the Tessary module: it has none of Tessary.dll's exports" % vestrial), None),
                # ERROR_BAD_EXE_FORMAT, its insert the file
                ("not a library", [DIAG, "--module", windows_path(not_a_library), "all"],
                 re.escape("Tessary.dll cannot be loaded from %s: " % windows_path(not_a_library))
                 + r"(?P<system>\w.*) \(error 193\)", windows_path(not_a_library)),
                # ERROR_MOD_NOT_FOUND
                ("without vestrial.dll", [os.path.join(alone, "tessary-diag.exe"), "env"],
                 re.escape("vestrial.dll cannot be loaded from %s: "
                           % windows_path(os.path.join(alone, "vestrial.dll")))
                 + r"(?P<system>\w.*) \(error 126\); Tessary\.dll needs it to load", None),
            ]
            for name, command, reason, insert in cases:
                with self.subTest(name):
                    done = run(command)
                    self.assertEqual((done.returncode, done.stdout), (3, b""), done.stderr)
                    said = re.fullmatch("tessary-diag: (" + reason + ")\r?\n", done.stderr.decode())
                    self.assertIsNotNone(said, done.stderr)
                    if "system" in said.groupdict():
                        self.assertNotIn("%1", said.group("system"))
                    if insert is not None:
                        self.assertIn(insert, said.group("system"))
                    done = run(command[:1] + ["--json"] + command[1:])
                    self.assertEqual(done.returncode, 3, done.stderr)
                    report = parse_report(done.stdout)
                    self.assertEqual((report["exitCode"], report["notes"], report["inquiries"]),
                                     (3, [said.group(1)], []))
                    self.assertNotIn("moduleSees64Bit", report["machine"])
                    self.assertEqual(report["version"], VERSION)

    def test_a_run_that_stops_early_leaves_no_metrics_file_behind(self):
        # Nothing was judged: no file, and no temporary one; an earlier
        # run's file stays as it was.
        cases = [(["--module", "Z:\\no\\such\\folder\\Tessary.dll"], 3),
                 (["--html", "Z:\\no\\such\\folder\\report.html"], 2),
                 (["--log", "Z:\\no\\such\\folder\\x.log"], 2)]
        for args, code in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as folder:
                earlier = os.path.join(folder, "earlier.prom")
                with open(earlier, "w") as f:
                    f.write("tessary_doctor_exit_code 0\n")
                for target in ("new.prom", "earlier.prom"):
                    done = diag("doctor", "--prom", windows_path(os.path.join(folder, target)), *args)
                    self.assertEqual(done.returncode, code, done.stderr)
                self.assertEqual(os.listdir(folder), ["earlier.prom"])
                with open(earlier) as f:
                    self.assertEqual(f.read(), "tessary_doctor_exit_code 0\n")
    def test_words_are_taken_in_any_case(self):
        # Inquiries, options and the words they take (kind, service, role, rule): one rule, any case.
        def service(report):
            return report["inquiries"][0]["decoded"]["service"]

        def exports(report):
            return [i["exports"] for i in report["inquiries"]]

        def judged(report):
            return (report["command"], report["role"]["name"],
                    [(v["rule"], v.get("ignored", False)) for v in report["verdicts"] if v["area"] == "environment"])

        cases = [
            (["service", "Keys"], service, "QuorvaneKeysServer"),
            (["service", "KEYS"], service, "QuorvaneKeysServer"),
            (["service", "Protection"], service, "QuorvaneProtectionServer"),
            (["service", "protection"], service, "QuorvaneProtectionServer"),
            (["drivers", "USB"], exports, [["GetUSBDriverStatus"]]),
            (["Drivers", "Parallel"], exports, [["GetParallelDriverStatus"]]),
            (["DOCTOR", "--Offline", "--ROLE=Client", "--ignore", "KHX-HOST-UNSET"], judged,
             ("doctor", "client", [("khx-host-unset", True)])),
        ]
        for args, told, expected in cases:
            with self.subTest(args=args):
                done, report = diag_json(*args)
                self.assertIn(done.returncode, (0, 1), done.stderr)
                self.assertEqual(told(report), expected)

    def test_an_output_file_that_is_the_key_document_is_refused_and_the_document_kept(self):
        document = b"<KeysInfo><ServerVersion>6.0</ServerVersion></KeysInfo>\n"
        with tempfile.TemporaryDirectory() as work:
            stored = os.path.join(work, "keyinfo.xml")
            saved = os.path.join(work, "saved.xml")
            linked = os.path.join(work, "linked.xml")
            for path in (stored, saved):
                with open(path, "wb") as f:
                    f.write(document)
            os.link(saved, linked)  # another name of the same file
            cases = [
                (["doctor", "--server", ADDRESS_NOBODY, "--html", "keyinfo.xml"], "--html keyinfo.xml"),
                (["doctor", "--server", ADDRESS_NOBODY, "--prom", "KeyInfo.xml"], "--prom KeyInfo.xml"),
                (["--log", "KEYINFO.XML", "server", ADDRESS_NOBODY], "--log KEYINFO.XML"),
                (["--log", ".\\sub\\..\\keyinfo.xml", "keys"], "--log .\\sub\\..\\keyinfo.xml"),
                (["--log", windows_path(stored), "all", "--server", ADDRESS_NOBODY], "--log " + windows_path(stored)),
                (["--log", "linked.xml", "keys", "--file", "saved.xml"], "--log linked.xml"),
            ]
            for args, named in cases:
                with self.subTest(args=args):
                    done = diag(*args, cwd=work)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn("tessary-diag: %s: this is the key document the run reads or stores" % named,
                                  done.stderr.decode())
                    self.assertEqual(done.stdout, b"")
                    for path in (stored, saved):
                        with open(path, "rb") as f:
                            self.assertEqual(f.read(), document)
            # Another file beside it is no document of the run.
            done = diag("--log", "keyinfo.log", "keys", "--file", "saved.xml", cwd=work)
            self.assertEqual(done.returncode, 0, done.stderr)

    def test_two_outputs_naming_one_file_are_refused_and_neither_is_touched(self):
        with tempfile.TemporaryDirectory() as work:
            same = os.path.join(work, "same.out")
            with open(same, "wb") as f:
                f.write(b"an earlier file")
            os.link(same, os.path.join(work, "linked.out"))  # another name of the same file
            cases = [
                (["doctor", "--offline", "--html", "same.out", "--prom", "same.out"],
                 "--prom same.out: this is also the --html file; name another file"),
                (["doctor", "--offline", "--html", "same.out", "--prom", ".\\SAME.OUT"],
                 "--prom .\\SAME.OUT: this is also the --html file"),
                (["--log", "sub\\..\\same.out", "all", "--offline", "--html", "same.out"],
                 "--log sub\\..\\same.out: this is also the --html file"),
                (["--log", "linked.out", "doctor", "--offline", "--prom", windows_path(same)],
                 "--log linked.out: this is also the --prom file"),
                (["doctor", "--offline", "--html", "same.out", "--bundle", "Same.Out"],
                 "--bundle Same.Out: this is also the --html file"),
            ]
            for args, message in cases:
                with self.subTest(args=args):
                    done = diag(*args, cwd=work)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn("tessary-diag: " + message, done.stderr.decode())
                    self.assertEqual(done.stdout, b"")
                    with open(same, "rb") as f:
                        self.assertEqual(f.read(), b"an earlier file")
                    self.assertEqual(sorted(os.listdir(work)), ["linked.out", "same.out"])

    def test_a_log_that_cannot_be_opened_is_bad_usage_and_nothing_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "no", "such", "x.log")
            for log, message in ((missing, "the log cannot be opened: "), (folder, "this is a folder")):
                with self.subTest(log=log):
                    done = diag("--log", windows_path(log), "env", env={"KHX_HOST": "logged-host"})
                    self.assertEqual(done.returncode, 2)
                    self.assertEqual(done.stdout, b"")
                    self.assertIn("tessary-diag: --log %s: %s" % (windows_path(log), message), done.stderr.decode())
            self.assertFalse(os.path.exists(os.path.dirname(missing)))

    def test_missing_exports_are_named_the_others_run_and_it_exits_4(self):
        partial = windows_path(os.path.join(BIN, "partial-module", "Tessary.dll"))
        done, report = diag_json("--module", partial, "all", "--server", ADDRESS_NOBODY)
        self.assertEqual(done.returncode, 4)
        self.assertEqual(report["exitCode"], 4)
        by_export = {i["exports"][-1]: i for i in report["inquiries"] if i["exports"]}
        for name in ("GetDriverStatus", "GetParallelDriverStatus", "GetUSBDriverStatus", "GetServiceStatus",
                     "GetNetworkServerDetails"):
            with self.subTest(export=name):
                self.assertFalse(by_export[name]["ran"])
                self.assertTrue(by_export[name]["exportMissing"])
                self.assertIn("Tessary.dll has no export " + name, done.stderr.decode())
        self.assertTrue(by_export["GetEnvironmentVar"]["ran"])
        self.assertEqual(by_export["GetEnvironmentVar"]["result"], -1)
        with tempfile.TemporaryDirectory() as work:
            open(os.path.join(work, "keyinfo.xml"), "w").close()
            done = diag("--module", partial, "keys", cwd=work)
        self.assertEqual(done.returncode, 4)
        self.assertIn("Tessary.dll has no export ?ProdSrvVer@@YAHPAD@Z", done.stderr.decode())
        # doctor says which areas it could not judge; the missing export
        # outweighs the failed area in the exit code.
        with tempfile.TemporaryDirectory() as folder:
            metrics = os.path.join(folder, "tessary.prom")
            done, report = diag_json("--module", partial, "doctor", "--server", ADDRESS_NOBODY,
                                     "--prom", windows_path(metrics))
            with open(metrics, "rb") as f:
                self.assertIn(b"\ntessary_doctor_exit_code 4\n", f.read())
        self.assertEqual((done.returncode, report["exitCode"]), (4, 4))
        self.assertEqual(report["role"]["name"], "client")
        self.assertEqual({v["area"]: (v["verdict"], v["rule"]) for v in report["verdicts"]},
                         {"drivers": ("not-applicable", "drivers-not-needed"),
                          "services": ("not-applicable", "services-not-needed"),
                          "environment": ("failure", "khx-host-unset"),
                          "server": ("warning", "server-not-run"),
                          # nothing was stored for the readers to read
                          "keys": ("not-applicable", "no-keys-read")})
        self.assertIn("Tessary.dll has no export GetNetworkServerDetails", report["verdicts"][3]["reason"])
        # One driver export of the three: the drivers are not judged by what it found.
        one = windows_path(os.path.join(BIN, "one-driver-export", "Tessary.dll"))
        done, report = diag_json("--module", one, "doctor", "--role", "local")
        self.assertEqual((done.returncode, report["exitCode"]), (4, 4))
        drivers = next(v for v in report["verdicts"] if v["area"] == "drivers")
        self.assertEqual((drivers["verdict"], drivers["rule"]), ("warning", "drivers-not-run"), drivers["reason"])


if __name__ == "__main__":
    unittest.main()
