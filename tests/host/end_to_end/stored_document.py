#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, the document the module stores
in the working folder: two doctors in one folder, a document that cannot be
stored, a folder whose path is too long, readers that cannot open it. One
CTest test, host_end_to_end.StoredDocument, run through
tests/support/run_group.py."""
import contextlib
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import (WINE_RUN, DIAG, TIMEOUT, run, diag, parse_report, diag_json, windows_path,
                           verdict, wait_until, holding)  # noqa: E402
from key_servers import ScriptedServer, answer_of, serving, key_document  # noqa: E402

# This group's loopback addresses and names.
# The stored document's tests, one address each.
ADDRESS_OWN_A = "127.0.21.1"
ADDRESS_OWN_B = "127.0.21.2"
ADDRESS_NOT_STORED = "127.0.21.3"
ADDRESS_TEMP = "127.0.21.4"
ADDRESS_LONG_FOLDER = "127.0.21.5"
ADDRESS_HOLDING = "127.0.21.7"
ADDRESS_WAITING = "127.0.21.8"
# The most the module stores (TESSARY_LARGEST_KEY_DOCUMENT).
LARGEST_DOCUMENT = 16 * 1024 * 1024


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

            # What did not come in the order the test sets: the answers go
            # out on the servers' threads, where a failure would go unseen.
            out_of_order = []

            def answer_a(client):
                try:
                    wait_until(b_started, "the second doctor reaches its server inquiry")
                except AssertionError as error:
                    out_of_order.append(str(error))
                client.sendall(answer_of(key_document("8.5.1", "AAAA0001", "AAAA0002")))

            def answer_b(client):
                if not server_a.answered.wait(TIMEOUT):
                    out_of_order.append("the first doctor's answer did not go out before the second's")
                client.sendall(answer_of(key_document("9.0.0", "BBBB0001")))

            with ScriptedServer(ADDRESS_OWN_A, answer_a) as server_a, ScriptedServer(ADDRESS_OWN_B, answer_b):
                runs = [subprocess.Popen([WINE_RUN, DIAG, "--json", "doctor"] + extra, cwd=work,
                                         env=dict(os.environ, KHX_HOST=address), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                        for address, extra in ((ADDRESS_OWN_A, []), (ADDRESS_OWN_B, ["--log", windows_path(log_b)]))]
                reports = [parse_report(run.communicate(timeout=2 * TIMEOUT)[0]) for run in runs]
        self.assertEqual(out_of_order, [])
        for report, version, serials in ((reports[0], "8.5.1", ["AAAA0001", "AAAA0002"]),
                                         (reports[1], "9.0.0", ["BBBB0001"])):
            server, keys = report["inquiries"][-2], report["inquiries"][-1]
            self.assertEqual((server["result"], server["decoded"].get("serverVersion")), (0, version), server)
            self.assertEqual([key["serialNumber"] for key in keys["decoded"]["keys"]], serials)
            self.assertEqual(keys["decoded"]["serverVersion"], version)
            self.assertEqual(keys["decoded"]["fullReading"]["keys"], len(serials))
            self.assertEqual(verdict(report, "keys")["rule"], "licences-free")
            self.assertFalse(any("changed during the run" in note for note in keys["notes"]), keys["notes"])

    def test_a_run_kept_from_the_document_for_its_whole_deadline_says_so(self):
        # The first doctor holds the folder's document while its server keeps
        # it waiting; the second, given 2 s, never starts its inquiry.
        release = threading.Event()

        def held_answer(client):
            release.wait(TIMEOUT)
            client.sendall(answer_of(key_document("8.5.1", "DDDD0001")))

        with tempfile.TemporaryDirectory() as work, ScriptedServer(ADDRESS_HOLDING, held_answer) as holding_server, \
                ScriptedServer(ADDRESS_WAITING, serving(key_document("9.0.0", "EEEE0001"))):
            first = subprocess.Popen(
                [WINE_RUN, DIAG, "--json", "doctor", "--server", ADDRESS_HOLDING, "--timeout", "30"], cwd=work,
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertTrue(holding_server.asked.wait(TIMEOUT), "the first doctor never asked its server")
                done, report = diag_json("doctor", "--server", ADDRESS_WAITING, "--timeout", "2", cwd=work)
            finally:
                release.set()
                first_report = parse_report(first.communicate(timeout=TIMEOUT)[0])
        server = next(i for i in report["inquiries"] if i["inquiry"] == "server")
        self.assertEqual((server["finished"], server["result"]), (False, None))
        self.assertIn("Another tessary-diag run in this folder held keyinfo.xml for the whole 2 s: this run's "
                      "inquiry never started.", server["notes"])
        keys = next(i for i in report["inquiries"] if i["inquiry"] == "keys")
        self.assertEqual((keys["ran"], keys["skipped"]), (False, "not read: the server inquiry did not finish"))
        # The first run's own document, untouched by the second.
        keys = next(i for i in first_report["inquiries"] if i["inquiry"] == "keys")
        self.assertEqual([key["serialNumber"] for key in keys["decoded"]["keys"]], ["DDDD0001"])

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

        @contextlib.contextmanager
        def full_disk(work):
            """The working folder a disk of 256 KiB of its own (a tmpfs, which
            only root may mount), the answer larger."""
            if os.geteuid() != 0:
                self.skipTest("a tmpfs for the full disk needs root")
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tessary-full-disk", work],
                                     capture_output=True)
            if mounted.returncode != 0:
                self.skipTest("no tmpfs for the full disk: %s" % mounted.stderr.decode(errors="replace").strip())
            try:
                yield
            finally:
                subprocess.run(["umount", "-l", work], check=True)

        larger = b'<?xml version="1.0"?>\n<KeysInfo><ServerVersion>8.5.1</ServerVersion>\n' + b" " * (1 << 20) + \
            b"</KeysInfo>\n"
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
            # The system's own error, as the host sees it writing there after the call.
            ("a full disk", full_disk, lambda work: serving(larger),
             r"^the disk of the working folder Z:\\.+\\work is full: .+ \(error 112\); the module stored the first "
             r"262144 bytes$", "free space on the disk that holds the working folder"),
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


if __name__ == "__main__":
    unittest.main()
