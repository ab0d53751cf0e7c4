"""The loopback key servers of a bench run: the project's key-server
simulator under Wine, as context managers."""

import os
import socket
import subprocess
import time

import documents


class SimulatorServers:
    """One keyserver-sim per site, each streaming its document from a file
    written under `folder` (a site is (host, "keys:N") or (host, "size:N")).
    Started before the measurements that need them, stopped after; each
    stops by itself should the harness die."""

    def __init__(self, prefix, sites, folder, lifetime=1800):
        self.servers = []
        self.paths = []
        os.makedirs(folder, exist_ok=True)
        for host, what in sites:
            kind, _, value = what.partition(":")
            if kind == "keys":
                document = documents.PaddedDocument(0, keys=int(value))
            elif kind == "size":
                document = documents.PaddedDocument(int(value))
            else:
                raise ValueError("unknown document %s" % what)
            path = os.path.join(folder, "served-%s.xml" % host)
            documents.write(path, document.chunks())
            self.paths.append(path)
            self.servers.append(SimulatorServer(prefix, host, path, os.path.join(folder, "sim-%s.log" % host),
                                                lifetime))

    def __enter__(self):
        started = []
        try:
            for server in self.servers:
                started.append(server.__enter__())
        except BaseException:
            for server in reversed(started):
                server.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for server in reversed(self.servers):
            server.__exit__()
        for path in self.paths:
            if os.path.exists(path):
                os.unlink(path)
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
