"""The loopback key servers of a bench run, as a context manager: started
before the measurements that need them, stopped after, and bounded in time
and requests by themselves should the harness die."""

import os
import socket
import subprocess
import sys
import time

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


class SimulatorServer:
    """keyserver-sim.exe, the project's key-server simulator, under Wine in
    the bench prefix, serving `document` as keyinfo.xml on host:6002. It
    runs under `timeout`, so it stops by itself should the harness die."""

    def __init__(self, prefix, host, document, log, lifetime=1800):
        self.command = ["timeout", str(lifetime), "wine", prefix.simulator, "--address", host, "--port", "6002",
                        "--document", document, "--log", log]
        self.env = prefix.env
        self.cwd = os.path.dirname(document)
        self.host = host
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(self.command, env=self.env, cwd=self.cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("keyserver-sim stopped at once (exit %d)" % self.process.returncode)
            try:
                socket.create_connection((self.host, 6002), timeout=1).close()
                return self
            except OSError:
                time.sleep(0.2)
        self.__exit__()
        raise RuntimeError("keyserver-sim did not listen on %s:6002" % self.host)

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return False
