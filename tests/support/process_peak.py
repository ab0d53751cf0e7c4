"""A program run with the peak memory of its whole process tree: for the
bound a server that never stops sending must not push the host past."""
import os
import subprocess
import threading
import time


def _parents():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                # The command may hold blanks and parentheses: the fields follow the last ")".
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            pass
    return parents


def _tree(root):
    parents = _parents()
    found = {root}
    grown = True
    while grown:
        grown = False
        for pid, parent in parents.items():
            if parent in found and pid not in found:
                found.add(pid)
                grown = True
    return found


def _own_peak_kib(pid):
    """The kernel's record of the process's largest resident set (VmHWM)."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Measured:
    def __init__(self, returncode, stdout, stderr, seconds, peak_kib):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds
        self.peak_kib = peak_kib


def run_measured(args, cwd=None, env=None, timeout=60, every=0.02):
    """Runs `args` and returns what it wrote, its exit code, how long it took
    and the peak of its tree: the sum over the process and its descendants of
    each one's own peak (each read while it lives, so no growth between two
    looks is missed), and never less than the peak the kernel gives the
    process and its waited-for descendants when it ends (wait4)."""
    began = time.monotonic()
    process = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    output = {}

    def drain(name, stream):
        output[name] = stream.read()
    readers = [threading.Thread(target=drain, args=(name, stream), daemon=True)
               for name, stream in (("stdout", process.stdout), ("stderr", process.stderr))]
    for reader in readers:
        reader.start()
    peaks = {}
    status = None
    while status is None:
        for pid in _tree(process.pid):
            peaks[pid] = max(peaks.get(pid, 0), _own_peak_kib(pid))
        ended, waited, usage = os.wait4(process.pid, os.WNOHANG)
        if ended == process.pid:
            status = waited
            break
        if time.monotonic() - began > timeout:
            process.kill()
            os.wait4(process.pid, 0)
            raise subprocess.TimeoutExpired(args, timeout)
        time.sleep(every)
    seconds = time.monotonic() - began
    process.returncode = os.waitstatus_to_exitcode(status)
    for reader in readers:
        reader.join()
    process.stdout.close()
    process.stderr.close()
    return Measured(process.returncode, output["stdout"], output["stderr"], seconds,
                    max(sum(peaks.values()), usage.ru_maxrss))
