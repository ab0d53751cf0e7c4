#!/usr/bin/env python3
"""tessary-diag doctor end to end: the demo installation and states made from
it, a bare machine, the HTML report rendered by headless Chromium (the demo's
and a hostile key server's), the metrics files (--prom) checked by promtool,
and a fleet of machines, each a Wine prefix of its own, whose JSON documents
scripts/fleet-table merges into one table.

One CTest test (python3 doctor_end_to_end.py DoctorTest); it installs the
demo in the tests' prefix and holds the driver and service locks."""
import codecs
import csv
import html
import html.parser
import io
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from host_programs import (BIN, DIAG, MISLEADING_IDENTIFIER, PREFIX, SCRIPTS, TIMEOUT, VERSION, Simulator, diag,  # noqa: E402
                           diag_json_as, in_terminal, on_arch, parse_report, run, windows_path)
from metrics_files import metrics_file  # noqa: E402

# This suite's loopback addresses.
ADDRESS_DEMO = "127.0.7.30"
ADDRESS_NOBODY = "127.0.7.31"
ADDRESS_KEYLESS = "127.0.7.32"
ADDRESS_FULL = "127.0.7.33"
ADDRESS_HOSTILE = "127.0.7.34"
ADDRESS_OFFLINE = "127.0.7.35"
ADDRESS_HELD = "127.0.7.36"
ADDRESS_PLANTED = "127.0.7.37"
ADDRESS_CUT = "127.0.7.38"
ADDRESS_FAKE_PASS = "127.0.7.39"
# Values --redact replaces, planted in a run: serial numbers, a user's folder.
# The third with a quote and a backslash, which the JSON and the HTML write
# escaped, and longer than the module's record keeps: its record's serial is
# its first 8 bytes, a value of its own.
PLANTED_SERIALS = ("PLNT5E1A", "PLNT5E1B", 'PL"5\\E1C9')
PLANTED_RECORD_SERIALS = tuple(serial[:8] for serial in PLANTED_SERIALS)
PLANTED_USER = "Planted-User"

SERVICE = "QuorvaneKeysServer"
OK, WARN, FAIL, NA = "[\u2713]", "[!]", "[\u2717]", "[-]"
# The kind of Windows of the suites' prefix, and its driver files as the doctor names them.
KIND = on_arch("32-bit", "64-bit")
USB_FILE, PARALLEL_FILE = on_arch(("QRVANUSB.SYS", "QUORVANE.SYS"), ("QVDUSB64.SYS", "QUORVANE64.SYS"))

KEYLESS_DOCUMENT = "<?xml version=\"1.0\"?>\n<KeysInfo>\n<ServerVersion>8.5.1</ServerVersion>\n</KeysInfo>\n"
# Markup in every text a key server gives: the version, serial and part
# numbers, a hard limit; and an entity, which must show as written. A quote,
# a backslash and a line feed in a serial number, twice over (the key
# listed twice), for the metrics' labels.
HOSTILE_SERIAL = "a\"b\\\nc"
HOSTILE_DOCUMENT = (
    "<?xml version=\"1.0\"?>\n<KeysInfo>\n<ServerVersion><script></ServerVersion>\n"
    "<KeyDetails><KeyType>0</KeyType><SerialNumber><b>1</b></SerialNumber><HardLimit>5</HardLimit>"
    "<LicenseInUse>1</LicenseInUse><PartNumber><u>x</u></PartNumber></KeyDetails>\n"
    "<KeyDetails><KeyType>1</KeyType><SerialNumber>&amp;'\"</SerialNumber><HardLimit><i>5</i></HardLimit>"
    "<LicenseInUse>1</LicenseInUse><PartNumber>\"><img</PartNumber></KeyDetails>\n"
    + "<KeyDetails><KeyType>3</KeyType><SerialNumber>%s</SerialNumber><HardLimit>4</HardLimit>"
    "<LicenseInUse>2</LicenseInUse><PartNumber>p\\q</PartNumber></KeyDetails>\n" % HOSTILE_SERIAL * 2
    + "</KeysInfo>\n")
HOSTILE_KHX_HOST = "<img src=x onerror=alert(1)>"


def wine_env(prefix):
    return dict(os.environ, WINEPREFIX=prefix, WINEARCH=on_arch("win32", "win64"), WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=")


def in_prefix(prefix, args, cwd=None):
    """A program run in another machine's prefix (wine-run keeps to the tests' prefix)."""
    env = wine_env(prefix)
    env.pop("KHX_HOST", None)
    return subprocess.run(["wine"] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=TIMEOUT)


def lines_of(done):
    return done.stdout.decode("utf-8").splitlines()


def header(done, title):
    """The header line of an area in the doctor's text report."""
    for line in lines_of(done):
        if line[4:].startswith(title + ":"):
            return line
    raise AssertionError("no %s header in:\n%s" % (title, done.stdout.decode("utf-8")))


def verdict(report, area):
    return next(v for v in report["verdicts"] if v["area"] == area)


def listening(address):
    """A socket listening on address:6002 that accepts nothing itself."""
    listener = socket.socket()
    listener.bind((address, 6002))
    listener.listen(8)
    return listener


def service_state():
    done = run(["sc", "query", SERVICE])
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        if "STATE" in line:
            return line.split()[3]
    return "GONE"


def wait_for_service(state, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if service_state() == state:
            return True
        time.sleep(0.2)
    return False


class Dom(html.parser.HTMLParser):
    """What a browser built: its elements, their attributes, and the text of
    each table cell and heading."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements, self.attributes = [], set()
        self.rows, self.headings, self.texts = [], [], []
        self._cell = None
        self._heading = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.elements.append(tag)
        self.attributes.update(name for name, _ in attrs)
        if tag == "tr":
            self.rows.append((dict(attrs).get("class", ""), []))
        if tag in ("td", "th"):
            self._cell = ""
        if tag in ("h1", "h2", "h3"):
            self._heading = (tag, "")

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None and self.rows:
            self.rows[-1][1].append(self._cell)
            self._cell = None
        if tag in ("h1", "h2", "h3") and self._heading:
            self.headings.append(self._heading)
            self._heading = None

    def handle_data(self, data):
        self.texts.append(data)
        if self._cell is not None:
            self._cell += data
        if self._heading:
            self._heading = (self._heading[0], self._heading[1] + data)

    def table(self, first_header):
        """The rows after the header row whose first cell is `first_header`."""
        for i, (_, cells) in enumerate(self.rows):
            if cells and cells[0] == first_header:
                rows = []
                for css, cells in self.rows[i + 1:]:
                    if cells and cells[0] in ("Area", "Serial", "Computer name"):
                        break
                    rows.append((css, cells))
                return rows
        raise AssertionError("no table headed %s" % first_header)


def rendered(path):
    """The DOM headless Chromium builds from the report file."""
    with tempfile.TemporaryDirectory(prefix="chromium-") as profile:
        done = subprocess.run(
            ["timeout", "60", "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
             "--dump-dom", "file://" + os.path.abspath(path)],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=90)
    if done.returncode != 0:
        raise AssertionError("chromium failed (%d): %s" % (done.returncode, done.stderr.decode()[-2000:]))
    return Dom(done.stdout.decode("utf-8"))


# A page that lays the report out in a frame as wide as the README's picture
# and writes how many lines each header of the verdicts table takes.
HEADER_LINES_PAGE = """<!DOCTYPE html><html><body>
<iframe id="report" src="%s" style="width:1100px;height:900px;border:0"></iframe>
<script>
document.getElementById("report").addEventListener("load", function () {
  var found = [];
  this.contentDocument.querySelectorAll("table.verdicts thead th").forEach(function (th) {
    var range = document.createRange(), tops = {};
    range.selectNodeContents(th);
    Array.prototype.forEach.call(range.getClientRects(), function (box) { tops[Math.round(box.top)] = 1; });
    found.push(th.textContent + "=" + Object.keys(tops).length);
  });
  var out = document.createElement("pre");
  out.id = "header-lines";
  out.textContent = found.join(";");
  document.body.appendChild(out);
});
</script></body></html>
"""


def header_lines(path):
    """{header: lines} of the report's verdicts table, as Chromium lays it out."""
    folder, name = os.path.split(os.path.abspath(path))
    page = os.path.join(folder, "header-lines.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write(HEADER_LINES_PAGE % name)
    with tempfile.TemporaryDirectory(prefix="chromium-") as profile:
        done = subprocess.run(
            ["timeout", "60", "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
             "--allow-file-access-from-files", "--virtual-time-budget=5000", "--window-size=1120,1000",
             "--dump-dom", "file://" + page],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=90)
    found = re.search(r'<pre id="header-lines">(.*?)</pre>', done.stdout.decode("utf-8"))
    if not found:
        raise AssertionError("chromium laid out no report (%d): %s" % (done.returncode, done.stderr.decode()[-2000:]))
    return {header: int(lines) for header, lines in (item.rsplit("=", 1) for item in found.group(1).split(";"))}


# The machine states whose metrics files (--prom) the tests read.
PROM_STATES = ("demo", "bare", "client-server-down", "server-down", "licences-in-use", "hostile")
AREAS = ("drivers", "services", "environment", "server", "keys")
STATUSES = ("ok", "warning", "failure", "not_applicable", "accepted")


def of_metric(samples, metric):
    """The samples of one metric: {labels as a dict's items, sorted: value}."""
    return {tuple(sorted(labels)): value for (name, labels), value in samples.items() if name == metric}


# The elements and attributes of the report's own making.
REPORT_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p", "section", "table",
                   "thead", "tbody", "tr", "th", "td", "ul", "li", "pre"}
REPORT_ATTRIBUTES = {"lang", "charset", "class", "id"}


WHOLE_DOCUMENT = ("<KeysInfo><ServerVersion>8.5.1</ServerVersion><KeyDetails><KeyType>0</KeyType>"
                  "<SerialNumber>3F2A0B11</SerialNumber><HardLimit>25</HardLimit><LicenseInUse>3</LicenseInUse>"
                  "<PartNumber>KV1000-01</PartNumber></KeyDetails></KeysInfo>")
# Documents that would draw a passing run over a failing one (every licence
# in use): one clears the screen and writes a fake tally from its version;
# one fits the module's version line and a 9-byte part number, whatever
# the terminal.
FAKE_TALLY = "5 ok, 0 warning, 0 failure, 0 not applicable: no area failed"


def fake_pass_document(version, part):
    return ("<KeysInfo><ServerVersion>%s</ServerVersion><KeyDetails><KeyType>0</KeyType><SerialNumber>3F2A0B11"
            "</SerialNumber><HardLimit>5</HardLimit><LicenseInUse>5</LicenseInUse><PartNumber>%s</PartNumber>"
            "</KeyDetails></KeysInfo>" % (version, part))


FAKE_PASS_DOCUMENTS = (("fake-pass-screen", fake_pass_document("\x1b[2J\x1b[H" + FAKE_TALLY + "\x1b[8m", "KV1000-01")),
                       ("fake-pass-short", fake_pass_document("\x1b[2J\x1b[H", "\x1b[8m\u202eAB12")))
CUT_DOCUMENTS = (("cut-in-text", "<KeysInfo>text"),
                 ("cut-closing-tag", WHOLE_DOCUMENT[:-5]))


class DoctorTest(unittest.TestCase):
    """doctor on the demo and on states made from it, on a bare machine and across a fleet."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="doctor-")
        cls.machines = tempfile.mkdtemp(prefix="doctor-machines-")
        cls.bare = os.path.join(cls.machines, "bare")
        cls.client = os.path.join(cls.machines, "client")
        # The other machines are made while the demo installs. Each keeps one
        # wineserver, with Wine's own services started apart from any program
        # whose output is read (they would hold its pipes open).
        boot = "wineboot --init && timeout 60 wineserver -w; wineserver -p && timeout 60 wine cmd.exe /c exit"
        booting = [subprocess.Popen(["sh", "-c", boot], env=wine_env(p), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for p in (cls.bare, cls.client)]
        # Another program on the demo's port: the installation says so and stops.
        with listening(ADDRESS_HELD):
            cls.held_install = subprocess.run(
                [os.path.join(SCRIPTS, "demo-install"), "--prefix", PREFIX, "--bin", BIN, "--address", ADDRESS_HELD,
                 "--no-environment"], env=dict(os.environ, WINEPREFIX=PREFIX), stdin=subprocess.DEVNULL,
                capture_output=True, timeout=180)
        cls.install = subprocess.run(
            [os.path.join(SCRIPTS, "demo-install"), "--prefix", PREFIX, "--bin", BIN, "--address", ADDRESS_DEMO,
             "--no-environment"], env=dict(os.environ, WINEPREFIX=PREFIX), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=180)
        cls.booted = [process.wait(timeout=240) for process in booting]
        cls.runs, cls.times = {}, {}
        cls.share = os.path.join(cls.work, "share")
        os.mkdir(cls.share)
        cls.prom_folder = os.path.join(cls.work, "prom")
        os.mkdir(cls.prom_folder)
        try:
            cls.diagnose()
        finally:
            # Every state left to the end, and undone: the service runs again.
            run(["sc", "start", SERVICE])

    @classmethod
    def doctor(cls, name, *args, khx_host=None, json=False):
        env = {"KHX_HOST": khx_host} if khx_host is not None else {}
        folder = os.path.join(cls.work, name)
        os.makedirs(folder, exist_ok=True)
        cls.times[name] = time.time()
        done = diag(*((["--json"] if json else []) + ["doctor"] + list(args)), cwd=folder, env=env)
        cls.runs[name] = done
        return done

    @classmethod
    def prom(cls, name):
        """The --prom FILE of a machine state, in a folder the metrics files have to themselves."""
        return windows_path(os.path.join(cls.prom_folder, name + ".prom"))

    @classmethod
    def diagnose(cls):
        demo = {"khx_host": ADDRESS_DEMO}
        cls.doctor("demo", **demo)
        # An earlier run's file is replaced whole.
        with open(os.path.join(cls.prom_folder, "demo.prom"), "w") as f:
            f.write("tessary_stale 1\n" * 1000)
        cls.doctor("demo-json", "--prom", cls.prom("demo"), json=True, **demo)
        cls.doctor("demo-verbose", "-v", **demo)
        cls.doctor("demo-html", "--html", os.path.join(cls.work, "demo.html"), **demo)
        cls.runs["all-html"] = diag("all", "--html", os.path.join(cls.work, "all.html"), cwd=cls.work,
                                    env={"KHX_HOST": ADDRESS_DEMO})
        # A key server without KHX_HOST asks its own keys server, on 127.0.0.1
        # (CTest keeps the main job, whose demo serves there, apart from this group).
        with Simulator("127.0.0.1"):
            cls.doctor("khx-host-unset")
            cls.doctor("khx-host-empty", khx_host="")
        cls.doctor("khx-host-empty-client", "--role", "client", json=True, khx_host="")
        # The demo's own document, read again later by `keys` alone.
        cls.runs["keys-later"] = diag("keys", cwd=os.path.join(cls.work, "demo"))
        cls.runs["keys-later-json"] = diag("--json", "keys", cwd=os.path.join(cls.work, "demo"))
        with listening(ADDRESS_OFFLINE) as listener:
            offline = ("--offline", "--server", ADDRESS_OFFLINE)
            cls.doctor("offline", *offline, json=True, **demo)
            cls.doctor("offline-text", *offline, "--html", os.path.join(cls.work, "offline.html"), **demo)
            cls.runs["offline-all"] = diag("all", *offline, cwd=cls.work)
            # Every run has ended: a connection any of them made waits here.
            cls.offline_connections = select.select([listener], [], [], 0)[0]
            # The control: a run that is not offline reaches this listener,
            # and the look above would have seen it.
            cls.runs["online-control"] = diag("server", ADDRESS_OFFLINE, "--timeout", "2", cwd=cls.work)
            cls.online_connections = select.select([listener], [], [], 10)[0]
        ignore = ("--role", "client", "--ignore", "server-refused")
        cls.doctor("ignored", *ignore, json=True, khx_host=ADDRESS_NOBODY)
        cls.doctor("ignored-text", *ignore, "--html", os.path.join(cls.work, "ignored.html"),
                   khx_host=ADDRESS_NOBODY)
        cls.doctor("ignore-unknown", "--ignore", "server-no-answer", "--ignore", "no-such-rule", "--redact", json=True)
        misled = os.path.join(cls.work, "misled")
        os.makedirs(misled)
        cls.runs["misled"] = diag_json_as(MISLEADING_IDENTIFIER, "doctor", cwd=misled)[0]
        cls.doctor("khx-host-unset-client", "--role", "client", json=True)
        cls.doctor("server-down", "--prom", cls.prom("server-down"), json=True, khx_host=ADDRESS_NOBODY)
        keyless = os.path.join(cls.work, "keyless.xml")
        hostile = os.path.join(cls.work, "hostile.xml")
        for path, text in ((keyless, KEYLESS_DOCUMENT), (hostile, HOSTILE_DOCUMENT)):
            with open(path, "w") as f:
                f.write(text)
        with Simulator(ADDRESS_KEYLESS, "--document", windows_path(keyless)):
            cls.doctor("without-keys", "--server", ADDRESS_KEYLESS, json=True, **demo)
        # Twelve in use: a record keeps only its first character, the
        # document's full reading the whole count.
        with Simulator(ADDRESS_FULL, "--key", "VTX:3F2A0B11:12:12:KV1000-01", "--key", "ZQW:51C4D7E2:3:3:QH2000-03"):
            cls.doctor("licences-in-use", "--server", ADDRESS_FULL, "--prom", cls.prom("licences-in-use"), json=True,
                       **demo)
            cls.doctor("licences-in-use-text", "--server", ADDRESS_FULL, **demo)
        with Simulator(ADDRESS_HOSTILE, "--document", windows_path(hostile)):
            cls.doctor("hostile", "--server", ADDRESS_HOSTILE, "--html", os.path.join(cls.work, "hostile.html"),
                       "--prom", cls.prom("hostile"), khx_host=HOSTILE_KHX_HOST)
        # Documents cut short: each once kept the host's full reading going for
        # ever (the run's timeout fails it now).
        for name, text in CUT_DOCUMENTS:
            path = os.path.join(cls.work, name + ".xml")
            with open(path, "w") as f:
                f.write(text)
            with Simulator(ADDRESS_CUT, "--document", windows_path(path)):
                cls.doctor(name, "--server", ADDRESS_CUT, json=True, **demo)
        cls.terminals = {}
        for name, text in FAKE_PASS_DOCUMENTS:
            path = os.path.join(cls.work, name + ".xml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            with Simulator(ADDRESS_FAKE_PASS, "--document", windows_path(path)):
                cls.terminals[name] = in_terminal([DIAG, "doctor", "-v", "--server", ADDRESS_FAKE_PASS],
                                                  env={"KHX_HOST": ADDRESS_DEMO, "LC_ALL": "C.UTF-8", "NO_COLOR": "1"})
        cls.redacted()
        cls.fleet(demo)
        run(["sc", "stop", SERVICE])
        cls.stopped = wait_for_service("STOPPED")
        cls.doctor("service-stopped", json=True, **demo)
        cls.doctor("service-stopped-text", **demo)

    @classmethod
    def redacted(cls):
        """Runs with --redact on planted values, and one without to know the machine's name."""
        folder = os.path.join(cls.work, "Users", PLANTED_USER)
        os.makedirs(folder)
        cls.redacted_html = os.path.join(folder, "redacted.html")
        env = {"KHX_HOST": ADDRESS_PLANTED}
        keys = ["--key", "VTX:%s:25:3:KV1000-01" % PLANTED_SERIALS[0], "--key", "ZQW:%s:10:1:QH2000-03" % PLANTED_SERIALS[1],
                "--key", "ZDL:%s:2:1:ZD0100-01" % PLANTED_SERIALS[2]]
        with Simulator(ADDRESS_PLANTED, *keys):
            cls.runs["plain"] = diag("--json", "doctor", cwd=folder, env=env)
            for name, args in (("redact-text", ["doctor", "-v", "--html", cls.redacted_html]),
                               ("redact-json", ["--json", "doctor", "-v"]), ("redact-all", ["all"]),
                               ("redact-keys", ["keys"]), ("redact-server", ["server", ADDRESS_PLANTED])):
                cls.runs[name] = diag("--redact", *args, cwd=folder, env=env)

    @classmethod
    def fleet(cls, demo):
        """Three machines write their documents to a share, as a scheduled task would."""
        in_prefix(cls.client, ["reg", "add", "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment",
                               "/v", "KHX_HOST", "/t", "REG_SZ", "/d", ADDRESS_DEMO, "/f"])
        documents = {"keyserver": diag("--json", "doctor", cwd=cls.work, env={"KHX_HOST": ADDRESS_DEMO})}
        for name, prefix in (("bare", cls.bare), ("client", cls.client)):
            documents[name] = in_prefix(prefix, [DIAG, "--json", "doctor"], cwd=cls.work)
        cls.fleet_runs = documents
        for name, done in documents.items():
            with open(os.path.join(cls.share, name + ".json"), "wb") as f:
                f.write(done.stdout)
        cls.bare_text = in_prefix(cls.bare, [DIAG, "doctor", "--prom", cls.prom("bare")], cwd=cls.work)
        cls.client_server_down = in_prefix(
            cls.client, [DIAG, "doctor", "--server", ADDRESS_NOBODY, "--prom", cls.prom("client-server-down")],
            cwd=cls.work)
        cls.table = subprocess.run([os.path.join(SCRIPTS, "fleet-table"), cls.share], capture_output=True,
                                   timeout=TIMEOUT)
        cls.table_csv = subprocess.run([os.path.join(SCRIPTS, "fleet-table"), "--csv", cls.share],
                                       capture_output=True, timeout=TIMEOUT)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([os.path.join(SCRIPTS, "demo-install"), "--prefix", PREFIX, "--remove"],
                       env=dict(os.environ, WINEPREFIX=PREFIX), stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=180)
        for prefix in (cls.bare, cls.client):
            subprocess.run(["timeout", "60", "wineserver", "-k"], env=wine_env(prefix), capture_output=True)
        shutil.rmtree(cls.machines, ignore_errors=True)
        shutil.rmtree(cls.work, ignore_errors=True)

    def report(self, name):
        return parse_report(self.runs[name].stdout)

    def assertVerdicts(self, report, expected):
        self.assertEqual({v["area"]: (v["verdict"], v["rule"]) for v in report["verdicts"]},
                         {area: tuple(value) for area, value in expected.items()})

    def test_machines_were_made(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr)
        self.assertEqual(self.booted, [0, 0])

    def test_demo_every_area_is_ok_and_it_exits_0(self):
        done = self.runs["demo"]
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        lines = lines_of(done)
        self.assertEqual(lines[0], "tessary-diag doctor: role server (inferred: the keys server (QuorvaneKeysServer) "
                                   "is installed)")
        self.assertEqual(header(done, "Key drivers"),
                         OK + " Key drivers: the key drivers for %s Windows are there: %s and %s, system driver "
                              "7.6.1" % (KIND, USB_FILE, PARALLEL_FILE))
        self.assertEqual(header(done, "Key-server services"), OK + " Key-server services: QuorvaneKeysServer is running")
        self.assertEqual(header(done, "KHX_HOST"), OK + " KHX_HOST: set to \"127.0.7.30\"")
        self.assertEqual(header(done, "Network key server"),
                         OK + " Network key server: 127.0.7.30 answers on port 6002: version \"8.5.1\", 4 keys "
                              "(VTX 2, ZDL 1, ZQW 1)")
        self.assertEqual(header(done, "Stored keys"), OK + " Stored keys: 5 of 42 licences in use on 4 keys")
        self.assertIn("    device \\\\.\\OSTLDRV1: opens", lines)
        self.assertIn("    3F2A0B11 VTX: 3 of 25 in use (part KV1000-01)", lines)
        self.assertEqual(lines[-1], "5 ok, 0 warnings, 0 failures, 0 not applicable: no area failed")
        self.assertNotIn(b"\x1b", done.stdout)  # no colour into a pipe
        self.assertNotIn("module lines:", done.stdout.decode())

    def test_demo_json_has_the_verdicts_and_the_machine(self):
        done, report = self.runs["demo-json"], self.report("demo-json")
        self.assertEqual((done.returncode, report["exitCode"], report["command"]), (0, 0, "doctor"))
        self.assertEqual(report["role"], {"name": "server", "inferred": True,
                                          "reason": "the keys server (QuorvaneKeysServer) is installed"})
        self.assertVerdicts(report, {"drivers": ("ok", "drivers-ok"), "services": ("ok", "keys-server-running"),
                                     "environment": ("ok", "khx-host-set"), "server": ("ok", "server-answers"),
                                     "keys": ("ok", "licences-free")})
        self.assertEqual(report["verdictCounts"], {"ok": 5, "warning": 0, "failure": 0, "not-applicable": 0})
        machine = report["machine"]
        self.assertEqual((machine["windows64Bit"], machine["moduleSees64Bit"]), on_arch((False, False), (True, True)))
        self.assertEqual((machine["moduleVersion"], machine["hostVersion"]), (VERSION, VERSION))
        self.assertTrue(machine["computerName"] and machine["windowsVersion"].startswith("Microsoft Windows"))

    def test_verbose_adds_the_modules_lines(self):
        timed = self.runs["demo-verbose"].stdout.decode()
        # Each inquiry's heading tells how long it took.
        headings = re.findall(r"^      == .*$", timed, re.M)
        self.assertTrue(headings)
        for heading in headings:
            self.assertRegex(heading, r" \(took \d+ ms\)$")
        text = re.sub(r" \(took \d+ ms\)\n", "\n", timed)
        self.assertIn("      == service: GetServiceStatus(\"H\")\n      TESSARY : SERVICE PRESENT  : Quorvane Keys Server\n"
                      "      TESSARY : \n      SERVICE STATUS : The service is running.\n      \n", text)
        self.assertIn("      DRIVER LOADED : Delvora USB Vantorix/Zandarel\n"
                      + on_arch("", "      (stdout) 64 bit machine\n      (stdout) 64 bit machine\n")
                      + "      == drivers parallel: GetParallelDriverStatus()\n", text)
        self.assertEqual(text.count("    module lines:\n"), 5)
        self.assertIn("      == keys: ProdSrvVer, ParseFile(\"Vantorix\")\n\n5 ok", text)  # the readers send none

    def test_khx_host_unset_is_not_needed_on_a_key_server_but_fails_a_client(self):
        done = self.runs["khx-host-unset"]
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(header(done, "KHX_HOST"), NA + " KHX_HOST: not needed on a key server")
        # The key server's doctor asks the keys server it found running, and says so.
        self.assertTrue(header(done, "Network key server").startswith(OK + " Network key server: 127.0.0.1 answers"),
                        done.stdout)
        self.assertIn("    note: KHX_HOST names no key server: asked 127.0.0.1, this machine's own keys server "
                      "(QuorvaneKeysServer is running)", lines_of(done))
        done, report = self.runs["khx-host-unset-client"], self.report("khx-host-unset-client")
        self.assertEqual((done.returncode, report["exitCode"]), (1, 1))
        self.assertEqual(report["role"]["inferred"], False)
        environment = verdict(report, "environment")
        self.assertEqual((environment["verdict"], environment["rule"]), ("failure", "khx-host-unset"))
        self.assertEqual(environment["fix"],
                         "setx KHX_HOST SERVER /M (from an administrator's console), then sign in again")
        self.assertEqual(verdict(report, "server")["rule"], "server-not-named")
        self.assertEqual(verdict(report, "drivers")["verdict"], "not-applicable")

    def test_another_program_on_the_demos_port_stops_the_installation(self):
        done = self.held_install
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("the demo's key server cannot listen on %s:6002: another program holds that port" % ADDRESS_HELD,
                      done.stderr.decode())

    def test_an_empty_khx_host_is_named_empty(self):
        done = self.runs["khx-host-empty"]
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(header(done, "KHX_HOST"),
                         WARN + " KHX_HOST: set, but empty: key clients do not know which key server to ask")
        report = self.report("khx-host-empty-client")
        self.assertEqual(verdict(report, "environment")["rule"], "khx-host-empty")
        self.assertEqual(verdict(report, "server")["reason"],
                         "no key server to ask: KHX_HOST is empty and no --server was given")

    def test_keys_alone_says_the_document_is_older_than_the_run(self):
        done = self.runs["keys-later"]
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stdout.decode(), r"\n   written \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ, before this run: "
                                               r"not the server's answer of now\n")
        decoded = self.report("keys-later-json")["inquiries"][0]["decoded"]
        self.assertIsNone(decoded["documentSource"])
        self.assertRegex(decoded["documentWritten"], r"^\d{4}-")
        # In the doctor, the document is the one this run stored, and says so.
        self.assertIn("    keyinfo.xml stored in this run from http://%s:6002/keyinfo.xml" % ADDRESS_DEMO,
                      lines_of(self.runs["demo"]))

    def test_offline_sends_nothing_and_judges_no_server(self):
        self.assertEqual(self.offline_connections, [], "an offline run connected to the key server")
        self.assertNotEqual(self.online_connections, [], "a run that is not offline did not reach the listener")
        report = self.report("offline")
        for area in ("server", "keys"):
            judged = verdict(report, area)
            self.assertEqual((judged["verdict"], judged["reason"]), ("not-applicable", "offline run"), area)
        self.assertEqual([i["skipped"] for i in report["inquiries"] if i["inquiry"] in ("server", "keys")],
                         ["offline run", "offline run"])
        text = self.runs["offline-text"]
        self.assertEqual(header(text, "Network key server"), NA + " Network key server: offline run")
        self.assertEqual(header(text, "Stored keys"), NA + " Stored keys: offline run")
        with open(os.path.join(self.work, "offline.html"), encoding="utf-8") as f:
            self.assertIn("offline run", f.read())
        self.assertEqual(self.runs["offline-all"].returncode, 0, self.runs["offline-all"].stderr)
        shown = self.runs["offline-all"].stdout.decode()
        for inquiry in ("server", "keys"):
            self.assertIn("\n== %s\n-> not run: offline run\n" % inquiry, shown.replace("\r\n", "\n"))

    def test_an_ignored_failure_is_shown_accepted_and_not_counted(self):
        done, report = self.runs["ignored"], self.report("ignored")
        self.assertEqual((done.returncode, report["exitCode"]), (0, 0))
        server = verdict(report, "server")
        self.assertEqual((server["verdict"], server["rule"], server.get("ignored")),
                         ("failure", "server-refused", True))
        self.assertEqual(server["problems"][0]["ignored"], True)
        self.assertEqual(report["verdictCounts"]["accepted"], 1)
        self.assertNotIn("ignored", verdict(report, "environment"))
        text = self.runs["ignored-text"]
        self.assertEqual(text.returncode, 0)
        self.assertEqual(header(text, "Network key server"),
                         FAIL + " Network key server: accepted (--ignore server-refused): %s refuses connections on "
                                "port 6002" % ADDRESS_NOBODY)
        self.assertTrue(lines_of(text)[-1].endswith("(1 accepted with --ignore): no area failed"), lines_of(text)[-1])
        with open(os.path.join(self.work, "ignored.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn("failure, accepted", page)
        self.assertIn("accepted (--ignore server-refused)", page)

    def test_redact_leaves_no_planted_value_and_keeps_the_verdicts(self):
        plain = self.report("plain")
        planted = PLANTED_SERIALS + PLANTED_RECORD_SERIALS + (PLANTED_USER, ADDRESS_PLANTED, plain["machine"]["computerName"])
        # The values were there to be replaced.
        self.assertIn(PLANTED_USER, plain["inquiries"][-1]["decoded"]["document"])
        self.assertEqual([k["serialNumber"] for k in plain["inquiries"][-1]["decoded"]["keys"]],
                         list(PLANTED_RECORD_SERIALS))
        self.assertEqual([k["document"]["serialNumber"] for k in plain["inquiries"][-1]["decoded"]["keys"]],
                         list(PLANTED_SERIALS))
        with open(self.redacted_html, encoding="utf-8") as f:
            outputs = {"html": f.read()}
        # doctor exits as the plain doctor does; the inquiries ran.
        for name, code in (("redact-text", plain["exitCode"]), ("redact-json", plain["exitCode"]), ("redact-all", 0),
                           ("redact-keys", 0), ("redact-server", 0)):
            done = self.runs[name]
            self.assertEqual(done.returncode, code, (name, done.stderr))
            outputs[name] = done.stdout.decode("utf-8")
        for name, output in outputs.items():
            for value in planted:
                # As written, and as the JSON and the HTML escape it.
                for form in {value, json.dumps(value)[1:-1], html.escape(value)}:
                    self.assertFalse(form in output, (name, form))
        # Verdicts, rules, counts and versions stay; one value, one tag, in every output.
        report = self.report("redact-json")
        self.assertEqual([(v["area"], v["verdict"], v["rule"]) for v in report["verdicts"]],
                         [(v["area"], v["verdict"], v["rule"]) for v in plain["verdicts"]])
        self.assertEqual(report["verdictCounts"], plain["verdictCounts"])
        self.assertIn("version \"8.5.1\", 3 keys", outputs["redact-text"])
        tags = {name: set(re.findall(r"(?:host|serial|user|computer)-[0-9a-f]{6}", output))
                for name, output in outputs.items()}
        self.assertEqual(len({t for t in tags["redact-json"] if t.startswith("serial-")}), 4, tags["redact-json"])
        for name in ("html", "redact-text", "redact-all"):
            self.assertTrue(tags[name], name)  # a subset of nothing would hold
            self.assertTrue(tags[name] <= tags["redact-json"] | tags["redact-all"], (name, tags))
        host = {t for t in tags["redact-json"] if t.startswith("host-")}
        self.assertEqual(host, {t for t in tags["redact-server"] if t.startswith("host-")})
        self.assertEqual(len(host), 1, host)

    def test_an_unknown_rule_to_ignore_is_bad_usage_with_the_rules(self):
        done, report = self.runs["ignore-unknown"], self.report("ignore-unknown")
        self.assertEqual((done.returncode, report["exitCode"]), (2, 2))
        error = done.stderr.decode()
        self.assertIn('--ignore: unknown rule "no-such-rule"; the rules are ', error)
        for rule in ("drivers-missing", "server-no-answer", "all-licences-in-use"):
            self.assertIn(rule, error)
        # The document of a run that stopped is redacted too.
        self.assertRegex(report["machine"]["computerName"], r"^computer-[0-9a-f]{6}$")

    def test_an_identifier_that_misleads_the_module_is_flagged(self):
        # An Intel64 identifier on 64-bit Windows, an AMD64 one on 32-bit Windows.
        drivers = verdict(self.report("misled"), "drivers")
        self.assertEqual((drivers["verdict"], drivers["rule"]), ("warning", "drivers-kind-misread"), drivers)
        self.assertIn('the processor identifier "%s" made the module take this %s Windows for a %s one'
                      % (MISLEADING_IDENTIFIER, KIND, on_arch("64-bit", "32-bit")), drivers["reason"])

    def test_a_server_that_is_down(self):
        report = self.report("server-down")
        self.assertEqual((self.runs["server-down"].returncode, report["exitCode"]), (1, 1))
        server = verdict(report, "server")
        self.assertEqual((server["verdict"], server["rule"]), ("failure", "server-refused"))
        self.assertEqual(server["reason"], "127.0.7.31 refuses connections on port 6002")
        self.assertEqual(server["fix"], "nothing listens on port 6002 of 127.0.7.31: is the key server's service "
                                        "running there?")
        self.assertEqual(verdict(report, "keys")["verdict"], "not-applicable")

    def test_a_document_without_keys(self):
        report = self.report("without-keys")
        self.assertEqual(report["exitCode"], 1)
        self.assertVerdicts(report, {"drivers": ("ok", "drivers-ok"), "services": ("ok", "keys-server-running"),
                                     "environment": ("ok", "khx-host-set"),
                                     "server": ("failure", "server-without-keys"), "keys": ("not-applicable",
                                                                                            "no-keys-read")})
        self.assertIn("is the hardware key plugged in", verdict(report, "server")["fix"])

    def test_a_cut_document_ends_the_run_and_is_not_read_in_full(self):
        for name, text in CUT_DOCUMENTS:
            with self.subTest(name):
                report = self.report(name)
                keys = next(i for i in report["inquiries"] if i["inquiry"] == "keys")
                self.assertEqual(keys["decoded"]["fullReading"],
                                 {"read": False, "failure": "the document ends before its root element closes"})
                self.assertEqual(report["exitCode"], 1)
                server = verdict(report, "server")
                self.assertEqual((server["verdict"], server["rule"], server["reason"]),
                                 ("failure", "server-answer-cut",
                                  "the server's answer was cut after %d bytes" % len(text)))

    def test_a_fake_pass_leaves_the_real_verdicts_readable_on_a_terminal(self):
        for name, _ in FAKE_PASS_DOCUMENTS:
            with self.subTest(name):
                shown, code = self.terminals[name]
                self.assertEqual(code, 1, shown)
                # Wine's console draws with sequences of its own (erase to
                # the end of the line, the cursor shown and hidden): only the
                # document's are looked for, as escapes the eye can read.
                for sequence in (b"\x1b[2J", b"\x1b[H", b"\x1b[8m"):
                    self.assertNotIn(sequence, shown)
                self.assertIn(b'version "\\x1b[2J\\x1b[H', shown)
                self.assertIn((FAIL + " Stored keys: every licence is in use: 3F2A0B11 (VTX, 5 of 5)").encode(), shown)
                self.assertIn(b"\r\r\n4 ok, 0 warnings, 1 failure, 0 not applicable: an area failed\r\r\n", shown)

    def test_fleet_table_shows_a_machines_control_characters_as_escapes(self):
        hostile = {"machine": {"computerName": "PC\x1b]0;owned\x07"}, "role": {"name": "client\u202e"}, "exitCode": 1,
                   "verdicts": [{"area": "server", "verdict": "failure", "fix": "\x1b[2J\x1b[H" + FAKE_TALLY + "\x9b"}]}
        with tempfile.TemporaryDirectory() as share:
            with open(os.path.join(share, "hostile.json"), "w") as f:
                json.dump(hostile, f)
            for option, row in (([], "hostile  PC\\x1b]0;owned\\x07  client\\u202e  1"),
                                (["--csv"], "hostile,PC\\x1b]0;owned\\x07,client\\u202e,1,,,,FAILURE,,\"server: "
                                            "\\x1b[2J\\x1b[H" + FAKE_TALLY + "\\u009b\"")):
                done = subprocess.run([os.path.join(SCRIPTS, "fleet-table")] + option + [share], capture_output=True,
                                      timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(row, done.stdout.decode())
                self.assertNotIn(b"\x1b", done.stdout)
                self.assertNotIn("\u202e".encode(), done.stdout)

    def test_all_licences_in_use(self):
        report = self.report("licences-in-use")
        self.assertEqual(report["exitCode"], 1)
        keys = verdict(report, "keys")
        self.assertEqual((keys["verdict"], keys["rule"]), ("failure", "all-licences-in-use"))
        self.assertEqual(keys["reason"], "every licence is in use: 3F2A0B11 (VTX, 12 of 12), 51C4D7E2 (ZQW, 3 of 3)")
        self.assertEqual(verdict(report, "server")["verdict"], "ok")
        text = self.runs["licences-in-use-text"]
        self.assertEqual(text.returncode, 1)
        self.assertEqual(header(text, "Stored keys"), FAIL + " Stored keys: " + keys["reason"])
        self.assertIn("    fix: " + keys["fix"], lines_of(text))

    def test_a_stopped_service(self):
        self.assertTrue(self.stopped, "the demo's service did not stop")
        report = self.report("service-stopped")
        self.assertEqual(report["exitCode"], 1)
        services = verdict(report, "services")
        self.assertEqual((services["verdict"], services["rule"], services["fix"]),
                         ("failure", "keys-server-stopped", "sc start QuorvaneKeysServer"))
        self.assertEqual(verdict(report, "server")["rule"], "server-refused")
        text = self.runs["service-stopped-text"]
        self.assertEqual(header(text, "Key-server services"),
                         FAIL + " Key-server services: QuorvaneKeysServer is installed but stopped")
        self.assertIn("    fix: sc start QuorvaneKeysServer", lines_of(text))

    def test_a_bare_machine_fails_with_its_fixes(self):
        report = parse_report(self.fleet_runs["bare"].stdout)
        self.assertEqual((self.fleet_runs["bare"].returncode, report["exitCode"]), (1, 1))
        self.assertEqual(report["role"]["name"], "local")
        drivers = verdict(report, "drivers")
        self.assertEqual([(p["rule"], p["fix"]) for p in drivers["problems"]],
                         [("drivers-missing", "install the key drivers for %s Windows" % KIND),
                          ("system-driver-key-missing", "install the key drivers again: their setup writes this key")])
        self.assertEqual([v["verdict"] for v in report["verdicts"][1:]], ["not-applicable"] * 4)
        text = self.bare_text
        self.assertEqual(text.returncode, 1)
        self.assertEqual(header(text, "Key drivers"),
                         FAIL + " Key drivers: no key driver for %s Windows: neither %s nor %s is in "
                                "System32\\drivers" % (KIND, USB_FILE, PARALLEL_FILE))
        self.assertIn("    fix: install the key drivers for %s Windows" % KIND, lines_of(text))
        self.assertIn("    " + FAIL + " the system driver's registry key (HKLM\\SOFTWARE\\Ostrell Technologies\\"
                      "Quorvane System Driver, 32-bit view) is missing", lines_of(text))
        # The module says nothing of registration here: no instance at all, as the host finds.
        self.assertIn("    USB registration: no USB device instances are present", lines_of(text))

    def test_colour_only_on_a_terminal_and_never_with_no_color(self):
        # Wine gives a program on a terminal a console, which draws with
        # escape sequences of its own: only the colours are looked for.
        # The console gets wide characters: the check mark reaches the
        # (UTF-8) terminal as itself, not as bytes read in code page 437.
        terminal = {"KHX_HOST": ADDRESS_DEMO, "LC_ALL": "C.UTF-8"}
        coloured, code = in_terminal([DIAG, "doctor"], env=terminal)
        self.assertEqual(code, 0, coloured)
        self.assertIn(b"[32m", coloured)
        self.assertIn("\u2713".encode(), coloured)
        self.assertNotIn("\u0393\u00a3\u00f4".encode(), coloured)  # the check mark's bytes in 437
        plain, code = in_terminal([DIAG, "doctor"], env=dict(terminal, NO_COLOR="1"))
        self.assertIn("\u2713".encode(), plain)
        self.assertNotIn(b"[32m", plain)

    def test_demo_report_renders_with_the_verdicts_first(self):
        self.assertEqual(self.runs["demo-html"].returncode, 0, self.runs["demo-html"].stderr)
        dom = rendered(os.path.join(self.work, "demo.html"))
        self.assertEqual([text for tag, text in dom.headings if tag == "h2"], ["Verdicts", "Inquiries", "Keys", "Machine"])
        verdicts = dom.table("Area")
        self.assertEqual([(css, cells[0], cells[1]) for css, cells in verdicts],
                         [("ok", title, OK + " ok") for title in
                          ("Key drivers", "Key-server services", "KHX_HOST", "Network key server", "Stored keys")])
        self.assertEqual([cells for _, cells in dom.table("Serial")],
                         [["3F2A0B11", "VTX", "25", "3", "KV1000-01"], ["3F2A0B12", "VTX", "5", "0", "KV1000-02"],
                          ["7D0915A3", "ZDL", "2", "1", "ZD0100-01"], ["51C4D7E2", "ZQW", "10", "1", "QH2000-03"]])
        self.assertEqual(len([1 for tag, _ in dom.headings if tag == "h3"]), 8)
        with open(os.path.join(self.work, "demo.html"), encoding="utf-8") as page:
            self.assertRegex(page.read(), r'<h3>server: GetNetworkServerDetails\(.*</h3>\n<p class="result">'
                                          r'GetNetworkServerDetails returned 0</p>\n<p class="duration">took \d+ ms</p>')
        facts = dict(cells for _, cells in dom.rows if len(cells) == 2)
        self.assertEqual(facts["Machine kind"], "%s Windows; the module takes it for a %s machine" % (KIND, KIND))
        self.assertTrue(facts["Tessary.dll"].startswith(VERSION + ", Z:\\"), facts["Tessary.dll"])
        self.assertEqual(facts["tessary-diag"], VERSION)
        for name in ("Computer name", "Windows", "Processor identifier", "Time (UTC)"):
            self.assertTrue(facts[name], name)
        self.assertLessEqual(set(dom.elements), REPORT_ELEMENTS)
        self.assertLessEqual(dom.attributes, REPORT_ATTRIBUTES)
        # Everything ok leaves "What to do" empty: its header still stands on one line.
        self.assertEqual(header_lines(os.path.join(self.work, "demo.html")),
                         {"Area": 1, "Verdict": 1, "Why": 1, "What to do": 1})

    def test_all_writes_the_report_without_verdicts(self):
        done = self.runs["all-html"]
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"== keys: ProdSrvVer, ParseFile", done.stdout)  # the text report as ever
        dom = rendered(os.path.join(self.work, "all.html"))
        self.assertEqual([text for tag, text in dom.headings if tag == "h2"], ["Inquiries", "Keys", "Machine"])
        self.assertEqual(len(dom.table("Serial")), 4)

    def test_hostile_report_shows_the_servers_markup_as_text(self):
        done = self.runs["hostile"]
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        dom = rendered(os.path.join(self.work, "hostile.html"))
        # Not one element or attribute came from the server or the machine.
        self.assertLessEqual(set(dom.elements), REPORT_ELEMENTS)
        self.assertLessEqual(dom.attributes, REPORT_ATTRIBUTES)
        self.assertEqual([cells for _, cells in dom.table("Serial")],
                         [["<b>1</b>", "VTX", "5", "1", "<u>x</u>"], ["&amp;'\"", "ZDL", "<i>5</i>", "1", "\"><img"]]
                         + [[HOSTILE_SERIAL, "ZQW", "4", "2", "p\\q"]] * 2)
        text = "".join(dom.texts)
        self.assertIn("Server Version for Vantorix is <script>", text)
        self.assertIn("KHX HOST : " + HOSTILE_KHX_HOST, text)
        self.assertIn("the licence counts of &amp;'\" (ZDL) are not numbers", text)

    def test_metrics_files_pass_promtool_with_each_series_once_and_every_area_whole(self):
        # Each file was put in place whole: nothing else is left in the folder.
        self.assertEqual(sorted(os.listdir(self.prom_folder)), sorted(state + ".prom" for state in PROM_STATES))
        for state in PROM_STATES:
            with self.subTest(state=state):
                path = os.path.join(self.prom_folder, state + ".prom")
                with open(path, "rb") as f:
                    data = f.read()
                done = subprocess.run(["promtool", "check", "metrics"], input=data, capture_output=True,
                                      timeout=TIMEOUT)
                self.assertEqual((done.returncode, done.stdout + done.stderr), (0, b""))
                self.assertFalse(data.startswith(codecs.BOM_UTF8))
                self.assertNotIn(b"\r", data)
                self.assertTrue(data.endswith(b"\n"))
                # promtool takes a series twice without a word.
                series = [line.rsplit(b" ", 1)[0] for line in data.split(b"\n") if line and not line.startswith(b"#")]
                self.assertEqual(sorted({s for s in series if series.count(s) > 1}), [])
                samples, typed = metrics_file(path)
                self.assertLessEqual({name for name, _ in samples}, typed)
                status = of_metric(samples, "tessary_doctor_area_status")
                self.assertEqual(set(status), {(("area", area), ("status", s)) for area in AREAS for s in STATUSES})
                for area in AREAS:
                    self.assertEqual(sorted(v for labels, v in status.items() if ("area", area) in labels),
                                     [0, 0, 0, 0, 1], area)

    def test_demo_metrics_hold_the_verdicts_the_run_and_the_keys(self):
        samples, _ = metrics_file(os.path.join(self.prom_folder, "demo.prom"))
        ended = os.path.getmtime(os.path.join(self.prom_folder, "demo.prom"))
        self.assertEqual({dict(labels)["area"] for labels, v in of_metric(samples, "tessary_doctor_area_status").items()
                          if v == 1 and ("status", "ok") in labels}, set(AREAS))
        self.assertEqual(of_metric(samples, "tessary_doctor_problem"), {})
        self.assertEqual(of_metric(samples, "tessary_doctor_exit_code"), {(): self.report("demo-json")["exitCode"]})
        self.assertEqual(of_metric(samples, "tessary_info"),
                         {(("module_version", VERSION), ("role", "server"), ("version", VERSION)): 1})
        (last_run,) = of_metric(samples, "tessary_doctor_last_run_timestamp_seconds").values()
        (duration,) = of_metric(samples, "tessary_doctor_duration_seconds").values()
        started = self.times["demo-json"]
        self.assertTrue(started - 1 <= last_run <= ended + 1, (started, last_run, ended))
        self.assertTrue(0 < duration <= ended - started + 1, duration)
        usage = {(dict(labels)["serial"], dict(labels)["type"]): (v, of_metric(samples, "tessary_key_licences_limit")
                                                                  .get(labels))
                 for labels, v in of_metric(samples, "tessary_key_licences_in_use").items()}
        self.assertEqual(usage, {("3F2A0B11", "VTX"): (3, 25), ("3F2A0B12", "VTX"): (0, 5), ("7D0915A3", "ZDL"): (1, 2),
                                 ("51C4D7E2", "ZQW"): (1, 10)})

    def test_failed_runs_write_their_metrics_with_the_problems(self):
        cases = [("server-down", self.runs["server-down"], "server"),
                 ("client-server-down", self.client_server_down, "client")]
        for state, done, role in cases:
            with self.subTest(state=state):
                samples, _ = metrics_file(os.path.join(self.prom_folder, state + ".prom"))
                self.assertEqual((done.returncode, of_metric(samples, "tessary_doctor_exit_code")), (1, {(): 1}))
                self.assertIn((("area", "server"), ("rule", "server-refused"), ("verdict", "failure")),
                              of_metric(samples, "tessary_doctor_problem"))
                self.assertEqual([dict(labels)["role"] for labels in of_metric(samples, "tessary_info")], [role])
        # The counts are the document's whole ones, as the doctor judged them.
        samples, _ = metrics_file(os.path.join(self.prom_folder, "licences-in-use.prom"))
        self.assertIn((("area", "keys"), ("rule", "all-licences-in-use"), ("verdict", "failure")),
                      of_metric(samples, "tessary_doctor_problem"))
        keys = {(("serial", "3F2A0B11"), ("type", "VTX")): 12, (("serial", "51C4D7E2"), ("type", "ZQW")): 3}
        self.assertEqual((of_metric(samples, "tessary_key_licences_in_use"),
                          of_metric(samples, "tessary_key_licences_limit")), (keys, keys))
        samples, _ = metrics_file(os.path.join(self.prom_folder, "bare.prom"))
        self.assertEqual(set(of_metric(samples, "tessary_doctor_problem")),
                         {(("area", "drivers"), ("rule", rule), ("verdict", "failure"))
                          for rule in ("drivers-missing", "system-driver-key-missing")})

    def test_hostile_serials_come_through_the_labels_as_the_server_wrote_them(self):
        samples, _ = metrics_file(os.path.join(self.prom_folder, "hostile.prom"))
        in_use = of_metric(samples, "tessary_key_licences_in_use")
        limit = of_metric(samples, "tessary_key_licences_limit")
        # The key listed twice is two series, the second by its occurrence; a
        # limit that is no number has none.
        twice = (("occurrence", "2"), ("serial", HOSTILE_SERIAL), ("type", "ZQW"))
        self.assertEqual(in_use, {(("serial", "<b>1</b>"), ("type", "VTX")): 1, (("serial", "&amp;'\""), ("type", "ZDL")): 1,
                                  (("serial", HOSTILE_SERIAL), ("type", "ZQW")): 2, twice: 2})
        self.assertEqual(limit, {(("serial", "<b>1</b>"), ("type", "VTX")): 5, (("serial", HOSTILE_SERIAL), ("type", "ZQW")): 4,
                                 twice: 4})

    def test_fleet_documents_merge_into_one_table(self):
        for name, done in self.fleet_runs.items():
            with self.subTest(machine=name):
                parse_report(done.stdout)
        rows = list(csv.reader(io.StringIO(self.table_csv.stdout.decode())))
        self.assertEqual(rows[0], ["machine", "computer", "role", "exit", "drivers", "services", "environment",
                                   "server", "keys", "to do"])
        by_machine = {row[0]: row[2:] for row in rows[1:]}
        self.assertEqual(by_machine, {
            "bare": ["local", "1", "FAILURE", "n/a", "n/a", "n/a", "n/a",
                     "drivers: install the key drivers for %s Windows" % KIND],
            "client": ["client", "0", "n/a", "n/a", "ok", "ok", "ok", ""],
            "keyserver": ["server", "0", "ok", "ok", "ok", "ok", "ok", ""],
        })
        self.assertEqual(self.table_csv.returncode, 1)  # a machine failed
        table = self.table.stdout.decode().splitlines()
        self.assertEqual(len(table), 4)
        self.assertTrue(table[0].startswith("machine    computer"), table[0])
        self.assertTrue(table[1].startswith("bare       "), table[1])

    def test_fleet_table_reads_a_document_in_each_encoding_powershell_writes(self):
        # Windows PowerShell 5.1's `>` writes UTF-16 LE with its mark; later ones UTF-8.
        with open(os.path.join(self.share, "client.json"), encoding="utf-8") as f:
            text = f.read()
        expected = None
        encodings = [("utf-8", b""), ("utf-8", codecs.BOM_UTF8), ("utf-16-le", codecs.BOM_UTF16_LE),
                     ("utf-16-be", codecs.BOM_UTF16_BE)]
        for encoding, mark in encodings:
            with self.subTest(encoding=encoding, mark=bool(mark)), tempfile.TemporaryDirectory(dir=self.work) as folder:
                with open(os.path.join(folder, "client.json"), "wb") as f:
                    f.write(mark + text.encode(encoding))
                done = subprocess.run([os.path.join(SCRIPTS, "fleet-table"), "--csv", folder], capture_output=True,
                                      timeout=TIMEOUT)
                self.assertEqual(done.stderr, b"")
                table = list(csv.reader(io.StringIO(done.stdout.decode())))
                self.assertNotIn("unreadable", table[1][-1])
                expected = expected or table
                self.assertEqual(table, expected)

    def test_fleet_table_says_what_stands_in_place_of_verdicts(self):
        folder = tempfile.mkdtemp(dir=self.work)
        stopped = os.path.join(folder, "stopped.json")
        missing = windows_path(os.path.join(folder, "Tessary.dll"))
        done = diag("--json", "doctor", "--module", missing, cwd=folder)
        notes = parse_report(done.stdout)["notes"]
        self.assertEqual(len(notes), 1, notes)  # why it stopped
        with open(stopped, "wb") as f:
            f.write(done.stdout)
        documents = {"env.json": '{"tool": "tessary-diag", "command": "env", "notes": [], "exitCode": 0}',
                     "list.json": "[]"}
        for name, text in documents.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        empty = os.path.join(folder, "empty")
        os.mkdir(empty)
        client = os.path.join(self.share, "client.json")
        no_folder = "fleet-table: %s holds no *.json document\n" % empty
        cases = [
            # paths, exit, {machine: (exit cell, to do)}, standard error
            ([empty], 2, None, no_folder + "fleet-table: no document to merge\n"),
            ([client, empty], 1, {"client": ("0", "")}, no_folder),
            ([stopped], 1, {"stopped": ("3", "stopped: " + notes[0])}, ""),
            ([os.path.join(folder, name) for name in documents], 1,
             {"env": ("0", "not a doctor document"), "list": ("", "not a doctor document")}, ""),
        ]
        for paths, status, rows, stderr in cases:
            with self.subTest(paths=[os.path.basename(path) for path in paths]):
                done = subprocess.run([os.path.join(SCRIPTS, "fleet-table"), "--csv"] + paths, capture_output=True,
                                      timeout=TIMEOUT)
                self.assertEqual((done.returncode, done.stderr.decode()), (status, stderr))
                table = list(csv.reader(io.StringIO(done.stdout.decode())))
                self.assertEqual({row[0]: (row[3], row[-1]) for row in table[1:]} if table else None, rows)


if __name__ == "__main__":
    unittest.main()
