#!/usr/bin/env python3
"""Deployment and consumption: the MSI (packaging/msi/make-msi) and the host
writers' CMake package and pkg-config file, from the Linux side.

  MsiTables     the package's tables (msiinfo) and files (msiextract), the
                release's Windows Installer version, the same bytes on a
                rebuild at SOURCE_DATE_EPOCH, signed or not
  MsiLifecycle  under Wine, in a fresh prefix of its own under the build
                tree: a silent installation, the installed tessary-diag,
                the Apps entry, an upgrade in place by a later build, an
                earlier build refused, Add to PATH, and removals that leave
                nothing of Tessary behind
  Consumers     host writers' projects built from an installed tree that
                was moved after installation: MinGW GCC (GNU ld) through
                CMAKE_PREFIX_PATH, clang in MSVC mode (lld-link) through
                Tessary_DIR, and pkg-config; each runs ForeignHost.c under
                Wine. A 64-bit project is refused.

Each group is one CTest test (python3 msi_end_to_end.py GROUP). The hosts'
KHX_HOST is 127.0.14.1, where nothing listens."""
import getpass
import os
import re
import shutil
import subprocess
import unittest

from release_end_to_end import (BUILD, DLLTOOL, HERE, MINGW_GCC, SOURCE, STORED_DOCUMENT, STORED_READING, TIMEOUT,
                                VERSION, InstalledTree, call, imported_dlls, msi_files, parse_report,
                                throwaway_certificate, wine)

MSIINFO = os.environ["TESSARY_MSIINFO"]
PKG_CONFIG = os.environ["TESSARY_PKG_CONFIG"]
MAKE_MSI = os.path.join(SOURCE, "packaging", "msi", "make-msi")
UPGRADE_CODE = "{6F0C1B6E-5D8A-4C39-9A57-2C1F4E0B7A31}"
DOWNGRADE_MESSAGE = "A newer release of Tessary is already installed. Remove it first to install this one."
NOWHERE = "127.0.14.1"


def on_wine(wine_value, windows_value):
    """What Wine gives and what Windows gives, where they differ; these
    tests run Windows programs through Wine."""
    return wine_value if os.name != "nt" else windows_value


def make_msi(tree, out, **environment):
    env = {k: v for k, v in os.environ.items() if k not in ("SOURCE_DATE_EPOCH", "TESSARY_SIGN_PKCS12")}
    env.update(environment)
    done = call([MAKE_MSI, tree, out], env=env, check=False)
    return done, os.path.join(out, "Tessary-%s-win32.msi" % release_in(tree))


def made_msi(tree, out, **environment):
    done, msi = make_msi(tree, out, **environment)
    if done.returncode != 0:
        raise AssertionError("make-msi exited %d:\n%s" % (done.returncode, done.stderr.decode()))
    return msi


def release_in(tree):
    with open(os.path.join(tree, "include", "tessary.h"), encoding="utf-8") as f:
        text = f.read()
    return ".".join(re.search(r"^#define TESSARY_VERSION_%s (\d+)$" % p, text, re.M).group(1)
                    for p in ("MAJOR", "MINOR", "PATCH", "BUILD"))


def tree_of_release(tree, copy, release):
    """A copy of an installed tree that says it is another release."""
    shutil.copytree(tree, copy)
    header = os.path.join(copy, "include", "tessary.h")
    with open(header, encoding="utf-8") as f:
        text = f.read()
    for part, number in zip(("MAJOR", "MINOR", "PATCH", "BUILD"), release.split(".")):
        text = re.sub(r"^#define TESSARY_VERSION_%s \d+$" % part, "#define TESSARY_VERSION_%s %s" % (part, number),
                      text, flags=re.M)
    with open(header, "w", encoding="utf-8") as f:
        f.write(text)
    return copy


def table(msi, name):
    """An MSI table as a list of rows, each a dict by column."""
    lines = call([MSIINFO, "export", msi, name]).stdout.decode().splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:]]


def tree_files(tree):
    return sorted(os.path.relpath(os.path.join(folder, name), tree).replace(os.sep, "/")
                  for folder, _, names in os.walk(tree) for name in names)


class MsiTablesTest(InstalledTree):
    """The package as Windows Installer reads it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.msi = made_msi(cls.tree, os.path.join(cls.root, "msi"))

    def test_properties_name_the_release_and_the_upgrade_code(self):
        properties = {row["Property"]: row["Value"] for row in table(self.msi, "Property")}
        major, minor, patch, build = (int(n) for n in VERSION.split("."))
        self.assertEqual(properties["ProductVersion"], "%d.%d.%d" % (major, minor, patch * 1000 + build))
        self.assertEqual(properties["ProductName"], "Tessary " + VERSION)
        self.assertEqual(properties["UpgradeCode"], UPGRADE_CODE)
        self.assertEqual(properties["Manufacturer"], "Tessary")
        self.assertEqual(properties["ALLUSERS"], "1", "installed per machine")
        # The help link: the installed README, unless the release names one.
        self.assertNotIn("ARPHELPLINK", properties)
        actions = {row["Action"]: (row["Type"], row["Source"], row["Target"]) for row in table(self.msi, "CustomAction")}
        self.assertEqual(actions["SetHelpLink"], ("51", "ARPHELPLINK", "[INSTALLDIR]README.txt"))
        named = made_msi(self.tree, os.path.join(self.root, "msi-help"), TESSARY_HELP_URL="https://help.example/tessary")
        self.assertEqual({row["Property"]: row["Value"] for row in table(named, "Property")}["ARPHELPLINK"],
                         "https://help.example/tessary")
        self.assertNotIn("SetHelpLink", {row["Action"] for row in table(named, "CustomAction")})
        # The launch condition that refuses an earlier release, with its message.
        self.assertIn({"Condition": "NOT WIX_DOWNGRADE_DETECTED", "Description": DOWNGRADE_MESSAGE},
                      table(self.msi, "LaunchCondition"))

    def test_ships_the_installed_tree_each_file_in_its_feature(self):
        self.assertEqual(sorted(msi_files(self.msi)), tree_files(self.tree))
        features = {row["Feature"]: int(row["Level"]) for row in table(self.msi, "Feature")}
        self.assertEqual(features, {"Programs": 1, "Development": 1, "AddToPath": 1000})
        files = {row["FileName"]: row["Component_"] for row in table(self.msi, "File")}
        feature_of = {}
        for row in table(self.msi, "FeatureComponents"):
            feature_of.setdefault(row["Component_"], set()).add(row["Feature_"])
        for name, feature in (("tessary-diag.exe", "Programs"), ("tessary-diagw.exe", "Programs"), ("Tessary.dll", "Programs"),
                              ("README.txt", "Programs"), ("tessary.h", "Development"),
                              ("libTessary.dll.a", "Development"), ("Tessary.lib", "Development"),
                              ("TessaryConfig.cmake", "Development"), ("tessary.pc", "Development")):
            with self.subTest(file=name):
                self.assertEqual(feature_of[files[name]], {feature})
        # Add to PATH: the machine's PATH (*), set on installation (=), taken off on removal (-), first.
        environment = table(self.msi, "Environment")
        self.assertEqual([(row["Name"], row["Value"]) for row in environment], [("=-*PATH", "[INSTALLDIR]bin;[~]")])
        self.assertEqual(feature_of[environment[0]["Component_"]], {"AddToPath"})
        actions = {row["Action"] for row in table(self.msi, "InstallExecuteSequence")}
        self.assertLessEqual({"WriteEnvironmentStrings", "RemoveEnvironmentStrings"}, actions)
        # The window in the Start menu, with the Programs feature.
        shortcuts = table(self.msi, "Shortcut")
        self.assertEqual([(row["Name"].split("|")[-1], row["Directory_"]) for row in shortcuts],
                         [("Tessary Diagnostics", "ProgramMenuFolder")])
        self.assertEqual(feature_of[shortcuts[0]["Component_"]], {"Programs"})
        self.assertEqual(shortcuts[0]["Component_"], files["tessary-diagw.exe"])

    def test_later_builds_order_after_earlier_ones_and_what_does_not_fit_is_refused(self):
        cases = [("1.3.0.2", "1.3.2"), ("1.3.2.5", "1.3.2005"), ("2.0.65.535", "2.0.65535"),
                 ("1.3.0.1000", None), ("1.3.66.0", None), ("256.0.0.1", None)]
        for release, installer_version in cases:
            with self.subTest(release=release):
                tree = tree_of_release(self.tree, os.path.join(self.root, "tree-" + release), release)
                done, msi = make_msi(tree, os.path.join(self.root, "msi-" + release))
                if installer_version is None:
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn(b"does not fit a Windows Installer version", done.stderr)
                    self.assertFalse(os.path.exists(msi))
                else:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    properties = {row["Property"]: row["Value"] for row in table(msi, "Property")}
                    self.assertEqual(properties["ProductVersion"], installer_version)

    def test_a_rebuild_at_source_date_epoch_is_the_same_package(self):
        cert, signing = throwaway_certificate(self.root)
        # The second tree's files are dated otherwise, as a second build's are.
        other = os.path.join(self.root, "other-tree")
        shutil.copytree(self.tree, other)
        for path in tree_files(other):
            os.utime(os.path.join(other, path), (1000000000, 1000000000))
        for name, environment in (("unsigned", {}), ("signed", signing)):
            with self.subTest(name):
                environment = dict(environment, SOURCE_DATE_EPOCH="1700000000")
                first = made_msi(self.tree, os.path.join(self.root, name + "-1"), **environment)
                second = made_msi(other, os.path.join(self.root, name + "-2"), **environment)
                with open(first, "rb") as a, open(second, "rb") as b:
                    self.assertTrue(a.read() == b.read(), "the two packages differ")
        signed = call(["osslsigncode", "verify", "-CAfile", cert, "-in", first], check=False)
        self.assertIn(b"Signature verification: ok", signed.stdout)


def squished(code):
    """A GUID as Windows Installer's registry keys name it."""
    hex_digits = code.strip("{}").replace("-", "")
    swapped = "".join(hex_digits[i + 1] + hex_digits[i] for i in range(16, 32, 2))
    return hex_digits[7::-1] + hex_digits[11:7:-1] + hex_digits[15:11:-1] + swapped


# The window's entry in the Start menu: for every user on Windows; Wine's
# installer puts a per-machine package's entry in the installing user's menu.
START_MENU_ENTRY = on_wine(r"C:\users\%s\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Tessary Diagnostics.lnk"
                           % getpass.getuser(),
                           r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tessary Diagnostics.lnk")


class Machine:
    """A Wine prefix of its own under the build tree, made fresh, with one
    wineserver for its life."""

    FOLDER = r"C:\Program Files (x86)\Tessary"
    UNINSTALL = r"HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall"
    ENVIRONMENT = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"

    def __init__(self, prefix):
        self.prefix = prefix
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        # winemenubuilder off: the Start menu's entries stay inside the prefix.
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.env.pop("KHX_HOST", None)
        # The server and the services that wineboot starts stay in the
        # background: they get no pipe of ours to hold.
        detached = {"env": self.env, "stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
                    "stderr": subprocess.DEVNULL, "timeout": TIMEOUT, "check": True}
        subprocess.run(["wineserver", "-p"], **detached)
        try:
            subprocess.run(["wineboot", "--init"], **detached)
        except BaseException:
            self.end()
            raise

    def end(self):
        call(["wineserver", "-k"], env=self.env, check=False)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def run(self, args, cwd=None):
        return subprocess.run(["wine"] + args, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT)

    def unix(self, windows_path):
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def msiexec(self, *args, log=None):
        return self.run(["msiexec"] + list(args) + (["/l*v", log] if log else [])).returncode

    def query(self, key):
        """Each key below `key` (itself included) with its values: {key: {name: data}}."""
        done = self.run(["reg", "query", key, "/s"])
        keys, current = {}, None
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("HKEY_"):
                current = keys.setdefault(line.strip(), {})
            elif current is not None and line.startswith("    "):
                match = re.match(r"\s+(.*?)\s{4}REG_\w+(?:\s{4}(.*))?$", line)
                if match:
                    current[match.group(1)] = match.group(2) or ""
        return keys

    def entries(self):
        """The Apps entries of Tessary: {product code: values}."""
        return {key.rsplit("\\", 1)[1]: values for key, values in self.query(self.UNINSTALL).items()
                if values.get("DisplayName", "").startswith("Tessary")}

    def path(self):
        """The machine's PATH as the registry holds it, separators and all: a
        separator left behind is a fault."""
        return next(iter(self.query(self.ENVIRONMENT).values()))["PATH"]

    def files(self):
        drive = os.path.join(self.prefix, "drive_c")
        return {os.path.relpath(os.path.join(folder, name), drive)
                for folder, subfolders, names in os.walk(drive) for name in subfolders + names}

    def registry_text(self, scratch):
        """The machine's and the user's registry, exported, as text."""
        text = ""
        for hive in ("HKLM", "HKCU"):
            exported = os.path.join(scratch, hive + ".reg")
            self.run(["reg", "export", hive, "Z:" + exported.replace("/", "\\"), "/y"])
            with open(exported, "rb") as f:
                text += f.read().decode("utf-16")
            os.remove(exported)
        return text


class MsiLifecycleTest(InstalledTree):
    """The MSI under Wine as an administrator deploys it, step by step on one machine."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.msi = made_msi(cls.tree, os.path.join(cls.root, "msi"))
        major, minor, patch, build = VERSION.split(".")
        cls.later_release = "%s.%s.%s.%d" % (major, minor, patch, int(build) + 1)
        cls.later_tree = tree_of_release(cls.tree, os.path.join(cls.root, "later-tree"), cls.later_release)
        cls.later_msi = made_msi(cls.later_tree, os.path.join(cls.root, "later-msi"))
        cls.machine = Machine(os.path.join(BUILD, "msi-prefix"))
        cls.addClassCleanup(cls.machine.end)
        cls.files_before = cls.machine.files()
        cls.path_before = cls.machine.path()

    def log(self, name):
        return "Z:" + os.path.join(self.root, name + ".log").replace("/", "\\")

    def read_log(self, name):
        with open(os.path.join(self.root, name + ".log"), "rb") as f:
            raw = f.read()
        return raw.decode("utf-16" if raw.startswith(b"\xff\xfe") else "latin-1", "replace")

    def installed(self, path):
        return os.path.join(self.machine.unix(self.machine.FOLDER), *path.split("/"))

    def installed_files(self, tree):
        """The bytes of each file of `tree` as installed: {path: bytes}, None where it is missing."""
        files = {}
        for path in tree_files(tree):
            if os.path.isfile(self.installed(path)):
                with open(self.installed(path), "rb") as f:
                    files[path] = f.read()
            else:
                files[path] = None
        return files

    def tree_bytes(self, tree):
        files = {}
        for path in tree_files(tree):
            with open(os.path.join(tree, *path.split("/")), "rb") as f:
                files[path] = f.read()
        return files

    def assert_nothing_left(self):
        machine = self.machine
        self.assertEqual(machine.entries(), {})
        self.assertFalse(os.path.exists(machine.unix(machine.FOLDER)), "the installation folder is left")
        # Only the installer's own cache folder may be new, and empty.
        self.assertLessEqual(machine.files() - self.files_before, {os.path.join("windows", "Installer")})
        registry = machine.registry_text(self.root).lower()
        self.assertIn("session manager", registry, "the registry was exported")
        for text in ("tessary", UPGRADE_CODE.lower(), squished(UPGRADE_CODE).lower()):
            self.assertNotIn(text, registry)

    def test_installs_silently_upgrades_in_place_refuses_an_earlier_build_and_removes_all(self):
        machine = self.machine
        self.assertEqual(machine.msiexec("/i", self.msi, "/qn"), 0)
        # The default features: everything the tree holds, PATH untouched.
        for path in tree_files(self.tree):
            self.assertTrue(os.path.isfile(self.installed(path)), path)
        self.assertEqual(machine.path(), self.path_before)
        self.assertTrue(os.path.isfile(machine.unix(START_MENU_ENTRY)), "no Start menu entry")
        diag = machine.FOLDER + r"\bin\tessary-diag.exe"
        done = machine.run([diag, "--version"], cwd=self.root)
        self.assertEqual((done.returncode, done.stdout.decode().strip()), (0, "tessary-diag " + VERSION))
        done = machine.run([diag, "drivers"], cwd=self.root)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"-> GetDriverStatus returned", done.stdout)

        entries = machine.entries()
        self.assertEqual(len(entries), 1, entries)
        entry = next(iter(entries.values()))
        major, minor, patch, build = (int(n) for n in VERSION.split("."))
        self.assertEqual({k: entry.get(k) for k in ("DisplayName", "Publisher", "DisplayVersion", "InstallLocation")},
                         {"DisplayName": "Tessary " + VERSION, "Publisher": "Tessary",
                          "DisplayVersion": "%d.%d.%d" % (major, minor, patch * 1000 + build),
                          "InstallLocation": machine.FOLDER + "\\"})
        self.assertEqual(entry.get("HelpLink"), machine.FOLDER + "\\README.txt")
        # What the search for leftovers below looks for is there while it is
        # installed (the upgrade code as the installer's keys name it).
        registry = machine.registry_text(self.root).lower()
        for text in ("tessary", squished(UPGRADE_CODE).lower()):
            self.assertTrue(text in registry, "%s is not in the registry of the installed machine" % text)

        # A later build replaces it: one entry, every file the later one's,
        # and its programs run (the later tree differs in its header alone).
        self.assertEqual(machine.msiexec("/i", self.later_msi, "/qn"), 0)
        entries = machine.entries()
        self.assertEqual([e["DisplayName"] for e in entries.values()], ["Tessary " + self.later_release])
        upgraded = self.installed_files(self.later_tree)
        later = self.tree_bytes(self.later_tree)
        for path in later:
            with self.subTest(upgraded=path):
                self.assertTrue(upgraded[path] == later[path], "%s is not the later build's" % path)
        done = machine.run([diag, "--version"], cwd=self.root)
        self.assertEqual((done.returncode, done.stdout.decode().strip()), (0, "tessary-diag " + VERSION))

        # The earlier build is refused, with the message, and changes nothing.
        refused = machine.msiexec("/i", self.msi, "/qn", log=self.log("downgrade"))
        install_failure = 1603
        self.assertEqual(refused, on_wine(install_failure & 0xFF, install_failure))
        later_code = {row["Property"]: row["Value"] for row in table(self.later_msi, "Property")}["ProductCode"]
        self.assertIn("WIX_DOWNGRADE_DETECTED = " + later_code, self.read_log("downgrade"))
        self.assertEqual(machine.entries(), entries)
        after = self.installed_files(self.later_tree)
        for path in later:
            with self.subTest(downgraded=path):
                self.assertTrue(after[path] == later[path], "%s changed" % path)

        self.assertEqual(machine.msiexec("/x", self.later_msi, "/qn"), 0)
        self.assert_nothing_left()

    def test_add_to_path_puts_bin_on_the_machine_path_until_removal(self):
        machine = self.machine
        # The features named, and no others.
        self.assertEqual(machine.msiexec("/i", self.msi, "/qn", "ADDLOCAL=Programs,AddToPath"), 0)
        bin_folder = machine.FOLDER + r"\bin"
        self.assertEqual(machine.path(), bin_folder + ";" + self.path_before)
        self.assertTrue(os.path.isfile(self.installed("bin/tessary-diag.exe")))
        self.assertFalse(os.path.exists(self.installed("include")))
        self.assertEqual(machine.msiexec("/x", self.msi, "/qn"), 0)
        self.assertEqual(machine.path(), self.path_before)
        self.assert_nothing_left()


class ConsumersTest(InstalledTree):
    """Host writers' builds that know only the installed tree, moved after installation."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Where the MSI puts it: a folder with blanks and parentheses.
        moved = os.path.join(cls.root, "moved", "Program Files (x86)", "Tessary")
        os.makedirs(os.path.dirname(moved))
        os.rename(cls.tree, moved)
        cls.tree = moved
        cls.msvcrt = os.path.join(cls.root, "msvcrt.lib")
        call([DLLTOOL, "-m", "i386", "-d", os.path.join(HERE, "msvcrt.def"), "-l", cls.msvcrt])

    def configure(self, name, toolchain, *arguments):
        build = os.path.join(self.root, name)
        return build, call(["cmake", "-S", os.path.join(HERE, "consumer"), "-B", build,
                            "--toolchain", os.path.join(HERE, "consumer", toolchain)] + list(arguments), check=False)

    def run_host(self, host, name):
        """The host, beside the installed DLLs, against a stored document."""
        placed = os.path.join(self.tree, "bin", name + ".exe")
        shutil.copy(host, placed)
        work = os.path.join(self.root, name + "-work")
        os.makedirs(work)
        with open(os.path.join(work, "keyinfo.xml"), "wb") as f:
            f.write(STORED_DOCUMENT)
        done = wine([placed], cwd=work, extra_env={"KHX_HOST": NOWHERE}, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(imported_dlls(placed) & {"tessary.dll", "vestrial.dll"}, {"tessary.dll", "vestrial.dll"})
        calls, readings, _ = parse_report(done.stdout)
        self.assertEqual([c["call"] for c in calls], [
            "ProdSrvVer", "ParseFile", "GetDriverStatus", "GetParallelDriverStatus", "GetUSBDriverStatus",
            "GetServiceStatus S", "GetServiceStatus H", "GetEnvironmentVar", "GetNetworkServerDetails",
            "ProdSrvVer", "ParseFile"])
        self.assertEqual(readings[0], STORED_READING)

    def test_cmake_projects_find_link_and_run_the_installed_module(self):
        cases = [
            ("mingw-gcc", "toolchain-mingw-gcc.cmake", ["-DCMAKE_PREFIX_PATH=" + self.tree], "libTessary.dll.a",
             "libvestrial.dll.a"),
            ("msvc-clang", "toolchain-msvc-clang.cmake",
             ["-DTessary_DIR=" + os.path.join(self.tree, "lib", "cmake", "Tessary"), "-DMSVCRT_LIB=" + self.msvcrt],
             "Tessary.lib", "vestrial.lib"),
        ]
        for name, toolchain, arguments, tessary_lib, vestrial_lib in cases:
            with self.subTest(name):
                build, configured = self.configure(name, toolchain, *arguments)
                self.assertEqual(configured.returncode, 0, configured.stderr)
                call(["cmake", "--build", build])
                with open(os.path.join(build, "linked.txt")) as f:
                    linked = f.read().splitlines()  # one a line: the tree's folder has blanks
                lib = os.path.join(self.tree, "lib")
                self.assertEqual(linked, [os.path.join(lib, tessary_lib), os.path.join(lib, vestrial_lib)])
                self.run_host(os.path.join(build, "foreign-host.exe"), name)

    def test_pkg_config_as_the_host_writers_page_gives_it_builds_a_mingw_host(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.tree, "lib", "pkgconfig"))
        self.assertEqual(call([PKG_CONFIG, "--modversion", "tessary"], env=env).stdout.decode().strip(), VERSION)
        # The page's lines as a host writer copies them: TREE is the installed tree,
        # host.c the host's source beside them.
        with open(os.path.join(SOURCE, "docs", "host-writers.md"), encoding="utf-8") as f:
            blocks = [b for b in re.findall(r"```sh\n(.*?)```", f.read(), re.S) if "pkg-config --cflags" in b]
        self.assertEqual(len(blocks), 1, "one pkg-config block on the host writers' page")
        work = os.path.join(self.root, "pkg-config-build")
        os.makedirs(work)
        shutil.copy(os.path.join(HERE, "ForeignHost.c"), os.path.join(work, "host.c"))
        built = call(["sh", "-ec", blocks[0].replace("TREE", self.tree)], cwd=work, check=False)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        self.run_host(os.path.join(work, "host.exe"), "pkg-config")

    def test_a_64_bit_project_is_told_why_it_is_refused(self):
        _, configured = self.configure("x64", "toolchain-msvc-clang.cmake", "-DCONSUMER_TARGET=x86_64-pc-windows-msvc",
                                       "-DTessary_DIR=" + os.path.join(self.tree, "lib", "cmake", "Tessary"))
        self.assertNotEqual(configured.returncode, 0)
        message = re.sub(r"\s+", " ", configured.stderr.decode())
        self.assertIn("Tessary.dll is a 32-bit Windows library, and this project builds for 64-bit Windows.", message)


if __name__ == "__main__":
    unittest.main()
