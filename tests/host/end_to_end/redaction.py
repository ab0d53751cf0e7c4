#!/usr/bin/env python3
"""tessary-diag end to end, --redact where the values are ordinary words: a
key server named `keys`, `server` or `ok` (through KHX_HOST) whose keys
have those words for serials. Redaction works on the run's data, so the
rule ids, the area names and the JSON document's layout are those of the
plain run, every field that held a value holds its tag, and no planted
value that is no word of the outputs' own (a serial, a user's folder, the
computer's name) shows in any output, the metrics and standard error
included. One CTest test, host_end_to_end.Redaction, run through
tests/support/run_group.py.

The names resolve through a hosts file of the test's own, bind-mounted over
/etc/hosts in a private mount namespace (unshare -m) for each run; the key
servers listen on 127.0.43.1 to 127.0.43.3."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import DIAG, TIMEOUT, WINE_RUN, Simulator, parse_report, verdict, windows_path  # noqa: E402

# The ordinary word, the address its name resolves to, and a serial that is
# no word (it must vanish whole).
CASES = [("keys", "127.0.43.1", "PLNT43A1"), ("server", "127.0.43.2", "PLNT43B2"), ("ok", "127.0.43.3", "PLNT43C3")]
PLANTED_USER = "Planted-Redaction-User"
TAG = re.compile(r"^(host|serial|user|computer)-[0-9a-f]{6}$")


def mount_namespaces_usable():
    return subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0


def members(document, path=""):
    """Every member name of a JSON document by its path (list items as [])."""
    found = set()
    if isinstance(document, dict):
        for name, value in document.items():
            found.add(path + "/" + name)
            found |= members(value, path + "/" + name)
    elif isinstance(document, list):
        for item in document:
            found |= members(item, path + "[]")
    return found


def inquiry(report, name):
    return next(i for i in report["inquiries"] if i["inquiry"] == name)


class RedactionTest(unittest.TestCase):
    """Each word as the key server's name and as a key's serial."""

    @classmethod
    def setUpClass(cls):
        if not mount_namespaces_usable():
            raise unittest.SkipTest("no private mount namespace here (unshare -m): a hosts file of the test's own "
                                    "cannot be put in place")
        cls.folder = tempfile.TemporaryDirectory()
        cls.hosts = os.path.join(cls.folder.name, "hosts")
        with open("/etc/hosts") as system_hosts, open(cls.hosts, "w") as hosts:
            hosts.write(system_hosts.read())
            for word, address, _ in CASES:
                hosts.write("%s %s\n" % (address, word))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def diag(self, word, work, *args):
        env = dict(os.environ, KHX_HOST=word)
        command = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"', self.hosts,
                   WINE_RUN, DIAG] + list(args)
        return subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT)

    def test_ordinary_words_keep_the_rules_and_the_layout_and_no_planted_value_shows(self):
        for word, address, serial in CASES:
            with self.subTest(word=word), tempfile.TemporaryDirectory() as root:
                work = os.path.join(root, "Users", PLANTED_USER)
                os.makedirs(work)
                html, prom = os.path.join(work, "report.html"), os.path.join(work, "metrics.prom")
                keys = ["--key", "VTX:%s:25:3:KV1000-01" % word, "--key", "ZQW:%s:10:1:QH2000-03" % serial]
                with Simulator(address, *keys):
                    plain_done = self.diag(word, work, "--json", "doctor", "-v")
                    json_done = self.diag(word, work, "--redact", "--json", "doctor", "-v")
                    text_done = self.diag(word, work, "--redact", "doctor", "-v", "--html", windows_path(html),
                                          "--prom", windows_path(prom))
                    all_done = self.diag(word, work, "--redact", "all")
                plain, report = parse_report(plain_done.stdout), parse_report(json_done.stdout)
                # The run reached the server by its name, and found both keys.
                self.assertEqual(verdict(plain, "server")["rule"], "server-answers", verdict(plain, "server"))
                self.assertEqual([k["serialNumber"] for k in inquiry(plain, "keys")["decoded"]["keys"]],
                                 [word, serial])
                # The same rules, counts and exit as the plain run, in a document of the same layout.
                self.assertEqual([(v["area"], v["verdict"], v["rule"]) for v in report["verdicts"]],
                                 [(v["area"], v["verdict"], v["rule"]) for v in plain["verdicts"]])
                for problem, plain_problem in zip(report["verdicts"], plain["verdicts"]):
                    self.assertEqual([p["rule"] for p in problem["problems"]],
                                     [p["rule"] for p in plain_problem["problems"]])
                self.assertEqual(report["verdictCounts"], plain["verdictCounts"])
                self.assertEqual((json_done.returncode, report["exitCode"]), (plain_done.returncode, plain["exitCode"]))
                self.assertEqual(members(report), members(plain))
                self.assertEqual([v["title"] for v in report["verdicts"]], [v["title"] for v in plain["verdicts"]])
                # Each field that held a value holds its tag.
                environment = inquiry(report, "env")["decoded"]
                self.assertRegex(environment["value"], TAG)
                self.assertRegex(inquiry(report, "server")["arguments"]["host"], TAG)
                tagged = [k["serialNumber"] for k in inquiry(report, "keys")["decoded"]["keys"]]
                self.assertEqual(len(tagged), 2)
                for tag in tagged:
                    self.assertRegex(tag, TAG)
                self.assertNotEqual(tagged[0], tagged[1])
                self.assertRegex(report["machine"]["computerName"], TAG)
                # No value that is no word of the outputs' own shows anywhere.
                with open(html, encoding="utf-8") as f:
                    page = f.read()
                with open(prom, encoding="utf-8") as f:
                    metrics = f.read()
                outputs = {"json": json_done.stdout.decode("utf-8"), "text": text_done.stdout.decode("utf-8"),
                           "all": all_done.stdout.decode("utf-8"), "html": page, "prom": metrics}
                for name, done in (("json", json_done), ("text", text_done), ("all", all_done)):
                    outputs[name + " stderr"] = done.stderr.decode("utf-8", "replace")
                for name, output in outputs.items():
                    for value in (serial, PLANTED_USER, address, plain["machine"]["computerName"]):
                        self.assertNotIn(value, output, (word, name))
                # The metrics label each key by its tag, never by the word.
                labels = re.findall(r'serial="([^"]*)"', metrics)
                self.assertEqual(len(set(labels)), 2, metrics)
                for label in labels:
                    self.assertRegex(label, TAG)
                self.assertIn("the report is written to ", outputs["text stderr"])


if __name__ == "__main__":
    unittest.main()
