"""The bench's own Wine prefix (win64, under the build tree, never ~/.wine)
and the running of tessary-bench.exe in it. One wineserver is kept for the
whole run and ended with it."""

import os
import shutil
import subprocess
import tempfile


class BenchPrefix:
    def __init__(self, build):
        self.build = build
        self.path = os.path.join(build, "bench-prefix")
        self.program = os.path.join(build, "bin", "tessary-bench.exe")
        self.simulator = os.path.join(build, "bin", "keyserver-sim.exe")
        self.env = dict(os.environ)
        self.env.update(
            WINEPREFIX=self.path,
            WINEARCH="win64",
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=",
        )
        self.started = False
        self.before = None  # an earlier build of the module beside tessary-bench.exe, timed beside this one

    def start(self):
        marker = os.path.join(self.path, ".tessary-bench-ready")
        if not os.path.exists(marker):
            os.makedirs(self.path, exist_ok=True)
            subprocess.run(["wineboot", "--init"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False, timeout=300)
            subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=120)
            open(marker, "w").close()
        # Exits non-zero when a server already holds the prefix, which is as good.
        subprocess.run(["wineserver", "-p"], env=self.env, check=False, timeout=60)
        self.started = True
        # Wine's own services, started now and detached, so that no measured
        # program pays for their start.
        subprocess.run(["wine", "cmd.exe", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, timeout=120)

    def stop(self):
        if self.started:
            subprocess.run(["wineserver", "-k"], env=self.env, check=False, timeout=60)
            self.started = False

    def cache_folder(self):
        users = os.path.join(self.path, "drive_c", "users")
        for user in sorted(os.listdir(users)) if os.path.isdir(users) else []:
            folder = os.path.join(users, user, "AppData", "Local", "Microsoft", "Windows", "INetCache")
            if os.path.isdir(folder):
                return folder
        return None

    def cache_usage(self):
        """(files, bytes, largest entry's bytes) of WinINet's cache in this prefix;
        the cache's own index is not an entry."""
        folder = self.cache_folder()
        files = size = largest = 0
        if folder:
            for root, _, names in os.walk(folder):
                for name in names:
                    files += 1
                    one = os.path.getsize(os.path.join(root, name))
                    size += one
                    if name != "index.dat":
                        largest = max(largest, one)
        return files, size, largest

    def clear_cache(self):
        folder = self.cache_folder()
        if folder:
            shutil.rmtree(folder, ignore_errors=True)

    def bench(self, args, cwd, timeout=1800, before=True):
        """Runs tessary-bench.exe with `args` in `cwd`; returns its result lines.
        With `before`, the earlier module (when there is one) is timed too."""
        with tempfile.NamedTemporaryFile("r", suffix=".tsv", dir=cwd, delete=False) as results:
            path = results.name
        try:
            # What the module writes to standard output ("64 bit machine") is
            # part of the cost, but not of the figures.
            before = ["--before", self.before] if self.before and before else []
            done = subprocess.run(["wine", self.program, "--results", path] + before + args, cwd=cwd, env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True, timeout=timeout)
            if done.returncode != 0:
                raise RuntimeError("tessary-bench %s failed (%d): %s" % (" ".join(args), done.returncode,
                                                                         done.stderr.strip()))
            with open(path) as f:
                return f.read()
        finally:
            os.unlink(path)
