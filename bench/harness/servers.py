"""The loopback key servers of a bench run, as a context manager: started
before the measurements that need them, stopped after, and bounded in time
and requests by themselves should the harness die."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class LoopbackServers:
    def __init__(self, sites, lifetime=1800):
        self.command = [sys.executable, os.path.join(HERE, "loopback_server.py"), "--lifetime", str(lifetime)]
        self.command += ["%s:6002=%s" % (host, what) for host, what in sites]
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(self.command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.process.kill()
            raise RuntimeError("the loopback key server did not start")
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return False
