#!/usr/bin/env python3
"""The release as host writers and Windows engineers receive it: the installed
tree (cmake --install) and the packages (cpack), checked from the Linux side.
Given a release folder (TESSARY_RELEASE, as scripts/release does), the groups
take the tree and the symbols from its ZIPs instead.

  Headers       tessary.h and vestrial.h as C99, C11 and C++ in MSVC mode
  ForeignHosts  a C host (MinGW) and an MSVC-ABI host (clang in MSVC mode,
                lld-link) built from the installed include/ and lib/, run
                under Wine against a stored document, KHX_HOST and a loopback
                key server; their results and lines checked against the
                prepared state and against tessary-diag's view of it
  ReadmeExample the host writers' example: the file docs/host-writers.md
                shows, built with its line, run
  Symbols       the PDBs: their CodeView records match the binaries, they
                hold the exports' functions, no build path in any binary
  Packages      the two ZIPs and the MSI, signed with a throwaway
                certificate (signed again at the same time, the same
                bytes), and unsigned by default
  ReleaseFolder SHA256SUMS verifies and covers every file; the bill of
                materials is valid CycloneDX 1.6 and names the files and the
                libraries linked into each binary, with the installed
                packages' versions; made twice, the folder is the same

Each group is one CTest test (python3 release_end_to_end.py GROUP). The key
server listens on 127.0.12.1, this suite's own address."""
import datetime
import filecmp
import hashlib
import json
import os
import re
import secrets
import shlex
import shutil
import subprocess
import tempfile
import threading
import unittest
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BUILD = os.environ["TESSARY_BUILD"]
SOURCE = os.environ["TESSARY_SOURCE"]
WINE_RUN = os.environ["TESSARY_WINE_RUN"]
VERSION = os.environ["TESSARY_VERSION"]
CLANG = os.environ["TESSARY_CLANG"]
LLD_LINK = os.environ["TESSARY_LLD_LINK"]
DLLTOOL = os.environ["TESSARY_DLLTOOL"]
MINGW_GCC = os.environ["TESSARY_MINGW_GCC"]
READOBJ = os.environ["TESSARY_READOBJ"]
PDBUTIL = os.environ["TESSARY_PDBUTIL"]
OBJDUMP = os.environ["TESSARY_OBJDUMP"]
OSSLSIGNCODE = os.environ["TESSARY_OSSLSIGNCODE"]
OPENSSL = os.environ["TESSARY_OPENSSL"]
MSIEXTRACT = os.environ["TESSARY_MSIEXTRACT"]
NODE = os.environ["TESSARY_NODE"]
NODE_MODULES = os.environ["TESSARY_NODE_MODULES"]
MINGW_GXX = os.environ["TESSARY_MINGW_GXX"]
RELEASE = os.environ.get("TESSARY_RELEASE")
HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 120

SERVER_ADDRESS = "127.0.12.1"
SHIPPED = ["Tessary.dll", "vestrial.dll", "tessary-diag.exe", "tessary-diagw.exe", "keyserver-sim.exe"]
# The readers' exports as MSVC decorates their declarations.
DECORATED_READERS = ("?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z", "?ProdSrvVer@@YAHPAD@Z")
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "wininet.dll", "user32.dll", "ws2_32.dll"}


def call(args, cwd=None, env=None, check=True):
    done = subprocess.run(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    if check and done.returncode != 0:
        raise AssertionError("%s exited %d:\n%s%s" % (shlex.join(args), done.returncode, done.stdout.decode(),
                                                        done.stderr.decode()))
    return done


def wine(args, cwd=None, extra_env=None, check=True):
    env = dict(os.environ)
    env.pop("KHX_HOST", None)
    env.update(extra_env or {})
    return call([WINE_RUN] + args, cwd=cwd, env=env, check=check)


def install(target, *extra):
    call(["cmake", "--install", BUILD, "--prefix", target] + list(extra))


PACKAGE = "Tessary-%s-win32" % VERSION


def take_release(target, symbols=False):
    """The installed tree (or the symbols) from the release folder's ZIP when
    there is one, else from the build."""
    if RELEASE:
        with zipfile.ZipFile(os.path.join(RELEASE, PACKAGE + ("-symbols.zip" if symbols else ".zip"))) as archive:
            archive.extractall(target)
    else:
        install(target, *(["--component", "Symbols"] if symbols else []))


def imported_dlls(binary):
    text = call([OBJDUMP, "-p", binary]).stdout.decode()
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", text)}


class InstalledTree(unittest.TestCase):
    """A fresh installation for the group, removed after it."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tessary-release-")
        cls.tree = os.path.join(cls.root, "Tessary")
        take_release(cls.tree)
        cls.include = os.path.join(cls.tree, "include")
        cls.lib = os.path.join(cls.tree, "lib")
        cls.bin = os.path.join(cls.tree, "bin")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)


class HeadersTest(InstalledTree):
    """The shipped headers in the languages hosts are written in."""

    def test_compile_cleanly_in_c_and_in_msvc_mode(self):
        strict = ["-Wall", "-Wextra", "-Werror", "-pedantic", "-fsyntax-only"]
        msvc = [CLANG, "--target=i686-pc-windows-msvc"]
        cases = [
            ("C99, MinGW", [MINGW_GCC, "-x", "c", "-std=c99"]),
            ("C11, MinGW", [MINGW_GCC, "-x", "c", "-std=c11"]),
            ("C11, MinGW, prefixed names only", [MINGW_GCC, "-x", "c", "-std=c11", "-DTESSARY_PREFIXED_NAMES_ONLY"]),
            ("C11, MSVC mode", msvc + ["-x", "c", "-std=c11"]),
            ("C++17, MSVC mode", msvc + ["-x", "c++", "-std=c++17"]),
            ("C++17, MSVC mode, prefixed names only", msvc + ["-x", "c++", "-std=c++17", "-DTESSARY_PREFIXED_NAMES_ONLY"]),
        ]
        for name, compiler in cases:
            with self.subTest(name):
                call(compiler + strict + ["-I", self.include, os.path.join(HERE, "HeaderCheck.c")])


# The document the hosts find stored, and the one the key server answers with.
STORED_DOCUMENT = (b'<?xml version="1.0"?>\n<KeysInfo>\n<ServerVersion>7.4.2</ServerVersion>\n'
                   b'<KeyDetails><KeyType>1</KeyType><SerialNumber>5E7700A1</SerialNumber><HardLimit>4</HardLimit>'
                   b'<LicenseInUse>0</LicenseInUse><PartNumber>ZD0100-09</PartNumber></KeyDetails>\n'
                   b'<KeyDetails><KeyType>2</KeyType><SerialNumber>5E7700A2</SerialNumber></KeyDetails>\n'
                   b'</KeysInfo>\n')
STORED_READING = {"version": "7.4.2", "keys": [["5E7700A1", "4", "0", "ZDL", "ZD0100-09"]]}

SERVED_KEYS = [("0", "3F2A0B11", "25", "3", "KV1000-01"), ("0", "3F2A0B12", "5", "0", "KV1000-02"),
               ("1", "7D0915A3", "1", "1", "ZD0100-01"), ("3", "51C4D7E2", "10", "1", "QH2000-03")]
SERVED_DOCUMENT = (b'<?xml version="1.0"?>\n<KeysInfo>\n<ServerVersion>8.5.1</ServerVersion>\n' + b"".join(
    b"<KeyDetails><KeyType>%s</KeyType><SerialNumber>%s</SerialNumber><HardLimit>%s</HardLimit>"
    b"<LicenseInUse>%s</LicenseInUse><PartNumber>%s</PartNumber></KeyDetails>\n" % tuple(v.encode() for v in key)
    for key in SERVED_KEYS) + b"</KeysInfo>\n")
TYPE_CODES = {"0": "VTX", "1": "ZDL", "3": "ZQW"}
SERVED_READING = {"version": "8.5.1", "keys": [[s, h, u, TYPE_CODES[t], p] for t, s, h, u, p in SERVED_KEYS]}


class KeyServer:
    """A key server's web status port on loopback: its base address and keyinfo.xml."""

    def __init__(self, address, port):
        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                body = SERVED_DOCUMENT if self.path == "/keyinfo.xml" else b"<html>key server</html>"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer((address, port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=10)


def unescape(text):
    return re.sub(r"\\(x[0-9a-f]{2}|n|\\|\|)",
                  lambda m: {"n": "\n", "\\": "\\", "|": "|"}.get(m.group(1)) or chr(int(m.group(1)[1:], 16)), text)


def parse_report(output):
    """The foreign host's report: its calls in order, each with the records
    that came during it and its result."""
    calls, records, readings, pending = [], 0, [], []
    reading = None
    for raw in output.decode("latin-1").splitlines():
        kind, _, rest = raw.partition(" ")
        if kind == "line":
            level, tag, version, text = (unescape(part) for part in re.split(r"(?<!\\)\|", rest, maxsplit=3))
            pending.append({"level": int(level), "tag": tag, "version": version, "text": text})
        elif raw == "section":
            pending.append("section")
        elif kind == "result":
            name, _, number = rest.rpartition(" ")
            calls.append({"call": name, "result": int(number), "records": pending})
            pending = []
            if name == "ProdSrvVer":
                reading = {"keys": []}
                readings.append(reading)
        elif kind == "version":
            reading["version"] = rest
        elif kind == "key":
            reading["keys"].append(rest.split("|"))
        elif kind == "counts":
            calls[-1]["counts"] = [int(n) for n in rest.split()]
        elif kind == "records":
            records = int(rest)
    return calls, readings, records


class ForeignHostsTest(InstalledTree):
    """A C host and an MSVC-ABI host, built from the installed tree."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        work = os.path.join(cls.root, "build")
        os.makedirs(work)
        source = os.path.join(HERE, "ForeignHost.c")
        # The C host: C99 with MinGW, the plain exports from the GNU import libraries.
        cls.c_host = os.path.join(cls.bin, "c-host.exe")
        call([MINGW_GCC, "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "-O1", "-I", cls.include, source,
              "-L", cls.lib, "-lTessary", "-lvestrial", "-o", cls.c_host])
        # The MSVC-ABI host: no C runtime but msvcrt.dll, through an import
        # library made like the shipped ones; lld-link with its defaults,
        # /SAFESEH among them.
        msvcrt = os.path.join(work, "msvcrt.lib")
        call([DLLTOOL, "-m", "i386", "-d", os.path.join(HERE, "msvcrt.def"), "-l", msvcrt])
        obj = os.path.join(work, "msvc-host.obj")
        call([CLANG, "--target=i686-pc-windows-msvc", "-x", "c++", "-std=c++17", "-Wall", "-Wextra", "-Werror", "-O1",
              "-I", cls.include, "-c", source, "-o", obj])
        cls.msvc_host = os.path.join(cls.bin, "msvc-host.exe")
        cls.msvc_link = [LLD_LINK, "/nologo", "/subsystem:console", "/entry:HostEntry", "/nodefaultlib", obj,
                         os.path.join(cls.lib, "Tessary.lib"), os.path.join(cls.lib, "vestrial.lib"), msvcrt,
                         "/out:" + cls.msvc_host]
        cls.msvc_link_done = call(cls.msvc_link, check=False)

        cls.server = KeyServer(SERVER_ADDRESS, 6002)
        cls.environment = {"KHX_HOST": SERVER_ADDRESS}
        # tessary-diag's view of the same machine, from the same installation.
        reference = os.path.join(cls.root, "reference")
        os.makedirs(reference)
        done = wine([os.path.join(cls.bin, "tessary-diag.exe"), "--json", "all"], cwd=reference,
                    extra_env=cls.environment, check=False)
        cls.reference = json.loads(done.stdout.decode("utf-8"))["inquiries"]

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        super().tearDownClass()

    def run_host(self, host):
        work = tempfile.mkdtemp(dir=self.root)
        with open(os.path.join(work, "keyinfo.xml"), "wb") as f:
            f.write(STORED_DOCUMENT)
        done = wine([host], cwd=work, extra_env=self.environment, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(work, "keyinfo.xml"), "rb") as f:
            stored = f.read()
        return parse_report(done.stdout), stored

    def reference_inquiry(self, export, **arguments):
        for inquiry in self.reference:
            if inquiry["exports"] == [export] and all(inquiry["arguments"].get(k) == v for k, v in arguments.items()):
                return inquiry
        self.fail("tessary-diag ran no %s %s" % (export, arguments))

    def test_msvc_host_links_with_the_default_safeseh_and_binds_the_decorated_names(self):
        self.assertNotIn("/safeseh:no", [a.lower() for a in self.msvc_link])
        self.assertEqual(self.msvc_link_done.returncode, 0, self.msvc_link_done.stdout + self.msvc_link_done.stderr)
        imports = call([OBJDUMP, "-p", self.msvc_host]).stdout.decode()
        for name in DECORATED_READERS + ("GetNetworkServerDetails", "VestrialSetSink"):
            self.assertRegex(imports, r"\s%s\n" % re.escape(name))
        self.assertEqual(imported_dlls(self.msvc_host), {"tessary.dll", "vestrial.dll", "msvcrt.dll"})

    def test_the_installed_readme_names_the_readers_as_the_msvc_host_binds_them(self):
        with open(os.path.join(self.tree, "README.txt"), encoding="ascii") as f:
            text = f.read()
        for name in DECORATED_READERS:
            with self.subTest(name=name):
                self.assertIn(name, text)

    def test_c_host_binds_the_readers_at_run_time(self):
        imports = call([OBJDUMP, "-p", self.c_host]).stdout.decode()
        self.assertNotIn("ParseFile", imports)
        self.assertIn("GetDriverStatus", imports)

    def test_both_hosts_get_every_export_right(self):
        for name, host in (("C", self.c_host), ("MSVC ABI", self.msvc_host)):
            with self.subTest(host=name):
                (calls, readings, records), stored = self.run_host(host)
                self.assertEqual([c["call"] for c in calls], [
                    "ProdSrvVer", "ParseFile", "GetDriverStatus", "GetParallelDriverStatus", "GetUSBDriverStatus",
                    "GetServiceStatus S", "GetServiceStatus H", "GetEnvironmentVar", "GetNetworkServerDetails",
                    "ProdSrvVer", "ParseFile"])
                by_call = {c["call"]: c for c in calls[2:9]}
                # The readers: the stored document, then the one the server inquiry stored.
                self.assertEqual(readings, [STORED_READING, SERVED_READING])
                self.assertTrue(all(c["result"] == 0 and c["records"] == [] for c in calls if c["call"] in
                                    ("ProdSrvVer", "ParseFile")))
                self.assertEqual(stored, SERVED_DOCUMENT)
                # The server inquiry and the environment, as the prepared state has them.
                server = by_call["GetNetworkServerDetails"]
                self.assertEqual((server["result"], server["counts"]), (0, [2, 1, 1]))
                self.assertEqual(by_call["GetEnvironmentVar"]["result"], 0)
                self.assertEqual(by_call["GetEnvironmentVar"]["records"], [
                    {"level": 2, "tag": "TESSARY : :", "version": "1.3", "text": "KHX HOST : " + SERVER_ADDRESS}])
                # Each inquiry's result and lines as tessary-diag saw them.
                for call_name, export, arguments in (
                        ("GetDriverStatus", "GetDriverStatus", {}),
                        ("GetParallelDriverStatus", "GetParallelDriverStatus", {}),
                        ("GetUSBDriverStatus", "GetUSBDriverStatus", {}),
                        ("GetServiceStatus S", "GetServiceStatus", {"text": "S"}),
                        ("GetServiceStatus H", "GetServiceStatus", {"text": "H"}),
                        ("GetEnvironmentVar", "GetEnvironmentVar", {}),
                        ("GetNetworkServerDetails", "GetNetworkServerDetails", {"host": SERVER_ADDRESS})):
                    with self.subTest(call=call_name):
                        reference = self.reference_inquiry(export, **arguments)
                        lines = [r for r in by_call[call_name]["records"] if r != "section"]
                        self.assertEqual(by_call[call_name]["result"], reference["result"])
                        self.assertEqual(lines, [{k: line[k] for k in ("level", "tag", "version", "text")}
                                                 for line in reference["lines"]])
                # The driver inquiries each begin a report section; every record reached the sink.
                for export in ("GetDriverStatus", "GetParallelDriverStatus", "GetUSBDriverStatus"):
                    self.assertEqual(by_call[export]["records"][0], "section")
                self.assertEqual(records, sum(len(c["records"]) for c in calls))


def readme():
    """The host writers' page, where the example and its build line are shown."""
    with open(os.path.join(SOURCE, "docs", "host-writers.md"), encoding="utf-8") as f:
        return f.read()


class ReadmeExampleTest(InstalledTree):
    """The host example of docs/host-writers.md, as a host writer copies and builds it."""

    EXAMPLE = os.path.join(SOURCE, "examples", "host-example.cpp")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        lines = [line for block in re.findall(r"```sh\n(.*?)```", readme(), re.S) for line in block.splitlines()
                 if "host-example.cpp" in line]
        cls.build_lines = lines
        if len(lines) == 1:
            shutil.copy(cls.EXAMPLE, cls.tree)
            cls.built = call(["sh", "-c", lines[0]], cwd=cls.tree, check=False)

    def built_example(self):
        self.assertEqual(len(self.build_lines), 1, "one build line for the example in docs/host-writers.md")
        self.assertEqual(self.built.returncode, 0, self.built.stdout + self.built.stderr)
        return os.path.join(self.bin, "host-example.exe")

    def test_readme_shows_the_example_file(self):
        blocks = re.findall(r"```cpp\n(.*?)```", readme(), re.S)
        with open(self.EXAMPLE, encoding="utf-8") as f:
            self.assertIn(f.read(), blocks)

    def test_built_with_the_readme_line_it_runs_on_the_shipped_files(self):
        example = self.built_example()
        self.assertLessEqual(imported_dlls(example), SYSTEM_DLLS | {"vestrial.dll"})
        cases = [({"KHX_HOST": "example-host"}, b"TESSARY : : KHX HOST : example-host\nKHX_HOST is set\n"),
                 ({}, b"KHX_HOST is not set\n")]
        for environment, output in cases:
            with self.subTest(environment=environment):
                done = wine([example], cwd=self.bin, extra_env=environment, check=False)
                self.assertEqual((done.returncode, done.stdout.replace(b"\r\n", b"\n")), (0, output), done.stderr)

    def test_says_so_when_the_module_does_not_load(self):
        example = self.built_example()
        alone = os.path.join(self.root, "alone")
        os.makedirs(alone)
        for binary in (example, os.path.join(self.bin, "vestrial.dll")):
            shutil.copy(binary, alone)
        done = wine([os.path.join(alone, "host-example.exe")], cwd=alone, check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"Tessary.dll cannot be loaded (error 126)", done.stderr)


def debug_record(binary):
    """The CodeView record of a binary: (GUID as text, age, PDB name)."""
    text = call([READOBJ, "--coff-debug-directory", binary]).stdout.decode()
    raw = bytes.fromhex(re.search(r"PDBGUID: \(([0-9A-F ]+)\)", text).group(1).replace(" ", ""))
    guid = "%08X-%04X-%04X-%s-%s" % (int.from_bytes(raw[0:4], "little"), int.from_bytes(raw[4:6], "little"),
                                     int.from_bytes(raw[6:8], "little"), raw[8:10].hex().upper(), raw[10:].hex().upper())
    return guid, int(re.search(r"PDBAge: (\d+)", text).group(1)), re.search(r"PDBFileName: (.*)", text).group(1)


def pdb_record(pdb):
    text = call([PDBUTIL, "dump", "-summary", pdb]).stdout.decode()
    return re.search(r"GUID: \{([0-9A-F-]+)\}", text).group(1), int(re.search(r"Age: (\d+)", text).group(1))


class SymbolsTest(InstalledTree):
    """The PDBs of the symbols component against the installed binaries."""

    FUNCTIONS = {
        "Tessary": ["GetDriverStatus", "GetParallelDriverStatus", "GetUSBDriverStatus", "GetServiceStatus",
                    "GetEnvironmentVar", "GetNetworkServerDetails", "ParseFile", "ProdSrvVer"],
        "vestrial": ["VestrialSetSink", "VestrialBeginSection", "VestrialReport"],
        "tessary-diag": ["wmain", "diag::ParseCommandLine"],
        "tessary-diagw": ["wWinMain", "diag::ShowDiagnosticsWindow"],
        "keyserver-sim": ["wmain", "sim::ParseSimOptions"],
    }

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.symbols = os.path.join(cls.root, "symbols")
        take_release(cls.symbols, symbols=True)

    def test_the_symbols_are_the_four_pdbs(self):
        self.assertEqual(sorted(os.listdir(self.symbols)), sorted(b.rsplit(".", 1)[0] + ".pdb" for b in SHIPPED))

    def test_each_pdb_matches_its_binary_and_holds_its_functions(self):
        for binary in SHIPPED:
            stem = binary.rsplit(".", 1)[0]
            with self.subTest(binary=binary):
                pdb = os.path.join(self.symbols, stem + ".pdb")
                guid, age, name = debug_record(os.path.join(self.bin, binary))
                self.assertEqual(name, stem + ".pdb", "the binary names its PDB by file name only")
                self.assertEqual(pdb_record(pdb), (guid, age))
                procedures = set(re.findall(r"S_[GL]PROC32 \[size = \d+\] `([^`]+)`",
                                            call([PDBUTIL, "dump", "-symbols", pdb]).stdout.decode()))
                for function in self.FUNCTIONS[stem]:
                    self.assertIn(function, procedures)

    def test_no_binary_holds_a_path_of_the_build_machine(self):
        paths = {os.path.abspath(SOURCE).encode(), os.path.abspath(BUILD).encode()}
        for binary in SHIPPED:
            with open(os.path.join(self.bin, binary), "rb") as f:
                content = f.read()
            for path in paths:
                self.assertNotIn(path, content, binary)
                self.assertNotIn(path.replace(b"/", b"\\"), content, binary)


class PeHeadersTest(InstalledTree):
    """The shipped binaries' PE headers as the loader reads them."""

    def test_the_programs_are_large_address_aware_and_the_libraries_as_linked(self):
        # A 32-bit program gets 4 GiB of address space on 64-bit Windows only
        # with the flag; a library takes what its program has.
        for binary, aware in (("tessary-diag.exe", True), ("tessary-diagw.exe", True), ("keyserver-sim.exe", True),
                              ("Tessary.dll", False), ("vestrial.dll", False)):
            with self.subTest(binary=binary):
                text = call([READOBJ, "--file-headers", os.path.join(self.bin, binary)]).stdout.decode()
                self.assertEqual("IMAGE_FILE_LARGE_ADDRESS_AWARE" in text, aware)

    def test_the_window_is_a_gui_program_and_the_others_console_programs(self):
        # Started from the Start menu, a console program would open a console window beside it.
        for binary, subsystem in (("tessary-diagw.exe", "IMAGE_SUBSYSTEM_WINDOWS_GUI"),
                                  ("tessary-diag.exe", "IMAGE_SUBSYSTEM_WINDOWS_CUI"),
                                  ("keyserver-sim.exe", "IMAGE_SUBSYSTEM_WINDOWS_CUI")):
            with self.subTest(binary=binary):
                text = call([READOBJ, "--file-headers", os.path.join(self.bin, binary)]).stdout.decode()
                self.assertRegex(text, r"Subsystem: %s \(" % subsystem)


def msi_files(msi):
    """The files an MSI installs, relative to the installation folder."""
    listed = call([MSIEXTRACT, "-l", msi]).stdout.decode().splitlines()
    folder = "Program Files/Tessary/"
    return [path[len(folder):] if path.startswith(folder) else path for path in listed]


def throwaway_certificate(root):
    """A code-signing certificate made for the run, and the environment that
    has the packaging sign with it."""
    folder = tempfile.mkdtemp(prefix="certificate-", dir=root)
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    password, pkcs12 = os.path.join(folder, "password"), os.path.join(folder, "signing.pfx")
    with open(password, "w") as f:
        f.write(secrets.token_hex(16))
    call([OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
          "-subj", "/CN=Tessary test signing", "-addext", "extendedKeyUsage=codeSigning"])
    call([OPENSSL, "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pkcs12, "-passout", "file:" + password])
    return cert, {"TESSARY_SIGN_PKCS12": pkcs12, "TESSARY_SIGN_PASSWORD_FILE": password}


class PackagesTest(unittest.TestCase):
    """cpack's two ZIPs and the MSI, signed when a certificate is given; unsigned by default."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tessary-packages-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def verify(self, binary, cert):
        return call([OSSLSIGNCODE, "verify", "-CAfile", cert, "-in", binary], check=False)

    def certificate_table_size(self, binary):
        text = call([READOBJ, "--file-headers", binary]).stdout.decode()
        return int(re.search(r"CertificateTableSize: (0x[0-9A-F]+)", text).group(1), 16)

    def test_signed_package_and_its_symbols(self):
        cert, signing = throwaway_certificate(self.root)
        packages = os.path.join(self.root, "packages")
        call(["cpack", "-B", packages], cwd=BUILD, env=dict(os.environ, **signing))
        name = "Tessary-%s-win32" % VERSION
        with zipfile.ZipFile(os.path.join(packages, name + "-symbols.zip")) as symbols:
            self.assertEqual(sorted(symbols.namelist()), sorted(b.rsplit(".", 1)[0] + ".pdb" for b in SHIPPED))
        unpacked = os.path.join(self.root, "unpacked")
        with zipfile.ZipFile(os.path.join(packages, name + ".zip")) as package:
            package.extractall(unpacked)
        for binary in SHIPPED:
            with self.subTest(binary=binary):
                signed = os.path.join(unpacked, "bin", binary)
                done = self.verify(signed, cert)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertIn(b"Signature verification: ok", done.stdout)
                self.assertGreater(self.certificate_table_size(signed), 0)
                # The signature leaves the binary's CodeView record, so its PDB still matches.
                self.assertEqual(debug_record(signed), debug_record(os.path.join(BUILD, "bin", binary)))
        done = wine([os.path.join(unpacked, "bin", "tessary-diag.exe"), "--version"])
        self.assertEqual(done.stdout.decode().strip(), "tessary-diag " + VERSION)
        # The MSI beside them: signed too, and holding the package's files.
        msi = os.path.join(packages, name + ".msi")
        done = self.verify(msi, cert)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn(b"Signature verification: ok", done.stdout)
        with zipfile.ZipFile(os.path.join(packages, name + ".zip")) as package:
            zipped = sorted(n for n in package.namelist() if not n.endswith("/"))
        self.assertEqual(sorted(msi_files(msi)), zipped)

    def test_signed_again_at_the_release_time_the_binaries_are_the_same(self):
        cert, signing = throwaway_certificate(self.root)
        signing["SOURCE_DATE_EPOCH"] = "1700000000"
        signed = []
        for run in ("first", "second"):
            packages = os.path.join(self.root, run)
            call(["cpack", "-B", packages], cwd=BUILD, env=dict(os.environ, **signing))
            with zipfile.ZipFile(os.path.join(packages, "Tessary-%s-win32.zip" % VERSION)) as package:
                signed.append({binary: package.read("bin/" + binary) for binary in SHIPPED})
        for binary in SHIPPED:
            with self.subTest(binary=binary):
                self.assertEqual(signed[0][binary], signed[1][binary])

    def test_unsigned_by_default_and_as_the_suites_ran_them(self):
        tree = os.path.join(self.root, "unsigned")
        environment = {k: v for k, v in os.environ.items() if not k.startswith("TESSARY_SIGN_")}
        call(["cmake", "--install", BUILD, "--prefix", tree], env=environment)
        for binary in SHIPPED:
            with self.subTest(binary=binary):
                installed = os.path.join(tree, "bin", binary)
                self.assertEqual(self.certificate_table_size(installed), 0)
                self.assertTrue(filecmp.cmp(installed, os.path.join(BUILD, "bin", binary), shallow=False),
                                "the installed file is the one the suites ran")


def assemble(out, **environment):
    call([os.path.join(SOURCE, "packaging", "assemble"), BUILD, out], env=dict(os.environ, **environment))


class ReleaseFolderTest(unittest.TestCase):
    """The release folder: its checksums and its bill of materials."""

    # The libraries each shipped binary holds, by the bill's names, and a
    # file of each whose Debian package gives the version.
    RUNTIME = {"libstdc++", "libgcc", "winpthreads", "mingw-w64-crt"}
    HOLDS = {"Tessary.dll": RUNTIME, "vestrial.dll": RUNTIME, "tessary-diag.exe": RUNTIME | {"CLI11", "nlohmann-json", "zlib"},
             "tessary-diagw.exe": RUNTIME | {"CLI11", "nlohmann-json", "zlib"}, "keyserver-sim.exe": RUNTIME | {"CLI11"}}
    SOURCES = {"libstdc++": "libstdc++.a", "libgcc": "libgcc.a", "winpthreads": "libwinpthread.a",
               "mingw-w64-crt": "crt2.o", "CLI11": "/usr/include/CLI/CLI.hpp",
               "nlohmann-json": "/usr/include/nlohmann/json.hpp", "zlib": "libz.a"}

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tessary-release-folder-")
        if RELEASE:
            cls.release = RELEASE
        else:
            cls.release = os.path.join(cls.root, "release")
            assemble(cls.release, SOURCE_DATE_EPOCH="1700000000")
        with open(os.path.join(cls.release, "Tessary-%s.cdx.json" % VERSION), encoding="utf-8") as f:
            cls.bill = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_checksums_cover_every_file_and_verify(self):
        done = call(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=self.release, check=False)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(os.path.join(self.release, "SHA256SUMS"), encoding="utf-8") as f:
            listed = sorted(line.split("  ", 1)[1].rstrip("\n") for line in f)
        present = sorted(os.path.relpath(os.path.join(folder, name), self.release)
                         for folder, _, names in os.walk(self.release) for name in names if name != "SHA256SUMS")
        self.assertEqual(listed, present)

    def test_bill_of_materials_is_valid_cyclonedx_1_6(self):
        bill = os.path.join(self.release, "Tessary-%s.cdx.json" % VERSION)
        done = call([NODE, os.path.join(HERE, "validate-cyclonedx.js"), bill], env=dict(os.environ, NODE_PATH=NODE_MODULES),
                    check=False)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.bill["specVersion"], "1.6")

    def test_bill_names_the_release_its_files_with_their_hashes(self):
        self.assertEqual({k: self.bill["metadata"]["component"][k] for k in ("type", "name", "version")},
                         {"type": "application", "name": "Tessary", "version": VERSION})
        expected = {}
        for archive in (PACKAGE + ".zip", PACKAGE + "-symbols.zip"):
            with zipfile.ZipFile(os.path.join(self.release, archive)) as z:
                expected.update({i.filename: hashlib.sha256(z.read(i)).hexdigest() for i in z.infolist()
                                 if not i.is_dir()})
        files = {c["name"]: [h["content"] for h in c["hashes"] if h["alg"] == "SHA-256"]
                 for c in self.bill["components"] if c["type"] == "file"}
        self.assertEqual(files, {name: [digest] for name, digest in expected.items()})

    def test_bill_names_what_each_binary_links_in_with_the_installed_version(self):
        libraries = {c["bom-ref"]: c for c in self.bill["components"] if c["type"] == "library"}
        holds = {d["ref"]: {libraries[r]["name"] for r in d["dependsOn"]} for d in self.bill["dependencies"]
                 if d["ref"].startswith("file:bin/")}
        self.assertEqual(holds, {"file:bin/" + binary: names for binary, names in self.HOLDS.items()})
        for library in libraries.values():
            with self.subTest(library=library["name"]):
                source = self.SOURCES[library["name"]]
                if not source.startswith("/"):
                    source = call([MINGW_GXX, "-print-file-name=" + source]).stdout.decode().strip()
                package = call(["dpkg-query", "-S", os.path.realpath(source)]).stdout.decode().split(":")[0]
                version = call(["dpkg-query", "-W", "-f=${Version}", package]).stdout.decode()
                self.assertEqual(library["version"], version)
                self.assertIn("pkg:deb/debian/", library["purl"])
                self.assertTrue(library["licenses"][0]["expression"])

    def test_the_notices_and_the_bill_name_the_same_components_and_the_licence_ships(self):
        with zipfile.ZipFile(os.path.join(self.release, PACKAGE + ".zip")) as z:
            notices = z.read("THIRD-PARTY-NOTICES.txt").decode("utf-8")
            licence = z.read("LICENSE.txt").decode("utf-8")
        named = set(re.findall(r"^Component: (\S+)$", notices, re.M))
        linked = {c["name"] for c in self.bill["components"] if c["type"] == "library"}
        self.assertEqual(named, linked)
        # Each component's licence, as the bill gives it, is the notices' too.
        for component in self.bill["components"]:
            if component["type"] == "library":
                with self.subTest(component=component["name"]):
                    self.assertRegex(notices, r"Component: %s\n  .*\n  Licence: %s " % (
                        re.escape(component["name"]), re.escape(component["licenses"][0]["expression"])))
        self.assertEqual(self.bill["metadata"]["component"]["licenses"], [{"license": {"id": "MIT"}}])
        self.assertTrue(licence.startswith("MIT License\n"), licence[:40])

    def test_made_again_elsewhere_later_it_is_the_same(self):
        again = os.path.join(self.root, "again")
        made = datetime.datetime.strptime(self.bill["metadata"]["timestamp"], "%Y-%m-%dT%H:%M:%SZ")
        seconds = str(int(made.replace(tzinfo=datetime.timezone.utc).timestamp()))
        assemble(again, SOURCE_DATE_EPOCH=seconds, TZ="Pacific/Kiritimati", HOME=self.root, USER="someone-else",
                 LOGNAME="someone-else")
        self.assertEqual(sorted(os.listdir(again)), sorted(os.listdir(self.release)))
        for name in os.listdir(again):
            with self.subTest(file=name):
                self.assertTrue(filecmp.cmp(os.path.join(again, name), os.path.join(self.release, name), shallow=False))


if __name__ == "__main__":
    unittest.main()
