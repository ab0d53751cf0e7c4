#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, keyserver-sim as a key server:
its document byte for byte, its log, the documents it generates, its
options. One CTest test, host_end_to_end.Simulator, run through
tests/support/run_group.py."""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import (raw_answer, WINE_RUN, SIM, run, diag, diag_json, windows_path, wait_for_port, Simulator,
                           module_records, fetch)  # noqa: E402

# This group's loopback addresses and names.
# This suite's loopback addresses, one per test that listens.
ADDRESS_DOCUMENT = "127.0.7.11"
ADDRESS_GENERATED = "127.0.7.12"
ADDRESS_QUORVANE = "127.0.7.13"
ADDRESS_IN_USE = "127.0.7.14"
ADDRESS_STOP = "127.0.7.15"
ADDRESS_LOSSES = "127.0.7.16"
ADDRESS_WIDE_NAMES = "127.0.7.17"
ADDRESS_NOBODY = "127.0.7.21"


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
                # HEAD: the headers of the GET, and no body after them.
                head, _, body = raw_answer(ADDRESS_DOCUMENT, 6002, b"HEAD /keyinfo.xml HTTP/1.1\r\nHost: keys\r\n"
                                           b"Connection: close\r\n\r\n").partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 200 "), head)
                self.assertIn(b"\r\nContent-Length: %d" % len(document), head)
                self.assertEqual(body, b"")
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
            (["--key", "VTX:1:2"],
             r'^keyserver-sim: a key is TYPE:SERIAL:HARDLIMIT:INUSE:PART, five fields: "VTX:1:2"\r?\n$'),
            (["--key", "A&B:1:2:3:4"],
             r'^keyserver-sim: a key type is VTX, ZDL, ZQW or a KeyType text: "A&B:1:2:3:4"\r?\n$'),
            (["--address", "999.1.1.1"], r"^--address: Each IP number must be between 0 and 255 999\r?\n"),
            (["--address", "keys.example"],
             r"^--address: Invalid IPV4 address must have four parts \(keys\.example\)\r?\n"),
            (["--document", "Z:\\no\\such\\document.xml"],
             r"^--document: File does not exist: Z:\\no\\such\\document\.xml\r?\n"),
            (["--document", "Z:\\tmp"], r"^--document: File is actually a directory: Z:\\tmp\r?\n"),
            # Keys given beside it do not make a folder a document.
            (["--document", "Z:\\tmp", "--key", "VTX:1:2:3:4"],
             r"^--document: File is actually a directory: Z:\\tmp\r?\n"),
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


if __name__ == "__main__":
    unittest.main()
