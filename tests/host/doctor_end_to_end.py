#!/usr/bin/env python3
"""tessary-diag doctor end to end: the demo installation and states made from
it, a bare machine, the HTML report rendered by headless Chromium (the demo's
and a hostile key server's), and a fleet of machines, each a Wine prefix of
its own, whose JSON documents scripts/fleet-table merges into one table.

One CTest test (python3 doctor_end_to_end.py DoctorTest); it installs the
demo in the tests' prefix and holds the driver and service locks."""
import csv
import html.parser
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from host_end_to_end import (BIN, DIAG, MISLEADING_IDENTIFIER, PREFIX, SCRIPTS, TIMEOUT, VERSION, Simulator, diag,
                             diag_json_as, in_terminal, on_arch, parse_report, run, windows_path)

# This suite's loopback addresses.
ADDRESS_DEMO = "127.0.7.30"
ADDRESS_NOBODY = "127.0.7.31"
ADDRESS_KEYLESS = "127.0.7.32"
ADDRESS_FULL = "127.0.7.33"
ADDRESS_HOSTILE = "127.0.7.34"

SERVICE = "QuorvaneKeysServer"
OK, WARN, FAIL, NA = "[\u2713]", "[!]", "[\u2717]", "[-]"
# The kind of Windows of the suites' prefix, and its driver files as the doctor names them.
KIND = on_arch("32-bit", "64-bit")
USB_FILE, PARALLEL_FILE = on_arch(("QRVANUSB.SYS", "QUORVANE.SYS"), ("QVDUSB64.SYS", "QUORVANE64.SYS"))

KEYLESS_DOCUMENT = "<?xml version=\"1.0\"?>\n<KeysInfo>\n<ServerVersion>8.5.1</ServerVersion>\n</KeysInfo>\n"
# Markup in every text a key server gives: the version, serial and part
# numbers, a hard limit; and an entity, which must show as written.
HOSTILE_DOCUMENT = (
    "<?xml version=\"1.0\"?>\n<KeysInfo>\n<ServerVersion><script></ServerVersion>\n"
    "<KeyDetails><KeyType>0</KeyType><SerialNumber><b>1</b></SerialNumber><HardLimit>5</HardLimit>"
    "<LicenseInUse>1</LicenseInUse><PartNumber><u>x</u></PartNumber></KeyDetails>\n"
    "<KeyDetails><KeyType>1</KeyType><SerialNumber>&amp;'\"</SerialNumber><HardLimit><i>5</i></HardLimit>"
    "<LicenseInUse>1</LicenseInUse><PartNumber>\"><img</PartNumber></KeyDetails>\n</KeysInfo>\n")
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


# The elements and attributes of the report's own making.
REPORT_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p", "section", "table",
                   "thead", "tbody", "tr", "th", "td", "ul", "li", "pre"}
REPORT_ATTRIBUTES = {"lang", "charset", "class", "id"}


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
        cls.install = subprocess.run(
            [os.path.join(SCRIPTS, "demo-install"), "--prefix", PREFIX, "--bin", BIN, "--address", ADDRESS_DEMO,
             "--no-environment"], env=dict(os.environ, WINEPREFIX=PREFIX), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=180)
        cls.booted = [process.wait(timeout=240) for process in booting]
        cls.runs = {}
        cls.share = os.path.join(cls.work, "share")
        os.mkdir(cls.share)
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
        done = diag(*((["--json"] if json else []) + ["doctor"] + list(args)), cwd=folder, env=env)
        cls.runs[name] = done
        return done

    @classmethod
    def diagnose(cls):
        demo = {"khx_host": ADDRESS_DEMO}
        cls.doctor("demo", **demo)
        cls.doctor("demo-json", json=True, **demo)
        cls.doctor("demo-verbose", "-v", **demo)
        cls.doctor("demo-html", "--html", os.path.join(cls.work, "demo.html"), **demo)
        cls.runs["all-html"] = diag("all", "--html", os.path.join(cls.work, "all.html"), cwd=cls.work,
                                    env={"KHX_HOST": ADDRESS_DEMO})
        cls.doctor("khx-host-unset")
        misled = os.path.join(cls.work, "misled")
        os.makedirs(misled)
        cls.runs["misled"] = diag_json_as(MISLEADING_IDENTIFIER, "doctor", cwd=misled)[0]
        cls.doctor("khx-host-unset-client", "--role", "client", json=True)
        cls.doctor("server-down", json=True, khx_host=ADDRESS_NOBODY)
        keyless = os.path.join(cls.work, "keyless.xml")
        hostile = os.path.join(cls.work, "hostile.xml")
        for path, text in ((keyless, KEYLESS_DOCUMENT), (hostile, HOSTILE_DOCUMENT)):
            with open(path, "w") as f:
                f.write(text)
        with Simulator(ADDRESS_KEYLESS, "--document", windows_path(keyless)):
            cls.doctor("without-keys", "--server", ADDRESS_KEYLESS, json=True, **demo)
        with Simulator(ADDRESS_FULL, "--key", "VTX:3F2A0B11:5:5:KV1000-01", "--key", "ZQW:51C4D7E2:3:3:QH2000-03"):
            cls.doctor("licences-in-use", "--server", ADDRESS_FULL, json=True, **demo)
            cls.doctor("licences-in-use-text", "--server", ADDRESS_FULL, **demo)
        with Simulator(ADDRESS_HOSTILE, "--document", windows_path(hostile)):
            cls.doctor("hostile", "--server", ADDRESS_HOSTILE, "--html", os.path.join(cls.work, "hostile.html"),
                       khx_host=HOSTILE_KHX_HOST)
        cls.fleet(demo)
        run(["sc", "stop", SERVICE])
        cls.stopped = wait_for_service("STOPPED")
        cls.doctor("service-stopped", json=True, **demo)
        cls.doctor("service-stopped-text", **demo)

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
        cls.bare_text = in_prefix(cls.bare, [DIAG, "doctor"], cwd=cls.work)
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
        self.assertEqual(lines[-1], "5 ok, 0 warning, 0 failure, 0 not applicable: no area failed")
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
        self.assertTrue(header(done, "Network key server").startswith(NA))
        done, report = self.runs["khx-host-unset-client"], self.report("khx-host-unset-client")
        self.assertEqual((done.returncode, report["exitCode"]), (1, 1))
        self.assertEqual(report["role"]["inferred"], False)
        environment = verdict(report, "environment")
        self.assertEqual((environment["verdict"], environment["rule"]), ("failure", "khx-host-unset"))
        self.assertEqual(environment["fix"],
                         "setx KHX_HOST SERVER /M (from an administrator's console), then sign in again")
        self.assertEqual(verdict(report, "server")["rule"], "server-not-named")
        self.assertEqual(verdict(report, "drivers")["verdict"], "not-applicable")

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

    def test_all_licences_in_use(self):
        report = self.report("licences-in-use")
        self.assertEqual(report["exitCode"], 1)
        keys = verdict(report, "keys")
        self.assertEqual((keys["verdict"], keys["rule"]), ("failure", "all-licences-in-use"))
        self.assertEqual(keys["reason"], "every licence is in use: 3F2A0B11 (VTX, 5 of 5), 51C4D7E2 (ZQW, 3 of 3)")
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
                         [["<b>1</b>", "VTX", "5", "1", "<u>x</u>"], ["&amp;'\"", "ZDL", "<i>5</i>", "1", "\"><img"]])
        text = "".join(dom.texts)
        self.assertIn("Server Version for Vantorix is <script>", text)
        self.assertIn("KHX HOST : " + HOSTILE_KHX_HOST, text)
        self.assertIn("the licence counts of &amp;'\" (ZDL) are not numbers", text)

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


if __name__ == "__main__":
    unittest.main()
