"""The programs of the build as the end-to-end groups run them: through
wine-run in the build's prefix, every process bounded in time; their JSON
documents checked against the published schema; the simulator started and
stopped by its test."""
import contextlib
import json
import os
import pty
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

import jsonschema

# The groups take the Windows kind's expectations from here too.
from arch_expectations import PREFIX, WINDOWS_64_BIT, on_arch  # noqa: F401

BIN = os.environ["TESSARY_BIN"]
WINE_RUN = os.environ["TESSARY_WINE_RUN"]
SCRIPTS = os.environ["TESSARY_SCRIPTS"]
BUILD = os.environ["TESSARY_BUILD"]
VERSION = os.environ["TESSARY_VERSION"]  # the release, 1.3.0.N
DIAG = os.path.join(BIN, "tessary-diag.exe")
SIM = os.path.join(BIN, "keyserver-sim.exe")
TIMEOUT = 60
# Every JSON document the suites read is checked against the published schema.
SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "tessary-diag.schema.json")
with open(SCHEMA_PATH) as schema_file:
    SCHEMA = json.load(schema_file)
jsonschema.Draft202012Validator.check_schema(SCHEMA)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)


def run(args, cwd=None, env=None):
    full_env = dict(os.environ)
    full_env.pop("KHX_HOST", None)
    full_env.update(env or {})
    return subprocess.run([WINE_RUN] + args, cwd=cwd, env=full_env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIMEOUT)


def diag(*args, cwd=None, env=None):
    return run([DIAG] + list(args), cwd=cwd, env=env)


def parse_report(stdout):
    """A --json document, after it has passed the schema."""
    document = json.loads(stdout.decode("utf-8"))
    VALIDATOR.validate(document)
    return document


def diag_json(*args, cwd=None, env=None):
    done = diag("--json", *args, cwd=cwd, env=env)
    return done, parse_report(done.stdout)


def diag_json_as(identifier, *args, cwd=None):
    """--json with the processor identifier `identifier`, set by cmd.exe in
    the program's environment (the unix one does not reach it)."""
    done = run(["cmd.exe", "/c", "set PROCESSOR_IDENTIFIER=%s&& %s --json %s"
                % (identifier, windows_path(DIAG), " ".join(args))], cwd=cwd)
    return done, parse_report(done.stdout)


# Identifiers that mislead the module's 64-bit test: an Intel64 one on 64-bit
# Windows (a 32-bit machine to it), an AMD64 one on 32-bit Windows.
MISLEADING_IDENTIFIER = on_arch("AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD",
                                "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel")


def in_terminal(args, env=None):
    """Runs a program of the build on a pseudo-terminal, where Wine gives it a
    console; returns what the terminal showed and the exit code."""
    full_env = dict(os.environ)
    full_env.pop("KHX_HOST", None)
    full_env.update(env or {})
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            os.execve(WINE_RUN, [WINE_RUN] + args, full_env)
        finally:
            os._exit(127)
    shown = b""
    deadline = time.monotonic() + TIMEOUT
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([terminal], [], [], 1)
            if not ready:
                continue
            try:
                chunk = os.read(terminal, 4096)
            except OSError:  # the terminal closed: the program ended
                break
            if not chunk:
                break
            shown += chunk
        else:
            os.kill(pid, signal.SIGKILL)
    finally:
        os.close(terminal)
    _, status = os.waitpid(pid, 0)
    return shown, os.waitstatus_to_exitcode(status)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for_port(address, port, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection((address, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


class Simulator:
    """keyserver-sim started for one test, stopped with Ctrl-C (SIGINT) after."""

    def __init__(self, address, *args, port=6002):
        self.address, self.port = address, port
        self.folder = tempfile.mkdtemp(prefix="sim-")
        self.log_path = os.path.join(self.folder, "requests.log")
        self.process = subprocess.Popen(
            [WINE_RUN, SIM, "--address", address, "--log", windows_path(self.log_path)] + list(args),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if not wait_for_port(address, port):
            self.stop()
            raise AssertionError("keyserver-sim does not listen on %s:%d" % (address, port))

    def url(self, path):
        return "http://%s:%d%s" % (self.address, self.port, path)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=15)
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)



RECORD_FIELDS = ("serialNumber", "typeCode", "hardLimit", "licenseInUse", "partNumber")


def module_records(decoded):
    """The keys inquiry's records as the module filled them (without the host's full reading)."""
    return [{field: key[field] for field in RECORD_FIELDS} for key in decoded["keys"]]


def raw_answer(address, port, request):
    """Every byte a server sends for `request` (bytes) until it closes the
    connection: what an HTTP library would not show, such as a body after
    the headers of an answer to HEAD."""
    received = b""
    with socket.create_connection((address, port), timeout=10) as connection:
        connection.sendall(request)
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return received
            received += chunk


def fetch(url, method="GET", headers=None):
    """The status and body of an answer; `headers`, a dict, receives its headers."""
    request = urllib.request.Request(url, method=method)
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            if headers is not None:
                headers.update(answer.headers.items())
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        if headers is not None:
            headers.update(error.headers.items())
        return error.code, error.read()


def verdict(report, area):
    return next(v for v in report["verdicts"] if v["area"] == area)


def wait_until(condition, what, seconds=60):
    """Waits for an observable state, looking every 50 ms, at most `seconds`."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("not within %d s: %s" % (seconds, what))
        time.sleep(0.05)


# A program of the suites that holds a file open as another program would.
HOLD = os.path.join(BIN, "hold-file.exe")


@contextlib.contextmanager
def holding(path, how):
    """`path` held by another Windows program (hold-file) while the block runs."""
    holder = subprocess.Popen([WINE_RUN, HOLD, windows_path(path), how], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = holder.stdout.readline()
        if line.strip() != b"held":
            raise AssertionError("hold-file does not hold %s: %r" % (path, holder.stderr.read()))
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=TIMEOUT)
        holder.stdout.close()
        holder.stderr.close()
