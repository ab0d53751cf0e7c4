#!/usr/bin/env python3
"""tessary-diag end to end, key servers named by long host names: the module
asks a host of any length, so a name of 37 to 255 characters that resolves
to a server that refuses, drops or stays silent gets the rule its address
gets. One CTest test, host_end_to_end.LongNames, run through
tests/support/run_group.py.

The names resolve through a hosts file of the test's own, bind-mounted over
/etc/hosts in a private mount namespace (unshare -m) for the one run; the
servers listen on 127.0.42.1 to 127.0.42.4."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import DIAG, TIMEOUT, WINE_RUN, parse_report, verdict  # noqa: E402
from silent_servers import SilentServers  # noqa: E402

ADDRESS_REFUSING = "127.0.42.1"
ADDRESS_DROPPING = "127.0.42.2"
ADDRESS_SILENT = "127.0.42.3"
ADDRESS_TRICKLING = "127.0.42.4"


def long_name(length, tag):
    """A host name of `length` characters, in labels of at most 63."""
    labels, left = [], length - len(tag) - 1
    while left > 0:
        label = min(63, left)
        if left - label == 1:
            label -= 1  # no empty label before the last
        labels.append("k" * label)
        left -= label + 1
    name = ".".join(labels + [tag])
    assert len(name) == length, (length, len(name))
    return name


def mount_namespaces_usable():
    done = subprocess.run(["unshare", "-m", "true"], capture_output=True)
    return done.returncode == 0


class LongNamesTest(unittest.TestCase):
    """Each silence by its address and by long names for it."""

    CASES = [
        # address, the rule, lengths of the names tried
        (ADDRESS_REFUSING, "server-refused", [37, 255]),
        (ADDRESS_DROPPING, "server-dropped", [44, 255]),
        (ADDRESS_SILENT, "server-silent", [100, 255]),
    ]

    @classmethod
    def setUpClass(cls):
        if not mount_namespaces_usable():
            raise unittest.SkipTest("no private mount namespace here (unshare -m): a hosts file of the test's own "
                                    "cannot be put in place")
        cls.servers = SilentServers(ADDRESS_DROPPING, ADDRESS_SILENT, ADDRESS_TRICKLING)
        cls.folder = tempfile.TemporaryDirectory()
        cls.hosts = os.path.join(cls.folder.name, "hosts")
        with open("/etc/hosts") as system_hosts, open(cls.hosts, "w") as hosts:
            hosts.write(system_hosts.read())
            for address, _, lengths in cls.CASES:
                for length in lengths:
                    hosts.write("%s %s\n" % (address, long_name(length, "s" + address.split(".")[-1])))

    @classmethod
    def tearDownClass(cls):
        cls.servers.__exit__()
        cls.folder.cleanup()

    def doctor(self, server, work):
        """doctor --json for `server`, with the test's hosts file as /etc/hosts."""
        env = dict(os.environ)
        env.pop("KHX_HOST", None)
        command = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"', self.hosts,
                   WINE_RUN, DIAG, "--json", "doctor", "--server", server, "--timeout", "2"]
        done = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT)
        return done, parse_report(done.stdout)

    def test_a_long_name_gets_the_rule_its_address_gets(self):
        for address, rule, lengths in self.CASES:
            with tempfile.TemporaryDirectory() as work:
                _, by_address = self.doctor(address, work)
            self.assertEqual(verdict(by_address, "server")["rule"], rule)
            for length in lengths:
                name = long_name(length, "s" + address.split(".")[-1])
                with self.subTest(rule=rule, length=length), tempfile.TemporaryDirectory() as work:
                    done, report = self.doctor(name, work)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    server = verdict(report, "server")
                    self.assertEqual((server["verdict"], server["rule"]), ("failure", rule))
                    self.assertIn(name, server["reason"])
                    inquiry = next(i for i in report["inquiries"] if i["inquiry"] == "server")
                    self.assertEqual(inquiry["decoded"]["address"], "http://%s:6002/" % name)
                    self.assertEqual(inquiry["decoded"]["lookup"]["addresses"], [address])


if __name__ == "__main__":
    unittest.main()
