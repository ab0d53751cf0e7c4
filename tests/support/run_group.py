#!/usr/bin/env python3
"""Runs one group of a Python suite as CTest does:
python3 run_group.py SUITE.py [unittest's arguments, e.g. -v GroupTest].

unittest passes a run of no tests; this fails it, so that a group name
that matches nothing, or a group whose tests were renamed away, cannot
read as a pass."""
import importlib.util
import os
import sys
import unittest


def load(path):
    """The suite as a module of its own name, its folder and this one on the
    path, as when it runs by itself."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    name = os.path.splitext(os.path.basename(path))[0]
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    sys.modules[name] = module
    found.loader.exec_module(module)
    return module


def main(argv):
    if len(argv) < 2:
        print("usage: run_group.py SUITE.py [unittest arguments]", file=sys.stderr)
        return 2
    module = load(argv[1])
    result = unittest.main(module=module, argv=[argv[1]] + argv[2:], exit=False).result
    if result.testsRun == 0:
        print("no tests ran: %s names no test" % " ".join(argv[1:]), file=sys.stderr)
        return 1
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
