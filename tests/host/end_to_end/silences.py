#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, key servers that refuse, drop,
stay silent or trickle: doctor and server end at their deadline. One CTest
test, host_end_to_end.Silences, run through tests/support/run_group.py."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import diag, diag_json  # noqa: E402
from silent_servers import SilentServers  # noqa: E402

# This group's loopback addresses and names.
# The key servers that give no answer in time, one address each.
ADDRESS_REFUSING = "127.0.19.1"
ADDRESS_DROPPING = "127.0.19.2"
ADDRESS_SILENT = "127.0.19.3"
ADDRESS_TRICKLING = "127.0.19.4"


class SilencesTest(unittest.TestCase):
    """A key server that refuses, drops, stays silent or trickles: doctor and
    server end at their deadline (--timeout 2) and tell each apart."""

    CASES = [
        # address, rule, reason, the server summary's why, whether the export returns in time (a
        # refusal does: result 8 at once), the look's outcome
        (ADDRESS_REFUSING, "server-refused", "127.0.19.1 refuses connections on port 6002",
         "127.0.19.1 refused the connection on port 6002", True, "refused"),
        (ADDRESS_DROPPING, "server-dropped", "no answer to the connection to 127.0.19.2 on port 6002 within 2 s",
         "no answer to the connection to 127.0.19.2 on port 6002 within 2 s: a firewall may drop the packets",
         False, "no-connection"),
        (ADDRESS_SILENT, "server-silent", "127.0.19.3 accepts connections on port 6002, but no answer came within 2 s",
         "connected to 127.0.19.3 on port 6002, but no answer within 2 s", False, "silent"),
        (ADDRESS_TRICKLING, "server-too-slow", None, None, False, "slow"),
    ]

    # Half of --timeout 2, and how late past a point of the deadline the host
    # may be under load; a look that waited the whole deadline before it
    # started ends 500 ms late, with at most 500 ms of reading.
    HALF_DEADLINE_MS = 1000
    LATE_MS = 350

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
                probe = inquiry["decoded"]["probe"]
                self.assertEqual(probe["outcome"], outcome)
                # A refusal is the system's error, named with its text; a silence has none.
                if outcome == "refused":
                    self.assertEqual(probe.get("error"), 10061, probe)  # WSAECONNREFUSED
                    self.assertNotEqual(probe.get("systemText", ""), "", probe)
                else:
                    self.assertNotIn("error", probe)
                self.assertEqual((inquiry["finished"], inquiry["result"]), (finished, 8 if finished else None))
                if finished:
                    self.assertLess(inquiry["durationMs"], self.HALF_DEADLINE_MS)
                else:
                    # Given up at the deadline, not after it.
                    self.assertGreaterEqual(inquiry["durationMs"], 2 * self.HALF_DEADLINE_MS)
                    self.assertLess(inquiry["durationMs"], 2 * self.HALF_DEADLINE_MS + self.LATE_MS)
                if outcome in ("silent", "slow"):
                    # The host's own look starts at half the deadline and
                    # reads to its end: the second half (a clock tick over
                    # it allowed), less a start late by at most LATE_MS.
                    self.assertGreater(probe["readingMs"], self.HALF_DEADLINE_MS - self.LATE_MS, probe)
                    self.assertLessEqual(probe["readingMs"], self.HALF_DEADLINE_MS + 50, probe)
                    self.assertEqual(verdicts["keys"]["reason"], "not read: the server inquiry did not finish")
                    keys = next(i for i in report["inquiries"] if i["inquiry"] == "keys")
                    self.assertEqual((keys["ran"], keys["skipped"]), (False, "not read: the server inquiry did not finish"))
        self.assertEqual(len(rules), len(self.CASES))

    def test_server_summary_says_why_and_text_is_whole(self):
        for address, _, _, why, finished, _ in self.CASES:
            with self.subTest(address=address), tempfile.TemporaryDirectory() as work:
                began = time.monotonic()
                done = diag("server", address, "--timeout", "2", cwd=work)
                self.assertLess(time.monotonic() - began, 20)
                text = done.stdout.decode()
                self.assertEqual(done.returncode, 0, done.stderr)
                if why is None:
                    self.assertRegex(text, r"\n   why: 127\.0\.19\.4 on port 6002 answers too slowly: [1-9]\d* bytes in \d+\.\d s\n")
                else:
                    self.assertIn("\n   why: " + why + "\n", text)
                # Everything up to the last note arrived before the process ended.
                self.assertTrue(text.endswith("\n\n"), text)
                self.assertEqual("\n   unfinished: " in text, not finished, text)
                if not finished:
                    self.assertIn("-> GetNetworkServerDetails did not return in time; the host stopped waiting\n", text)
                    # The last line, written just before the process ended.
                    self.assertTrue(text.endswith("   note: The server inquiry did not finish within 2 s (--timeout); the "
                                                  "host stopped waiting for it, and the readers did not run.\n\n"), text)

    def test_the_timeout_is_read_in_decimal_leading_zeros_and_all(self):
        # 010 is ten seconds, not eight as octal would have it.
        with tempfile.TemporaryDirectory() as work:
            done = diag("server", ADDRESS_SILENT, "--timeout", "010", cwd=work)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("\n   why: connected to 127.0.19.3 on port 6002, but no answer within 10 s\n", done.stdout.decode())
        # 600, the longest, is taken (a refused connection ends the wait at once).
        with tempfile.TemporaryDirectory() as work:
            done = diag("server", ADDRESS_REFUSING, "--timeout", "600", cwd=work)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("\n   why: 127.0.19.1 refused the connection on port 6002", done.stdout.decode())


if __name__ == "__main__":
    unittest.main()
