#!/usr/bin/env python3
"""tessary-diag end to end against key servers that never stop sending: the
doctor ends at its deadline, its memory bounded, and names the answer. One
CTest test, host_end_to_end.EndlessAnswers, run through
tests/support/run_group.py."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from endless_servers import EndlessServers, endless_chunks, endless_headers, huge_header  # noqa: E402
from host_programs import DIAG, WINE_RUN, parse_report  # noqa: E402
from process_peak import run_measured  # noqa: E402

# This group's loopback addresses, one per server.
ADDRESS_ENDLESS_HEADERS = "127.0.33.1"
ADDRESS_ENDLESS_CHUNKS = "127.0.33.2"
ADDRESS_HUGE_HEADER = "127.0.33.3"

# What a run may take at most against any of them, --timeout 5.
LONGEST_SECONDS = 20
MOST_MEMORY_KIB = 300 * 1024


class EndlessAnswersTest(unittest.TestCase):
    """A server that keeps sending (header lines 1 MiB a write, chunks, one
    header line) holds the doctor neither past its deadline nor past a
    bounded memory, whatever its system library keeps of the answer."""

    CASES = [
        # address, shape, the server area's reason, the host's look's outcome
        (ADDRESS_ENDLESS_HEADERS, endless_headers,
         r"^127\.0\.33\.1 sends an answer that does not end: its answer's head runs on past 16384 bytes without its "
         r"end$", "head-too-long"),
        (ADDRESS_ENDLESS_CHUNKS, endless_chunks, r"^127\.0\.33\.2 answers too slowly: [1-9]\d* bytes in \d+\.\d s$",
         "slow"),
        (ADDRESS_HUGE_HEADER, huge_header,
         r"^127\.0\.33\.3 sends an answer that does not end: its answer's head runs on past 16384 bytes without its "
         r"end$", "head-too-long"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.servers = EndlessServers([(address, shape) for address, shape, _, _ in cls.CASES])

    @classmethod
    def tearDownClass(cls):
        cls.servers.__exit__()

    def test_doctor_ends_in_time_and_bounded_in_memory_naming_the_answer(self):
        env = dict(os.environ)
        env.pop("KHX_HOST", None)
        for address, _, reason, outcome in self.CASES:
            with self.subTest(address=address), tempfile.TemporaryDirectory() as work:
                done = run_measured([WINE_RUN, DIAG, "--json", "doctor", "--server", address, "--timeout", "5"],
                                    cwd=work, env=env, timeout=120)
                self.assertLess(done.seconds, LONGEST_SECONDS)
                self.assertLess(done.peak_kib, MOST_MEMORY_KIB)
                self.assertEqual(done.returncode, 1, done.stderr)
                report = parse_report(done.stdout)
                verdicts = {v["area"]: v for v in report["verdicts"]}
                self.assertEqual((verdicts["server"]["verdict"], verdicts["server"]["rule"]),
                                 ("failure", "server-too-slow" if outcome == "slow" else "server-answer-endless"))
                self.assertRegex(verdicts["server"]["reason"], reason)
                self.assertEqual(verdicts["keys"]["reason"], "not read: the server inquiry did not finish")
                inquiry = next(i for i in report["inquiries"] if i["inquiry"] == "server")
                self.assertFalse(inquiry["finished"])
                self.assertEqual(inquiry["decoded"]["probe"]["outcome"], outcome)


if __name__ == "__main__":
    unittest.main()
