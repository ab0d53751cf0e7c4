#!/usr/bin/env python3
"""Every script in scripts/ answers --help with its usage, on standard
output, exit 0, before it does anything else (a script that took --help for
an argument of its own would start building, installing or releasing)."""
import os
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("TESSARY_SOURCE") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
SCRIPTS = os.path.join(SOURCE, "scripts")


def commands():
    """The scripts one runs: the executable files of scripts/ (those sourced
    by the others, and scripts/lib, are not commands)."""
    for name in sorted(os.listdir(SCRIPTS)):
        path = os.path.join(SCRIPTS, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            yield name, path


class ScriptsHelpTest(unittest.TestCase):
    def test_every_script_answers_help_with_its_usage(self):
        names = []
        for name, path in commands():
            names.append(name)
            for asked in ("--help", "-h"):
                with self.subTest(script=name, asked=asked), tempfile.TemporaryDirectory() as elsewhere:
                    done = subprocess.run([path, asked], cwd=elsewhere, stdin=subprocess.DEVNULL,
                                          capture_output=True, timeout=30)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertIn(name, done.stdout.decode())
                    self.assertEqual(done.stderr, b"")
                    self.assertEqual(os.listdir(elsewhere), [])  # nothing made where it ran
        self.assertIn("release", names)


if __name__ == "__main__":
    unittest.main()
