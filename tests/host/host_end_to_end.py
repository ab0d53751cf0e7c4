#!/usr/bin/env python3
"""tessary-diag and keyserver-sim as a support engineer runs them: processes
started through wine-run in the build's prefix, their output, exit codes and
JSON read from the Linux side, the simulator reached over loopback.

Each group is one CTest test (python3 host_end_to_end.py GROUP). Every
process is bounded in time; every simulator is stopped by its test."""
import contextlib
import http.server
import json
import os
import pty
import re
import select
import shutil
import signal
import socket
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
import zipfile

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from arch_expectations import PREFIX, WINDOWS_64_BIT, on_arch  # noqa: E402
from silent_servers import SilentServers  # noqa: E402

BIN = os.environ["TESSARY_BIN"]
WINE_RUN = os.environ["TESSARY_WINE_RUN"]
SCRIPTS = os.environ["TESSARY_SCRIPTS"]
BUILD = os.environ["TESSARY_BUILD"]
VERSION = os.environ["TESSARY_VERSION"]  # the release, 1.3.0.N
DIAG = os.path.join(BIN, "tessary-diag.exe")
SIM = os.path.join(BIN, "keyserver-sim.exe")
TIMEOUT = 60
# Every JSON document the suites read is checked against the published schema.
SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "tessary-diag.schema.json")
with open(SCHEMA_PATH) as schema_file:
    SCHEMA = json.load(schema_file)
jsonschema.Draft202012Validator.check_schema(SCHEMA)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)

# This suite's loopback addresses, one per test that listens.
ADDRESS_DOCUMENT = "127.0.7.11"
ADDRESS_GENERATED = "127.0.7.12"
ADDRESS_QUORVANE = "127.0.7.13"
ADDRESS_IN_USE = "127.0.7.14"
ADDRESS_STOP = "127.0.7.15"
ADDRESS_LOSSES = "127.0.7.16"
ADDRESS_WIDE_NAMES = "127.0.7.17"
ADDRESS_DEMO = "127.0.7.20"
ADDRESS_NOBODY = "127.0.7.21"
# The key servers that give no answer in time, one address each.
ADDRESS_REFUSING = "127.0.19.1"
ADDRESS_DROPPING = "127.0.19.2"
ADDRESS_SILENT = "127.0.19.3"
ADDRESS_TRICKLING = "127.0.19.4"
ADDRESS_FOREIGN_FOLDERS = "127.0.7.26"
ADDRESS_MANY_KEYS = "127.0.26.1"
# DocumentTruthTest's servers, one for each answer.
ADDRESS_ANSWERS = "127.0.26.%d"
# Folder names outside the ANSI code page of the suites' Wine (its ANSI calls
# make them "?"): Chinese and Russian "downloads".
CHINESE_FOLDER = "\u4e0b\u8f7d"
RUSSIAN_FOLDER = "\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438"
# Wine maps the names of unix files by the locale's character set.
UTF8_LOCALE = {"LC_ALL": "C.UTF-8"}


def run(args, cwd=None, env=None):
    full_env = dict(os.environ)
    full_env.pop("KHX_HOST", None)
    full_env.update(env or {})
    return subprocess.run([WINE_RUN] + args, cwd=cwd, env=full_env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIMEOUT)


def diag(*args, cwd=None, env=None):
    return run([DIAG] + list(args), cwd=cwd, env=env)


def parse_report(stdout):
    """A --json document, after it has passed the schema."""
    document = json.loads(stdout.decode("utf-8"))
    VALIDATOR.validate(document)
    return document


def diag_json(*args, cwd=None, env=None):
    done = diag("--json", *args, cwd=cwd, env=env)
    return done, parse_report(done.stdout)


def diag_json_as(identifier, *args, cwd=None):
    """--json with the processor identifier `identifier`, set by cmd.exe in
    the program's environment (the unix one does not reach it)."""
    done = run(["cmd.exe", "/c", "set PROCESSOR_IDENTIFIER=%s&& %s --json %s"
                % (identifier, windows_path(DIAG), " ".join(args))], cwd=cwd)
    return done, parse_report(done.stdout)


# Identifiers that mislead the module's 64-bit test: an Intel64 one on 64-bit
# Windows (a 32-bit machine to it), an AMD64 one on 32-bit Windows.
MISLEADING_IDENTIFIER = on_arch("AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD",
                                "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel")


def in_terminal(args, env=None):
    """Runs a program of the build on a pseudo-terminal, where Wine gives it a
    console; returns what the terminal showed and the exit code."""
    full_env = dict(os.environ)
    full_env.pop("KHX_HOST", None)
    full_env.update(env or {})
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            os.execve(WINE_RUN, [WINE_RUN] + args, full_env)
        finally:
            os._exit(127)
    shown = b""
    deadline = time.monotonic() + TIMEOUT
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([terminal], [], [], 1)
            if not ready:
                continue
            try:
                chunk = os.read(terminal, 4096)
            except OSError:  # the terminal closed: the program ended
                break
            if not chunk:
                break
            shown += chunk
        else:
            os.kill(pid, signal.SIGKILL)
    finally:
        os.close(terminal)
    _, status = os.waitpid(pid, 0)
    return shown, os.waitstatus_to_exitcode(status)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for_port(address, port, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection((address, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


class Simulator:
    """keyserver-sim started for one test, stopped with Ctrl-C (SIGINT) after."""

    def __init__(self, address, *args, port=6002):
        self.address, self.port = address, port
        self.folder = tempfile.mkdtemp(prefix="sim-")
        self.log_path = os.path.join(self.folder, "requests.log")
        self.process = subprocess.Popen(
            [WINE_RUN, SIM, "--address", address, "--log", windows_path(self.log_path)] + list(args),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if not wait_for_port(address, port):
            self.stop()
            raise AssertionError("keyserver-sim does not listen on %s:%d" % (address, port))

    def url(self, path):
        return "http://%s:%d%s" % (self.address, self.port, path)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=15)
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


RECORD_FIELDS = ("serialNumber", "typeCode", "hardLimit", "licenseInUse", "partNumber")


def module_records(decoded):
    """The keys inquiry's records as the module filled them (without the host's full reading)."""
    return [{field: key[field] for field in RECORD_FIELDS} for key in decoded["keys"]]


def fetch(url, method="GET", headers=None):
    """The status and body of an answer; `headers`, a dict, receives its headers."""
    request = urllib.request.Request(url, method=method)
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            if headers is not None:
                headers.update(answer.headers.items())
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        if headers is not None:
            headers.update(error.headers.items())
        return error.code, error.read()


class UsageTest(unittest.TestCase):
    """Usage errors, help and version, a module that is missing or incomplete."""

    def test_bad_usage_exits_2_with_a_message(self):
        inquiries = "the inquiries are drivers, service, env, server, keys, all, doctor"
        cases = [
            (["bogus"], 'unknown inquiry "bogus"; ' + inquiries),
            (["--bogus"], "unknown option --bogus"),
            (["drivers", "serial"], "kind: serial not in {all,parallel,usb}"),
            (["service"], "name is required"),
            # The two names alone, in any case: no other word picks a service.
            (["service", "server"], 'unknown service "server"; the services are protection, keys'),
            (["service", "S"], 'unknown service "S"; the services are protection, keys'),
            (["server"], "host is required"),
            (["env", "--bogus"], "The following argument was not expected: --bogus"),
            (["--log"], "--log: 1 required FILE missing"),
            (["keys", "--file", "Z:\\no\\such\\keyinfo.xml"], "--file: File does not exist: Z:\\no\\such\\keyinfo.xml"),
            (["doctor", "--role", "keyserver"], "--role: keyserver not in {auto,client,server,local}"),
            (["doctor", "--timeout", "0"], "--timeout: Value 0 not in range 1 to 600"),
            (["server", "keys.example", "--timeout", "601"], "--timeout: Value 601 not in range 1 to 600"),
            # A report file that cannot be made stops the run before any inquiry.
            (["doctor", "--html", "Z:\\no\\such\\folder\\report.html"],
             "--html Z:\\no\\such\\folder\\report.html: No such file or directory"),
            (["doctor", "--prom", "Z:\\no\\such\\folder\\tessary.prom"],
             "--prom Z:\\no\\such\\folder\\tessary.prom: the file cannot be made in its folder: "),
            (["doctor", "--prom", "Z:\\"], "--prom Z:\\: this is a folder; the metrics file is a file"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = diag(*args)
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

    def test_json_gets_a_document_on_every_exit(self):
        with tempfile.TemporaryDirectory() as folder:
            not_a_library = os.path.join(folder, "text.dll")
            with open(not_a_library, "wb") as f:
                f.write(b"not a library" * 100)
            cases = [
                ([], 2, "no inquiry given"),
                (["bogus"], 2, 'unknown inquiry "bogus"'),
                (["server"], 2, "host is required"),
                (["--log", windows_path(folder), "env"], 2, "this is a folder"),
                (["--module", "Z:\\no\\such\\folder\\Tessary.dll", "env"], 3, "Tessary.dll is not there"),
                (["doctor", "--html", "Z:\\no\\such\\folder\\report.html"], 2, "--html"),
                (["doctor", "--prom", "Z:\\no\\such\\folder\\tessary.prom"], 2, "--prom"),
                (["--module", windows_path(not_a_library), "env"], 3, "Tessary.dll cannot be loaded from"),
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
                        self.assertIn(note, report["notes"][0])
                        self.assertIn(note, done.stderr.decode())
                        self.assertEqual(report["inquiries"], [])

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
    def test_service_names_are_taken_in_any_case(self):
        for name, service in (("Keys", "QuorvaneKeysServer"), ("KEYS", "QuorvaneKeysServer"),
                              ("Protection", "QuorvaneProtectionServer"), ("protection", "QuorvaneProtectionServer")):
            with self.subTest(name=name):
                done, report = diag_json("service", name)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(report["inquiries"][0]["decoded"]["service"], service)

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

    def test_a_missing_module_exits_3(self):
        done = diag("--module", "Z:\\no\\such\\folder\\Tessary.dll", "env")
        self.assertEqual(done.returncode, 3)
        self.assertIn("Tessary.dll is not there: Z:\\no\\such\\folder\\Tessary.dll", done.stderr.decode())
        self.assertEqual(done.stdout, b"")
        # Without a module, nothing says what the module takes the machine for.
        done, report = diag_json("--module", "Z:\\no\\such\\folder\\Tessary.dll", "env")
        self.assertNotIn("moduleSees64Bit", report["machine"])
        self.assertEqual(report["version"], VERSION)

    def test_a_library_that_is_not_the_module_exits_3_saying_so(self):
        vestrial = windows_path(os.path.join(BIN, "vestrial.dll"))
        done = diag("--module", vestrial, "drivers")
        self.assertEqual(done.returncode, 3)
        self.assertIn("tessary-diag: %s is not the Tessary module: it has none of Tessary.dll's exports" % vestrial,
                      done.stderr.decode())
        self.assertEqual(done.stdout, b"")

    def test_a_module_that_does_not_load_exits_3_with_the_system_text(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Tessary.dll")
            with open(path, "wb") as f:
                f.write(b"not a library" * 100)
            done = diag("--module", windows_path(path), "all")
        message = done.stderr.decode()
        self.assertEqual(done.returncode, 3)
        self.assertIn("Tessary.dll cannot be loaded from " + windows_path(path) + ": ", message)
        self.assertIn("(error 193)", message)  # ERROR_BAD_EXE_FORMAT
        # The system's text has its insert filled with the file: none is left open.
        system_text = message.split(windows_path(path) + ": ", 1)[1]
        self.assertNotIn("%1", system_text)
        self.assertIn(windows_path(path), system_text)

    def test_a_module_without_vestrial_exits_3_naming_it(self):
        # Tessary.dll and tessary-diag.exe copied on their own, without vestrial.dll.
        with tempfile.TemporaryDirectory() as folder:
            for name in ("Tessary.dll", "tessary-diag.exe"):
                shutil.copy(os.path.join(BIN, name), folder)
            done = run([os.path.join(folder, "tessary-diag.exe"), "env"])
        self.assertEqual(done.returncode, 3)
        self.assertIn("vestrial.dll cannot be loaded from", done.stderr.decode())
        self.assertIn("Tessary.dll needs it to load", done.stderr.decode())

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


class SimulatorTest(unittest.TestCase):
    """keyserver-sim as a key server's web status port."""

    def test_serves_its_document_byte_for_byte_and_logs_each_request(self):
        document = (b"<?xml version=\"1.0\"?>\r\n<KeysInfo>\r\n<ServerVersion>9.1</ServerVersion>\r\n"
                    b"\x00\xff binary \t bytes\r\n" + bytes(range(256)) + b"</KeysInfo>")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "served.xml")
            with open(path, "wb") as f:
                f.write(document)
            with Simulator(ADDRESS_DOCUMENT, "--document", windows_path(path)) as server:
                self.assertEqual(fetch(server.url("/keyinfo.xml")), (200, document))
                self.assertEqual(fetch(server.url("/keyinfo.xml?x=1")), (200, document))
                status, page = fetch(server.url("/"))
                self.assertEqual(status, 200)
                self.assertIn(b"keyinfo.xml", page)
                self.assertEqual(fetch(server.url("/other.xml"))[0], 404)
                refused = {}
                self.assertEqual(fetch(server.url("/keyinfo.xml"), method="POST", headers=refused)[0], 405)
                self.assertEqual(refused.get("Allow"), "GET, HEAD")
                self.assertEqual(fetch(server.url("/keyinfo.xml"), method="HEAD"), (200, b""))
                # The document is read for each request.
                with open(path, "wb") as f:
                    f.write(b"changed")
                self.assertEqual(fetch(server.url("/keyinfo.xml")), (200, b"changed"))
                server.stop()  # each line is written once its answer is sent
                log = server.log()
        requests = [line.split(" ", 1)[1] for line in log.splitlines() if " /" in line]
        self.assertEqual(len(requests), 7, log)
        self.assertRegex(requests[0], r"^127\.0\.0\.1:\d+ GET /keyinfo\.xml 200 %d$" % len(document))
        self.assertRegex(requests[1], r" GET /keyinfo\.xml 200 ")  # without its query
        self.assertRegex(requests[4], r" POST /keyinfo\.xml 405 ")

    def test_a_generated_document_is_read_back_by_the_module_into_the_same_keys(self):
        keys = ["VTX:3F2A0B11:25:3:KV1000-01", "ZDL:7D0915A3:1:1:ZD0100-01", "ZQW:51C4D7E2:10:1:QH2000-03",
                "VTX:ABCDEFGH:12345678901:9:PN1234567"]
        args = ["--server-version", "7.2.0"]
        for key in keys:
            args += ["--key", key]
        with Simulator(ADDRESS_GENERATED, *args) as server, tempfile.TemporaryDirectory() as work:
            done, report = diag_json("server", ADDRESS_GENERATED, cwd=work)
            self.assertEqual(done.returncode, 0, done.stderr)
            served = fetch(server.url("/keyinfo.xml"))[1]
            with open(os.path.join(work, "keyinfo.xml"), "rb") as f:
                self.assertEqual(f.read(), served)  # what the module stored
            done, keys_report = diag_json("keys", cwd=work)
        server_inquiry = report["inquiries"][0]
        self.assertEqual(server_inquiry["result"], 0)
        self.assertEqual(server_inquiry["decoded"]["serverVersion"], "7.2.0")
        self.assertEqual(server_inquiry["decoded"]["keyCounts"], {"VTX": 2, "ZDL": 1, "ZQW": 1})
        read = keys_report["inquiries"][0]["decoded"]
        expected = []
        for key in keys:
            code, serial, hard, used, part = key.split(":")
            expected.append({"serialNumber": serial, "typeCode": code, "hardLimit": hard, "licenseInUse": used,
                             "partNumber": part})
        self.assertEqual(module_records(read), expected)
        self.assertEqual(read["serverVersion"], "7.2.0")
        # Every value fits its field: nothing cut, nothing dropped.
        self.assertEqual([key["cut"] for key in read["keys"]], [[]] * len(keys))
        self.assertEqual(read["dropped"], [])

    def test_what_the_readers_cut_and_dropped_is_told_key_by_key(self):
        keys = ["VTX:3F2A0B11:25:12:KV1000-01", "ZDL:7D0915A3:1:1:ZD0100-01", "ZQW:51C4D7E2:10:1:QH2000-03",
                "7:5A5A5A5A:3:0:XX0000-01"]
        args = ["--server-version", "10.11.12.13"]
        for key in keys:
            args += ["--key", key]
        with Simulator(ADDRESS_LOSSES, *args), tempfile.TemporaryDirectory() as work:
            _, served = diag_json("server", ADDRESS_LOSSES, cwd=work)
            done, report = diag_json("keys", cwd=work)
            text = diag("keys", cwd=work).stdout.decode()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(any("holds 4 KeyDetails elements; the module reported 3" in note
                            for note in served["inquiries"][0]["notes"]), served["inquiries"][0]["notes"])
        decoded = report["inquiries"][0]["decoded"]
        self.assertEqual(decoded["fullReading"], {"read": True, "keys": 4, "serverVersion": "10.11.12.13"})
        self.assertEqual(decoded["serverVersion"], "10.11.12.")
        self.assertEqual(decoded["serverVersionCut"]["document"], "10.11.12.13")
        first = decoded["keys"][0]
        self.assertEqual((first["licenseInUse"], first["document"]["licenseInUse"]), ("1", "12"))
        # The doctor compares the whole count, not the record's one character.
        self.assertEqual(first["usage"], {"inUse": 12, "hardLimit": 25, "from": "document"})
        self.assertEqual([cut["field"] for cut in first["cut"]], ["licenseInUse"])
        self.assertEqual([(d["position"], d["keyType"], d["serialNumber"], d["reason"]) for d in decoded["dropped"]],
                         [(4, "7", "5A5A5A5A", "unknown-type")])
        for line in ['   read in full: 4 KeyDetails elements, server version "10.11.12.13"\n',
                     '   cut: the server version "10.11.12.13" came as "10.11.12.": ProdSrvVer delivers 9 bytes\n',
                     '   cut: key 1 (3F2A0B11): licences in use "12" kept as "1": the record keeps 1 byte\n',
                     '   dropped: key 4 (5A5A5A5A, KeyType "7"): KeyType "7" is none of 0 (VTX), 1 (ZDL), 3 (ZQW)\n']:
            self.assertIn(line, text)

    def test_quorvane_flag_listens_on_7002_which_other_key_types_ask(self):
        with Simulator(ADDRESS_QUORVANE, "--quorvane", port=7002), tempfile.TemporaryDirectory() as work:
            done, report = diag_json("server", ADDRESS_QUORVANE, "--type", "Quorvane", cwd=work)
            self.assertEqual(report["inquiries"][0]["result"], 0)
            # "Vantorix" asks 6002, where nobody listens on this address.
            done, report = diag_json("server", ADDRESS_QUORVANE, cwd=work)
            inquiry = report["inquiries"][0]
            self.assertEqual((inquiry["result"], inquiry["decoded"]["resultName"]), (8, "no-answer"))

    def test_an_address_in_use_is_refused_with_exit_1(self):
        with Simulator(ADDRESS_IN_USE):
            second = run([SIM, "--address", ADDRESS_IN_USE])
        self.assertEqual(second.returncode, 1)
        # The system's text (Windows' own where Wine has none), never "unknown error",
        # on standard error: standard output is the request log's.
        self.assertIn("cannot listen on 127.0.7.14:6002: Only one usage of each socket address "
                      "(protocol/network address/port) is normally permitted. (error 10048)", second.stderr.decode())
        self.assertNotIn(b"cannot listen", second.stdout)

    def test_ctrl_c_stops_it_cleanly(self):
        with Simulator(ADDRESS_STOP) as server:
            self.assertEqual(server.stop(), 0)
            self.assertTrue(server.log().rstrip().endswith("stopped"), server.log())

    def test_bad_usage_exits_2_as_its_help_says(self):
        help_text = run([SIM, "--help"]).stdout.decode().replace("\r\n", "\n")
        self.assertIn("2 bad usage (a --document that is not there, an --address that is not an IPv4 address,\n"
                      "a --log that cannot be written)", help_text)
        # A log that cannot be written is refused before anything is served,
        # with the system's text for its error.
        cases = [
            (["--key", "VTX:1:2"], r"five fields"),
            (["--address", "999.1.1.1"], r"--address: Each IP number must be between 0 and 255"),
            (["--address", "keys.example"], r"--address"),
            (["--document", "Z:\\no\\such\\document.xml"], r"--document: File does not exist"),
            (["--document", "Z:\\tmp"], r"--document: File is actually a directory"),
            (["--document", "Z:\\tmp", "--key", "VTX:1:2:3:4"], r"--document"),
            (["--log", "Z:\\no\\such\\folder\\requests.log"],
             r"^keyserver-sim: --log Z:\\no\\such\\folder\\requests\.log: the log cannot be opened: "
             r"\w[^\n]* \(error 3\)\r?\n$"),
            (["--log", "Z:\\tmp"], r"^keyserver-sim: --log Z:\\tmp: this is a folder; the log is a file\r?\n$"),
            (["--log", "requests<1>.log"],
             r"^keyserver-sim: --log requests<1>\.log: the log cannot be opened: \w[^\n]* \(error 123\)\r?\n$"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = run([SIM, "--address", ADDRESS_NOBODY] + args)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertRegex(done.stderr.decode(), message)
                self.assertEqual(done.stdout, b"", "nothing served, nothing logged")

    def test_help_sets_every_description_apart_and_answers_slash_question_mark(self):
        done = run([SIM, "--help"])
        self.assertEqual(done.returncode, 0)
        self.assertEqual(run([SIM, "/?"]).stdout, done.stdout)
        shown = done.stdout.decode().replace("\r\n", "\n")
        # At least two spaces between an option and its description, which
        # starts a line of its own where the option is long.
        for description in ["Print this help message", "Display program version", "IPv4 address to listen on",
                            "Port to listen on", "Listen on 7002", "Serve this file as keyinfo.xml",
                            "A key of the generated document", "ServerVersion of the generated document",
                            "Append the request log", "Run as a Windows service"]:
            with self.subTest(description=description):
                self.assertIn("  " + description, shown)

    def test_document_and_log_named_outside_the_ansi_code_page(self):
        document = b"<KeysInfo><ServerVersion>9.2</ServerVersion></KeysInfo>"
        with tempfile.TemporaryDirectory() as top:
            folder = os.path.join(top, "\u4e0b\u8f7d")  # Chinese "downloads"
            os.mkdir(folder)
            with open(os.path.join(folder, "\u6587\u6863.xml"), "wb") as f:
                f.write(document)
            log = os.path.join(folder, "\u65e5\u5fd7.log")
            env = dict(os.environ, LC_ALL="C.UTF-8")
            process = subprocess.Popen(
                [WINE_RUN, SIM, "--address", ADDRESS_WIDE_NAMES, "--document",
                 windows_path(os.path.join(folder, "\u6587\u6863.xml")), "--log", windows_path(log)],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertTrue(wait_for_port(ADDRESS_WIDE_NAMES, 6002), process.stderr.read1(4096)
                                if process.poll() is not None else "not listening")
                self.assertEqual(fetch("http://%s:6002/keyinfo.xml" % ADDRESS_WIDE_NAMES), (200, document))
            finally:
                process.send_signal(signal.SIGINT)
                _, errors = process.communicate(timeout=30)
            self.assertEqual(process.returncode, 0, errors)
            with open(log, "rb") as f:
                logged = f.read().decode("utf-8")
        self.assertIn("(document %s)" % windows_path(os.path.join(folder, "\u6587\u6863.xml")), logged)
        self.assertRegex(logged, r" GET /keyinfo\.xml 200 %d\n" % len(document))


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


class CannedServer:
    """A key server on loopback that answers every request with `head` (the
    status line and headers) and, for GET, `body`, whatever length the head
    declares, then closes the connection."""

    def __init__(self, address, head, body, port=6002):
        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self, with_body):
                self.wfile.write(head.encode("ascii") + b"\r\n" + (body if with_body else b""))
                self.close_connection = True

            def do_GET(self):
                self.answer(True)

            def do_HEAD(self):
                self.answer(False)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def server_bind(self):  # without http.server's name lookup, which waits on a name server
                socketserver.TCPServer.server_bind(self)

        self.server = Server((address, port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def one_key_document(serial, declaration='<?xml version="1.0"?>\n'):
    return (declaration + "<KeysInfo><ServerVersion>8.5.1</ServerVersion>\n<KeyDetails><KeyType>0</KeyType>"
            "<SerialNumber>" + serial + "</SerialNumber><HardLimit>25</HardLimit><LicenseInUse>3</LicenseInUse>"
            "<PartNumber>KV1000-01</PartNumber></KeyDetails>\n</KeysInfo>\n")


def ok_head(body, declared=None):
    return "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n" % (
        len(body) if declared is None else declared)


class DocumentTruthTest(unittest.TestCase):
    """What the server's answer is, told as it is: cut short of the length it
    declares, an error page, an HTML page or another document, UTF-16; and
    its text decoded by the encoding it declares."""

    WHOLE = one_key_document("3F2A0B11").encode()
    HTML = b"<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body>It works</body></html>\n"
    NOT_FOUND = b"<html><body><h1>404 Not Found</h1></body></html>\n"
    UTF16 = one_key_document("3F2A0B11", '<?xml version="1.0" encoding="UTF-16"?>\n').encode("utf-16")
    # The server declares twice what it sends: the document it sends is whole.
    ANSWERS = (
        ("shorter-than-declared", ok_head(WHOLE, 2 * len(WHOLE)), WHOLE, "server-answer-cut",
         "the server's answer was cut after %d bytes" % len(WHOLE),
         "the server's answer was cut after %d bytes: it declares %d" % (len(WHOLE), 2 * len(WHOLE))),
        ("error-page", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: %d\r\n" % len(NOT_FOUND),
         NOT_FOUND, "server-error-page",
         "%s answers keyinfo.xml with HTTP status 404: an error page, not its key document",
         "the server answers keyinfo.xml with HTTP status 404: an error page, not its key document"),
        ("server-error", "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 21\r\n", b"Internal Server Error",
         "server-error-page", "%s answers keyinfo.xml with HTTP status 500: an error page, not its key document",
         "the server answers keyinfo.xml with HTTP status 500: an error page, not its key document"),
        ("html-page", ok_head(HTML), HTML, "server-not-key-document",
         "the keyinfo.xml of %s is an HTML page, not a key document",
         "the server's keyinfo.xml is an HTML page, not a key document"),
        ("another-root", ok_head(b"<Status>up</Status>"), b"<Status>up</Status>", "server-not-key-document",
         "the keyinfo.xml of %s is a document whose root element is <Status>, not <KeysInfo>, not a key document",
         "the server's keyinfo.xml is a document whose root element is <Status>, not <KeysInfo>, not a key document"),
        ("utf-16", ok_head(UTF16), UTF16, "server-document-utf16",
         "the document is UTF-16; the module's readers need 8-bit text",
         "the document is UTF-16; the module's readers need 8-bit text"),
    )

    def test_each_answer_is_named_in_the_doctor_and_the_text(self):
        for number, (name, head, body, rule, reason, why) in enumerate(self.ANSWERS, start=2):
            address = ADDRESS_ANSWERS % number
            with self.subTest(name), CannedServer(address, head, body), tempfile.TemporaryDirectory() as work:
                done, report = diag_json("doctor", "--server", address, cwd=work)
                text = diag("server", address, cwd=work).stdout.decode()
                server = next(v for v in report["verdicts"] if v["area"] == "server")
                self.assertEqual((done.returncode, server["verdict"], server["rule"]), (1, "failure", rule), server)
                self.assertEqual(server["reason"], reason.replace("%s", address))
                self.assertNotIn("server-without-keys", [p["rule"] for p in server["problems"]])
                self.assertIn("   why: " + why + "\n", text)

    def test_the_records_are_shown_by_the_encoding_the_document_declares(self):
        documents = (("UTF-8", "\u00c93F2A0B1".encode("utf-8")), ("UTF-8", "3F2A0B1\u00c9".encode("utf-8")),
                     ("ISO-8859-1", "\u00c93F2A0B1".encode("latin-1")),
                     ("windows-1252", "\u20ac\u00c93F2A0B".encode("cp1252")))
        for number, (encoding, serial) in enumerate(documents, start=10):
            address = ADDRESS_ANSWERS % number
            body = one_key_document("@", '<?xml version="1.0" encoding="%s"?>\n' % encoding).encode().replace(b"@", serial)
            with self.subTest(encoding=encoding, serial=serial), CannedServer(address, ok_head(body), body), \
                    tempfile.TemporaryDirectory() as work:
                _, report = diag_json("doctor", "--server", address, cwd=work)
            keys = next(i for i in report["inquiries"] if i["inquiry"] == "keys")["decoded"]
            self.assertTrue(keys["fullReading"]["read"], keys["fullReading"])
            # The record keeps 8 bytes: of the UTF-8 serials, 7 characters and
            # the first byte of the last, shown as U+FFFD.
            self.assertEqual(keys["keys"][0]["serialNumber"], serial[:8].decode(encoding, "replace"))
            self.assertEqual(keys["keys"][0]["document"]["serialNumber"], serial.decode(encoding))
            self.assertEqual([cut["field"] for cut in keys["keys"][0]["cut"]], ["serialNumber"] if len(serial) > 8 else [])
            self.assertEqual(next(v for v in report["verdicts"] if v["area"] == "keys")["rule"], "licences-free")


# The stored document's tests, one address each.
ADDRESS_OWN_A = "127.0.21.1"
ADDRESS_OWN_B = "127.0.21.2"
ADDRESS_NOT_STORED = "127.0.21.3"
ADDRESS_TEMP = "127.0.21.4"
ADDRESS_LONG_FOLDER = "127.0.21.5"
ADDRESS_UNWRITABLE = "127.0.21.6"
HOLD = os.path.join(BIN, "hold-file.exe")
# The most the module stores (TESSARY_LARGEST_KEY_DOCUMENT).
LARGEST_DOCUMENT = 16 * 1024 * 1024


def key_document(version, *serials):
    keys = "".join("<KeyDetails><KeyType>0</KeyType><SerialNumber>%s</SerialNumber><HardLimit>5</HardLimit>"
                   "<LicenseInUse>1</LicenseInUse><PartNumber>VX0100-01</PartNumber></KeyDetails>\n" % serial
                   for serial in serials)
    return ("<KeysInfo><ServerVersion>%s</ServerVersion>\n%s</KeysInfo>\n" % (version, keys)).encode()


def verdict(report, area):
    return next(v for v in report["verdicts"] if v["area"] == area)


def wait_until(condition, what, seconds=60):
    """Waits for an observable state, looking every 50 ms, at most `seconds`."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("not within %d s: %s" % (seconds, what))
        time.sleep(0.05)


class ScriptedServer:
    """A key server on port 6002 of `address` whose answer to /keyinfo.xml is
    `answer(connection)`; / gets a short status page. Each connection is
    closed after its answer. `asked` is set once /keyinfo.xml was asked for,
    `answered` once that answer went out."""

    def __init__(self, address, answer):
        self.answer = answer
        self.asked = threading.Event()
        self.answered = threading.Event()
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, 6002))
        self.listener.listen(8)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.one, args=(client,), daemon=True).start()

    def one(self, client):
        with client:
            try:
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = client.recv(4096)
                    if not chunk:
                        return
                    request += chunk
                if request.split(b" ")[1] == b"/keyinfo.xml":
                    self.asked.set()
                    self.answer(client)
                    self.answered.set()
                else:
                    client.sendall(answer_of(b"<html>key server</html>", b"text/html"))
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.listener.shutdown(socket.SHUT_RDWR)  # ends the accept
        self.listener.close()


def answer_of(body, kind=b"text/xml", declared=None):
    return (b"HTTP/1.1 200 OK\r\nContent-Type: " + kind + b"\r\nContent-Length: " +
            str(len(body) if declared is None else declared).encode() + b"\r\nConnection: close\r\n\r\n" + body)


def serving(body):
    return lambda client: client.sendall(answer_of(body))


def reset(client):
    """Ends the connection with a reset rather than a close."""
    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


class StoredDocumentTest(unittest.TestCase):
    """One document per run, and what the host tells of a document it could
    not store or the readers could not open."""

    def test_two_doctors_in_one_folder_each_report_their_own_servers_keys(self):
        with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory() as logs:
            log_b = os.path.join(logs, "b.log")
            # A's answer waits until B has run every inquiry before its
            # server's (its log shows the environment's line), and B's until
            # A's has gone out: without a document per run, B's download
            # lands in the folder while A still reads it.
            def b_started():
                if not os.path.exists(log_b):
                    return False
                with open(log_b, "rb") as log:
                    return b"KHX HOST" in log.read()

            def answer_a(client):
                wait_until(b_started, "the second doctor reaches its server inquiry")
                client.sendall(answer_of(key_document("8.5.1", "AAAA0001", "AAAA0002")))

            def answer_b(client):
                server_a.answered.wait(TIMEOUT)
                client.sendall(answer_of(key_document("9.0.0", "BBBB0001")))

            with ScriptedServer(ADDRESS_OWN_A, answer_a) as server_a, ScriptedServer(ADDRESS_OWN_B, answer_b):
                runs = [subprocess.Popen([WINE_RUN, DIAG, "--json", "doctor"] + extra, cwd=work,
                                         env=dict(os.environ, KHX_HOST=address), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                        for address, extra in ((ADDRESS_OWN_A, []), (ADDRESS_OWN_B, ["--log", windows_path(log_b)]))]
                reports = [parse_report(run.communicate(timeout=2 * TIMEOUT)[0]) for run in runs]
        for report, version, serials in ((reports[0], "8.5.1", ["AAAA0001", "AAAA0002"]),
                                         (reports[1], "9.0.0", ["BBBB0001"])):
            server, keys = report["inquiries"][-2], report["inquiries"][-1]
            self.assertEqual((server["result"], server["decoded"].get("serverVersion")), (0, version), server)
            self.assertEqual([key["serialNumber"] for key in keys["decoded"]["keys"]], serials)
            self.assertEqual(keys["decoded"]["serverVersion"], version)
            self.assertEqual(keys["decoded"]["fullReading"]["keys"], len(serials))
            self.assertEqual(verdict(report, "keys")["rule"], "licences-free")
            self.assertFalse(any("changed during the run" in note for note in keys["notes"]), keys["notes"])

    def test_a_document_that_cannot_be_stored_says_why(self):
        whole = key_document("8.5.1", "CCCC0001")

        def folder_in_the_way(work):
            os.mkdir(os.path.join(work, "keyinfo.xml"))

        def hard_link(work):
            with open(os.path.join(work, "other.xml"), "wb") as f:
                f.write(b"kept")
            os.link(os.path.join(work, "other.xml"), os.path.join(work, "keyinfo.xml"))

        def folder_gone(work):
            """The folder goes when the document is asked for, before the module stores it."""
            def answer(client):
                os.rmdir(work)
                client.sendall(answer_of(whole))
            return answer

        def too_large(client):
            client.sendall(answer_of(b"", declared=LARGEST_DOCUMENT + 1))
            client.sendall(b"<" * (LARGEST_DOCUMENT + 1))

        @contextlib.contextmanager
        def held(work):
            path = os.path.join(work, "keyinfo.xml")
            with open(path, "wb") as f:
                f.write(b"old")
            with holding(path, "write"):
                yield

        cases = [
            # (name, the folder as the run finds it, the answer (made from the folder), why, fix)
            ("folder in the way", folder_in_the_way, lambda work: serving(whole),
             "keyinfo.xml in the working folder is a folder, not a file", "remove or rename the folder keyinfo.xml"),
            ("hard link", hard_link, lambda work: serving(whole),
             "keyinfo.xml in the working folder is a link to another file, and the module does not write through "
             "links", "remove the link keyinfo.xml"),
            ("folder gone", None, folder_gone, r"^the working folder Z:\\.+\\work is gone$",
             "run tessary-diag from a folder that stays while it runs"),
            ("held by another program", held, lambda work: serving(whole),
             "keyinfo.xml is held open by another program, which lets no one else write it",
             "close the program that holds keyinfo.xml"),
            ("the size cap", None, lambda work: too_large, "the server's answer is larger than the 16777216 bytes the "
             "module stores; it kept the first 16777216", "a key server's document is a few kilobytes"),
        ]
        for name, prepare, answer, why, fix in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as parent:
                work = os.path.join(parent, "work")
                os.mkdir(work)
                made = prepare(work) if prepare is not None else None
                with made if hasattr(made, "__enter__") else contextlib.nullcontext(), \
                        ScriptedServer(ADDRESS_NOT_STORED, answer(work)):
                    done = diag("--json", "doctor", "--server", ADDRESS_NOT_STORED, cwd=work)
                report = parse_report(done.stdout)
                server = [inquiry for inquiry in report["inquiries"] if inquiry["inquiry"] == "server"][0]
                self.assertEqual(server["result"], 10)
                self.assertRegex(server["decoded"]["why"], why)
                area = verdict(report, "server")
                self.assertEqual(area["rule"], "document-not-stored")
                self.assertEqual(area["reason"], "the server's keyinfo.xml could not be stored in the working folder: " +
                                 server["decoded"]["why"])
                self.assertIn(fix, area["fix"])

    def test_json_stays_json_whatever_the_temp_folder_does(self):
        with tempfile.TemporaryDirectory() as work, ScriptedServer(ADDRESS_TEMP, serving(key_document("8.5.1", "DDDD0001"))):
            read_only = os.path.join(work, "read-only")
            os.mkdir(read_only, 0o555)
            a_file = os.path.join(work, "a-file")
            with open(a_file, "wb"):
                pass
            temps = [("missing", os.path.join(work, "missing")), ("a file", a_file)]
            # Root writes into any folder, and so does Wine for root.
            if os.geteuid() != 0:
                temps.append(("read-only", read_only))
            for name, temp in temps:
                with self.subTest(name):
                    done = run(["cmd.exe", "/c", "set TEMP=%s&& set TMP=%s&& %s --json all --server %s"
                                % (windows_path(temp), windows_path(temp), windows_path(DIAG), ADDRESS_TEMP)], cwd=work)
                    report = parse_report(done.stdout)  # standard output is the document alone
                    notes = [note for inquiry in report["inquiries"] for note in inquiry["notes"]]
                    self.assertEqual(sum("console text was not captured" in note for note in notes), 1, notes)
                    self.assertEqual([inquiry["console"] for inquiry in report["inquiries"] if inquiry["console"]], [])
                    keys = report["inquiries"][-1]
                    self.assertEqual([key["serialNumber"] for key in keys["decoded"]["keys"]], ["DDDD0001"])
            os.chmod(read_only, 0o755)

    def test_a_working_folder_whose_document_path_is_longer_than_max_path(self):
        # Wine starts a program whose working folder is longer than MAX_PATH
        # in the Windows folder instead: 250 characters, and the document's
        # path beyond 260.
        with tempfile.TemporaryDirectory() as parent, \
                ScriptedServer(ADDRESS_LONG_FOLDER, serving(key_document("8.5.1", "EEEE0001", "EEEE0002"))):
            work = os.path.join(parent, "x" * (250 - len(windows_path(parent) + "\\")))
            os.makedirs(work)
            self.assertEqual(len(windows_path(work)), 250)
            done, report = diag_json("all", "--server", ADDRESS_LONG_FOLDER, cwd=work)
            stored = os.path.exists(os.path.join(work, "keyinfo.xml"))
        server, keys = report["inquiries"][-2], report["inquiries"][-1]
        self.assertEqual(server["result"], 0, server)
        self.assertTrue(stored)
        self.assertTrue(keys["ran"], keys.get("skipped"))
        self.assertEqual([key["serialNumber"] for key in keys["decoded"]["keys"]], ["EEEE0001", "EEEE0002"])
        self.assertEqual(keys["decoded"]["fullReading"]["keys"], 2)
        self.assertEqual(keys["decoded"]["document"], windows_path(os.path.join(work, "keyinfo.xml")))

    def test_readers_that_cannot_open_the_document_for_writing_are_told_so(self):
        def read_only(path):
            os.chmod(path, 0o444)
            return contextlib.nullcontext()

        holds = [("deny-write lock", lambda path: holding(path, "read"))]
        # Root writes into any file, and so does Wine for root.
        if os.geteuid() != 0:
            holds.append(("read-only", read_only))
        for name, hold in holds:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                path = os.path.join(work, "keyinfo.xml")
                with open(path, "wb") as f:
                    f.write(key_document("8.5.1", "FFFF0001"))
                with hold(path):
                    done, report = diag_json("keys", cwd=work)
                os.chmod(path, 0o644)
            keys = report["inquiries"][0]
            self.assertEqual(keys["decoded"]["keys"], [])
            self.assertEqual(keys["decoded"]["fullReading"]["keys"], 1)
            dropped = keys["decoded"]["dropped"]
            self.assertEqual([key["reason"] for key in dropped], ["not-writable"])
            self.assertIn("the readers cannot open the document for writing: ", dropped[0]["why"])
            self.assertNotIn("its tags are not written", json.dumps(keys))
            self.assertTrue(any("cannot be opened so" in note for note in keys["notes"]), keys["notes"])


@contextlib.contextmanager
def holding(path, how):
    """`path` held by another Windows program (hold-file) while the block runs."""
    holder = subprocess.Popen([WINE_RUN, HOLD, windows_path(path), how], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = holder.stdout.readline()
        if line.strip() != b"held":
            raise AssertionError("hold-file does not hold %s: %r" % (path, holder.stderr.read()))
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=TIMEOUT)
        holder.stdout.close()
        holder.stderr.close()


class SilencesTest(unittest.TestCase):
    """A key server that refuses, drops, stays silent or trickles: doctor and
    server end at their deadline (--timeout 2) and tell each apart."""

    CASES = [
        # address, rule, reason, the server summary's why, whether the export can return in time (a
        # refusal can: result 8), the look's outcome
        (ADDRESS_REFUSING, "server-refused", "127.0.19.1 refuses connections on port 6002",
         "127.0.19.1 refused the connection on port 6002", True, "refused"),
        (ADDRESS_DROPPING, "server-dropped", "no answer to the connection to 127.0.19.2 on port 6002 within 2 s",
         "no answer to the connection to 127.0.19.2 on port 6002 within 2 s: a firewall may drop the packets",
         False, "no-connection"),
        (ADDRESS_SILENT, "server-silent", "127.0.19.3 accepts connections on port 6002, but no answer came within 2 s",
         "connected to 127.0.19.3 on port 6002, but no answer within 2 s", False, "silent"),
        (ADDRESS_TRICKLING, "server-too-slow", None, None, False, "slow"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.servers = SilentServers(ADDRESS_DROPPING, ADDRESS_SILENT, ADDRESS_TRICKLING)

    @classmethod
    def tearDownClass(cls):
        cls.servers.__exit__()

    def test_doctor_ends_at_its_deadline_with_a_rule_for_each_silence(self):
        rules = set()
        for address, rule, reason, _, finished, outcome in self.CASES:
            with self.subTest(address=address), tempfile.TemporaryDirectory() as work:
                began = time.monotonic()
                done, report = diag_json("doctor", "--server", address, "--timeout", "2", "--html", "report.html",
                                         "--log", "records.log", cwd=work)
                self.assertLess(time.monotonic() - began, 20)
                self.assertEqual(done.returncode, 1, done.stderr)
                verdicts = {v["area"]: v for v in report["verdicts"]}
                server = verdicts["server"]
                self.assertEqual((server["verdict"], server["rule"]), ("failure", rule))
                if reason is None:
                    self.assertRegex(server["reason"], r"^127\.0\.19\.4 answers too slowly: [1-9]\d* bytes in \d+\.\d s$")
                else:
                    self.assertEqual(server["reason"], reason)
                rules.add(server["rule"])
                # Written whole before the process ended: the page, and every record of the log.
                with open(os.path.join(work, "report.html"), encoding="utf-8") as page:
                    self.assertTrue(page.read().endswith("</body>\n</html>\n"))
                with open(os.path.join(work, "records.log"), encoding="utf-8", errors="replace") as log:
                    self.assertIn("DRIVER FILE", log.read())
                inquiry = next(i for i in report["inquiries"] if i["inquiry"] == "server")
                self.assertEqual(inquiry["decoded"]["probe"]["outcome"], outcome)
                self.assertEqual(inquiry["result"], 8 if inquiry["finished"] else None)
                self.assertTrue(finished or not inquiry["finished"])
                if not inquiry["finished"]:
                    self.assertGreaterEqual(inquiry["durationMs"], 2000)
                    self.assertEqual(verdicts["keys"]["reason"], "not read: the server inquiry did not finish")
                    keys = next(i for i in report["inquiries"] if i["inquiry"] == "keys")
                    self.assertEqual((keys["ran"], keys["skipped"]), (False, "not read: the server inquiry did not finish"))
        self.assertEqual(len(rules), len(self.CASES))

    def test_server_summary_says_why_and_text_is_whole(self):
        for address, _, _, why, _, _ in self.CASES:
            with self.subTest(address=address), tempfile.TemporaryDirectory() as work:
                done = diag("server", address, "--timeout", "2", cwd=work)
                text = done.stdout.decode()
                self.assertEqual(done.returncode, 0, done.stderr)
                if why is None:
                    self.assertRegex(text, r"\n   why: 127\.0\.19\.4 on port 6002 answers too slowly: [1-9]\d* bytes in \d+\.\d s\n")
                else:
                    self.assertIn("\n   why: " + why + "\n", text)
                # Everything up to the last note arrived before the process ended.
                self.assertTrue(text.endswith("\n\n"), text)
                if "\n   unfinished: " in text:
                    self.assertIn("-> GetNetworkServerDetails did not return in time; the host stopped waiting\n", text)
                    # The last line, written just before the process ended.
                    self.assertTrue(text.endswith("   note: The server inquiry did not finish within 2 s (--timeout); the "
                                                  "host stopped waiting for it, and the readers did not run.\n\n"), text)


class PackagingTest(unittest.TestCase):
    """cmake --install: what a Windows user unpacks, and that it runs on its own."""

    def test_install_holds_the_shipped_files_and_its_host_runs_from_there(self):
        with tempfile.TemporaryDirectory() as target:
            done = subprocess.run(["cmake", "--install", BUILD, "--prefix", target],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            files = sorted(os.path.relpath(os.path.join(folder, name), target)
                           for folder, _, names in os.walk(target) for name in names)
            self.assertEqual(files, ["README.txt", "bin/Tessary.dll", "bin/keyserver-sim.exe", "bin/tessary-diag.exe",
                                     "bin/vestrial.dll", "include/tessary.h", "include/vestrial.h",
                                     "lib/Tessary.lib", "lib/cmake/Tessary/TessaryConfig.cmake",
                                     "lib/cmake/Tessary/TessaryConfigVersion.cmake", "lib/libTessary.dll.a",
                                     "lib/libvestrial.dll.a", "lib/pkgconfig/tessary.pc", "lib/vestrial.lib",
                                     "prometheus/tessary-alerts.test.yml", "prometheus/tessary-alerts.yml",
                                     "tessary-diag.schema.json"])
            # The rules' tests find the rules beside them.
            done = subprocess.run(["promtool", "test", "rules", "tessary-alerts.test.yml"],
                                  cwd=os.path.join(target, "prometheus"), capture_output=True, timeout=TIMEOUT)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            done = run([os.path.join(target, "bin", "tessary-diag.exe"), "env"], env={"KHX_HOST": "installed"})
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn(b"TESSARY : : KHX HOST : installed\n", done.stdout)


    def test_installed_and_run_in_folders_outside_the_ansi_code_page(self):
        # Installed in one such folder, run from the other, every file named so too.
        for installed, working in ((CHINESE_FOLDER, RUSSIAN_FOLDER), (RUSSIAN_FOLDER, CHINESE_FOLDER)):
            with self.subTest(installed=installed, working=working), tempfile.TemporaryDirectory() as top, \
                    Simulator(ADDRESS_FOREIGN_FOLDERS) as simulator:
                self.in_foreign_folders(os.path.join(top, installed, "Tessary", "bin"), os.path.join(top, working))
                self.assertIn("GET /keyinfo.xml 200", simulator.log())

    def in_foreign_folders(self, bin_folder, work):
        os.makedirs(bin_folder)
        os.makedirs(work)
        for name in ("tessary-diag.exe", "Tessary.dll", "vestrial.dll"):
            shutil.copy(os.path.join(BIN, name), bin_folder)
        program = os.path.join(bin_folder, "tessary-diag.exe")
        log, html = os.path.join(work, "\u65e5\u5fd7.log"), os.path.join(work, "\u62a5\u544a.html")
        done = run([program, "--json", "--log", os.path.basename(log), "all", "--server", ADDRESS_FOREIGN_FOLDERS,
                    "--html", os.path.basename(html)], cwd=work, env=UTF8_LOCALE)
        self.assertEqual(done.returncode, 0, done.stderr)
        report = parse_report(done.stdout)
        self.assertEqual(report["module"], windows_path(os.path.join(bin_folder, "Tessary.dll")))
        by_inquiry = {i["inquiry"]: i for i in report["inquiries"]}
        self.assertEqual(by_inquiry["server"]["result"], 0)
        self.assertTrue(by_inquiry["keys"]["ran"], by_inquiry["keys"].get("skipped"))
        read = len(by_inquiry["keys"]["decoded"]["keys"])
        self.assertGreater(read, 0)
        self.assertEqual(by_inquiry["keys"]["decoded"]["document"], windows_path(os.path.join(work, "keyinfo.xml")))
        self.assertEqual(sorted(os.listdir(work)), sorted(["keyinfo.xml", os.path.basename(log), os.path.basename(html)]))
        with open(log, "rb") as f:
            self.assertIn(b"\tTESSARY :\t", f.read())
        with open(html, "rb") as f:
            self.assertIn(b"<html", f.read())
        # Names shown whole, as UTF-8 to a pipe.
        self.assertIn("tessary-diag: the report is written to " + windows_path(html), done.stderr.decode())
        # The readers on a document given by such a name; the doctor finds the folder writable.
        shutil.copy(os.path.join(work, "keyinfo.xml"), os.path.join(work, "\u6587\u6863.xml"))
        done = run([program, "--json", "keys", "--file", "\u6587\u6863.xml"], cwd=work, env=UTF8_LOCALE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(parse_report(done.stdout)["inquiries"][0]["decoded"]["keys"]), read)
        done = run([program, "--json", "doctor", "--server", ADDRESS_FOREIGN_FOLDERS], cwd=work, env=UTF8_LOCALE)
        verdicts = {v["area"]: v["verdict"] for v in parse_report(done.stdout)["verdicts"]}
        self.assertEqual((verdicts["server"], verdicts["keys"]), ("ok", "ok"), done.stdout)

    def test_the_zip_and_its_readme_agree(self):
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run(["cpack", "-B", folder], cwd=BUILD, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=180)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            zips = [name for name in os.listdir(folder) if re.fullmatch(r"Tessary-[\d.]+-win32\.zip", name)]
            self.assertEqual(len(zips), 1, os.listdir(folder))
            # The folder Windows' Extract All proposes for it, which the README's examples take.
            top = zips[0][:-len(".zip")]
            with zipfile.ZipFile(os.path.join(folder, zips[0])) as package:
                names = set(package.namelist())
                readme = package.read("README.txt")
        self.assertIn(top, readme.decode("ascii"))
        # Windows users' line ends, everywhere, and the version filled in.
        self.assertIsNone(re.search(b"[\r\n]", readme.replace(b"\r\n", b"")))
        text = readme.decode("ascii")
        # No placeholder left, and the readers' decorated names whole: theirs are the only @ it holds.
        self.assertIn("?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z and\r\n  ?ProdSrvVer@@YAHPAD@Z.", text)
        self.assertNotIn("@", text.replace("?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z", "").replace("?ProdSrvVer@@YAHPAD@Z", ""))
        # Every file it names in the unpacked folder (unpacked into C:\) is there.
        named = set(re.findall(r"C:\\(" + re.escape(top) + r"\\[\w\\.-]+\.(?:exe|dll|h))\b", text))
        self.assertIn(top + "\\bin\\keyserver-sim.exe", named)  # the service's command line
        for path in named:
            with self.subTest(path=path):
                self.assertIn(path.replace("\\", "/")[len(top) + 1:], names)
        self.assertIn("not from bin\\", text)  # keyinfo.xml is written where it runs
        self.assertIn("two command\r\nprompts", text)

    def test_the_readmes_command_lines_work_with_a_space_in_the_folder(self):
        """Its PATH line and its service line, run by cmd from a working folder of
        its own, with the package installed in a folder such as C:\\Program Files."""
        service = "TessaryReadmeService"
        with tempfile.TemporaryDirectory() as root:
            target = os.path.join(root, "Program Files", "Tessary")
            done = subprocess.run(["cmake", "--install", BUILD, "--prefix", target],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(target, "README.txt"), encoding="ascii", newline="") as f:
                lines = [line.strip() for line in f.read().split("\r\n")
                         if line.strip().startswith(("set PATH=", "sc create QuorvaneKeysServer "))]
            self.assertEqual(len(lines), 2, lines)
            installed = windows_path(target)
            path_line, service_line = (re.sub(r"C:\\Tessary-[\d.]+-win32", lambda _: installed, line)
                                       .replace("QuorvaneKeysServer", service) for line in lines)
            work = os.path.join(root, "work")
            os.makedirs(work)
            batch = os.path.join(work, "readme.bat")
            with open(batch, "w", encoding="ascii", newline="\r\n") as f:
                f.write("\n".join(["@echo off", path_line, "tessary-diag --version", service_line,
                                   "reg query HKLM\\System\\CurrentControlSet\\Services\\%s /v ImagePath" % service,
                                   "sc delete " + service, ""]))
            try:
                done = run(["cmd", "/c", windows_path(batch)], cwd=work)
            finally:
                run(["sc", "delete", service])
        shown = done.stdout.decode().replace("\r\n", "\n")
        self.assertIn("tessary-diag %s\n" % VERSION, shown)
        self.assertIn('ImagePath    REG_SZ    "%s\\bin\\keyserver-sim.exe" --service --log "%s\\requests.log"\n'
                      % (installed, installed), shown)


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


class DemoInstallationTest(unittest.TestCase):
    """scripts/demo-install in the tests' prefix, diagnosed by `all`, removed after."""

    INSTALL = os.path.join(SCRIPTS, "demo-install")
    # What an installation makes: the driver files, the device link, the registry keys.
    DRIVERS = os.path.join(PREFIX, "drive_c", "windows", "system32", "drivers")
    KEYS = ["HKLM\\System\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}\\9100",
            "HKLM\\Software\\Ostrell Technologies\\Quorvane System Driver"]

    @classmethod
    def made(cls):
        """What of an installation is in the prefix."""
        files = [name for name in os.listdir(cls.DRIVERS)
                 if name.upper() in ("QUORVANE.SYS", "QUORVANE64.SYS", "QRVANUSB.SYS", "QVDUSB64.SYS")]
        link = ["ostldrv1"] if os.path.lexists(os.path.join(PREFIX, "dosdevices", "ostldrv1")) else []
        keys = [key for key in cls.KEYS if run(["reg", "query", key] + on_arch([], ["/reg:32"])).returncode == 0]
        return files + link + keys

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="demo-")
        env = dict(os.environ, WINEPREFIX=PREFIX)
        # An installation that fails (its simulator is missing) first.
        with tempfile.TemporaryDirectory() as empty:
            cls.failed = subprocess.run(
                [cls.INSTALL, "--prefix", PREFIX, "--bin", empty, "--address", ADDRESS_DEMO, "--no-environment"],
                env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        cls.left_after_failure = cls.made()
        cls.install = subprocess.run(
            [os.path.join(SCRIPTS, "demo-install"), "--prefix", PREFIX, "--bin", BIN, "--address", ADDRESS_DEMO,
             "--no-environment"], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        cls.done, cls.report = diag_json("all", cwd=cls.work, env={"KHX_HOST": ADDRESS_DEMO})
        cls.text = diag("all", cwd=cls.work, env={"KHX_HOST": ADDRESS_DEMO})

    @classmethod
    def tearDownClass(cls):
        subprocess.run([os.path.join(SCRIPTS, "demo-install"), "--prefix", PREFIX, "--remove"],
                       env=dict(os.environ, WINEPREFIX=PREFIX), stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=180)
        shutil.rmtree(cls.work, ignore_errors=True)

    def inquiry(self, export, **arguments):
        for inquiry in self.report["inquiries"]:
            if export in inquiry["exports"] and all(inquiry["arguments"].get(k) == v for k, v in arguments.items()):
                return inquiry
        self.fail("no %s inquiry" % export)

    def texts(self, inquiry):
        return [line["text"] for line in inquiry["lines"]]

    def test_an_installation_that_fails_takes_away_what_it_made(self):
        self.assertEqual(self.failed.returncode, 1, self.failed.stderr)
        self.assertIn(b"demo-install: ", self.failed.stderr)
        self.assertEqual(self.left_after_failure, [])
        self.assertNotEqual(self.made(), [], "the real installation left no trace to look for")

    def test_help_prints_the_usage(self):
        done = subprocess.run([self.INSTALL, "--help"], stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertIn(b"\ndemo-install --prefix DIR --bin DIR [--address A]", done.stdout)

    def test_a_reinstall_never_writes_over_the_running_simulator(self):
        # A service running from a file written over in place runs on the new
        # file's pages and no longer answers the stop: the next build's
        # simulator (here one byte longer) must come in by another file.
        installed = os.path.join(PREFIX, "drive_c", "Program Files", "Tessary Demo", "keyserver-sim.exe")
        running = os.path.join(PREFIX, "drive_c", "running-simulator.exe")
        os.link(installed, running)
        try:
            with open(running, "rb") as f:
                before = f.read()
            with tempfile.TemporaryDirectory() as newer:
                with open(os.path.join(newer, "keyserver-sim.exe"), "wb") as f:
                    f.write(before + b"\0")
                done = subprocess.run(
                    [self.INSTALL, "--prefix", PREFIX, "--bin", newer, "--address", ADDRESS_DEMO, "--no-environment"],
                    env=dict(os.environ, WINEPREFIX=PREFIX), stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=180)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(running, "rb") as f:
                self.assertTrue(f.read() == before, "the running simulator's file was written over")
            with open(installed, "rb") as f:
                self.assertTrue(f.read() == before + b"\0", "the newer simulator is not the one installed")
        finally:
            os.remove(running)

    def test_installed_and_every_inquiry_ran(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr)
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        self.assertEqual([i["inquiry"] for i in self.report["inquiries"]],
                         ["drivers", "drivers", "drivers", "service", "service", "env", "server", "keys"])
        self.assertTrue(all(i["ran"] for i in self.report["inquiries"]))

    def test_drivers(self):
        # The demo on 32-bit Windows has the 32-bit driver files alone.
        combined = self.inquiry("GetDriverStatus")
        self.assertEqual(combined["result"], 0x33)
        self.assertEqual(self.texts(combined), on_arch([
            "DRIVER FILE : QRVANUSB.SYS Present", "File Size is 41984 bytes\n",
            "DRIVER FILE : Quorvane.SYS Present", "File Size is 24576 bytes\n",
        ], [
            "DRIVER FILE : QRVANUSB.SYS Present", "File Size is 41984 bytes\n",
            "DRIVER FILE : QVDUSB64.SYS Present", "File Size is 47104 bytes\n",
            "DRIVER FILE : Quorvane.SYS Present", "File Size is 24576 bytes\n",
            "DRIVER FILE : Quorvane64.SYS Present", "File Size is 30720 bytes\n",
        ]) + ["Current Driver VERSION : 7.6.1", "\nDRIVER LOADED : Delvora USB Vantorix/Zandarel"])
        self.assertEqual([b["name"] for b in combined["decoded"]["bits"] if b["set"]],
                         ["DriverFileFound", "ParallelDriverFileFound", "SystemDriverKeyFound", "DeviceProbeDone"])
        self.assertEqual(combined["decoded"]["device"], "opened")
        self.assertEqual(combined["decoded"]["systemDriverVersion"], "7.6.1")
        for export, file_line in (
                ("GetParallelDriverStatus",
                 on_arch("DRIVER FILE : QUORVANE.SYS Present", "DRIVER FILE : QUORVANE64.SYS Present")),
                ("GetUSBDriverStatus", on_arch("DRIVER FILE :QRVANUSB.SYS Present", "DRIVER FILE : QVDUSB64.SYS Present"))):
            with self.subTest(export=export):
                inquiry = self.inquiry(export)
                self.assertEqual(inquiry["result"], 0x31)
                self.assertEqual(self.texts(inquiry)[0], file_line)
                self.assertEqual(inquiry["console"], on_arch("", "64 bit machine\n"))

    def test_services(self):
        keys = self.inquiry("GetServiceStatus", text="H")
        self.assertEqual(keys["result"], 4)
        self.assertEqual(self.texts(keys), ["SERVICE PRESENT  : Quorvane Keys Server",
                                            "\nSERVICE STATUS : The service is running.\n"])
        self.assertEqual((keys["decoded"]["service"], keys["decoded"]["stateName"]),
                         ("QuorvaneKeysServer", "SERVICE_RUNNING"))
        protection = self.inquiry("GetServiceStatus", text="S")
        self.assertEqual((protection["result"], protection["decoded"]["outcome"]), (-1, "cannot-open"))
        self.assertEqual(self.texts(protection)[0], "Quorvane Protection Server :")

    def test_environment_and_server(self):
        env = self.inquiry("GetEnvironmentVar")
        self.assertEqual((env["result"], env["lines"][0]["tag"]), (0, "TESSARY : :"))
        self.assertEqual(env["decoded"]["value"], ADDRESS_DEMO)
        server = self.inquiry("GetNetworkServerDetails")
        self.assertEqual(server["arguments"], {"keyType": "Vantorix", "host": ADDRESS_DEMO})
        self.assertEqual(server["result"], 0)
        self.assertEqual(self.texts(server)[:2], ["\n\nServer Version for Vantorix is 8.5.1", "Details of Keys Found:"])
        self.assertEqual(self.texts(server)[2], "\nKey Type : VTX \nHardlimit : 25 \nSer No :3F2A0B11")
        self.assertEqual(server["decoded"]["keyCounts"], {"VTX": 2, "ZDL": 1, "ZQW": 1})

    def test_keys(self):
        keys = self.inquiry("?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z")
        self.assertEqual(keys["exports"], ["?ProdSrvVer@@YAHPAD@Z", "?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z"])
        self.assertEqual([(k["serialNumber"], k["typeCode"], k["hardLimit"], k["licenseInUse"], k["partNumber"])
                          for k in keys["decoded"]["keys"]],
                         [("3F2A0B11", "VTX", "25", "3", "KV1000-01"), ("3F2A0B12", "VTX", "5", "0", "KV1000-02"),
                          ("7D0915A3", "ZDL", "2", "1", "ZD0100-01"), ("51C4D7E2", "ZQW", "10", "1", "QH2000-03")])
        self.assertEqual(keys["decoded"]["keyCounts"], {"VTX": 2, "ZDL": 1, "ZQW": 1})

    def test_text_report_shows_the_lines_exactly_and_the_summaries(self):
        self.assertEqual(self.text.returncode, 0)
        text = self.text.stdout.decode()
        console = on_arch("", "(stdout) 64 bit machine\n")
        for part in [
            "== drivers all: GetDriverStatus()\n" + console + "TESSARY : DRIVER FILE : QRVANUSB.SYS Present\n"
            "TESSARY : File Size is 41984 bytes\n\n",
            "TESSARY : \nDRIVER LOADED : Delvora USB Vantorix/Zandarel\n" + console +
            "-> GetDriverStatus returned 51 (0x33)\n",
            "   [x] ParallelDriverFileFound 0x02  ",
            "TESSARY : SERVICE PRESENT  : Quorvane Keys Server\nTESSARY : \nSERVICE STATUS : The service is running.\n\n"
            "-> GetServiceStatus returned 4\n   service: QuorvaneKeysServer, SERVICE_RUNNING: running\n",
            "TESSARY : \nKey Type : ZQW \nHardlimit : 10 \nSer No :51C4D7E2\n",
            "   keys by type code: VTX 2, ZDL 1, ZQW 1 (4 in all)\n",
            "   7D0915A3  ZDL   2            1       ZD0100-01\n",
        ]:
            with self.subTest(part=part[:40]):
                self.assertIn(part, text)


if __name__ == "__main__":
    unittest.main()
