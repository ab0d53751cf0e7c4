#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, the installed tree, folders
outside the ANSI code page, the ZIP and its README. One CTest test,
host_end_to_end.Packaging, run through tests/support/run_group.py."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import (BIN, BUILD, VERSION, TIMEOUT, run, parse_report, windows_path, Simulator)  # noqa: E402
from arch_expectations import PREFIX, on_arch  # noqa: E402

# This group's loopback addresses and names.
ADDRESS_FOREIGN_FOLDERS = "127.0.7.26"
ADDRESS_NOBODY = "127.0.7.40"  # nothing listens: where a run is told where to run
# Folder names outside the ANSI code page of the suites' Wine (its ANSI calls
# make them "?"): Chinese and Russian "downloads".
CHINESE_FOLDER = "\u4e0b\u8f7d"
RUSSIAN_FOLDER = "\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438"
# Wine maps the names of unix files by the locale's character set.
UTF8_LOCALE = {"LC_ALL": "C.UTF-8"}


class PackagingTest(unittest.TestCase):
    """cmake --install: what a Windows user unpacks, and that it runs on its own."""

    def test_install_holds_the_shipped_files_and_its_host_runs_from_there(self):
        with tempfile.TemporaryDirectory() as target:
            done = subprocess.run(["cmake", "--install", BUILD, "--prefix", target],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            files = sorted(os.path.relpath(os.path.join(folder, name), target)
                           for folder, _, names in os.walk(target) for name in names)
            self.assertEqual(files, ["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt", "bin/Tessary.dll", "bin/keyserver-sim.exe", "bin/tessary-diag.exe", "bin/tessary-diagw.exe",
                                     "bin/vestrial.dll", "include/tessary.h", "include/vestrial.h",
                                     "lib/Tessary.lib", "lib/cmake/Tessary/TessaryConfig.cmake",
                                     "lib/cmake/Tessary/TessaryConfigVersion.cmake", "lib/libTessary.dll.a",
                                     "lib/libvestrial.dll.a", "lib/pkgconfig/tessary.pc", "lib/vestrial.lib",
                                     "prometheus/tessary-alerts.test.yml", "prometheus/tessary-alerts.yml",
                                     "tessary-diag.schema.json"])
            # The rules' tests find the rules beside them.
            done = subprocess.run(["promtool", "test", "rules", "tessary-alerts.test.yml"],
                                  cwd=os.path.join(target, "prometheus"), capture_output=True, timeout=TIMEOUT)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            done = run([os.path.join(target, "bin", "tessary-diag.exe"), "env"], env={"KHX_HOST": "installed"})
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn(b"TESSARY : : KHX HOST : installed\n", done.stdout)


    def test_a_run_that_stores_keyinfo_in_its_program_folder_or_under_program_files_says_where_to_run_it(self):
        # keyinfo.xml, stored in the working folder, would outlive an uninstall there.
        program_files = on_arch("Program Files", "Program Files (x86)")
        own_folder = "the working folder is tessary-diag's own program folder"
        under = "the working folder is under C:\\" + program_files
        with tempfile.TemporaryDirectory() as target, tempfile.TemporaryDirectory() as elsewhere, \
                tempfile.TemporaryDirectory(dir=os.path.join(PREFIX, "drive_c", program_files)) as installed_like:
            done = subprocess.run(["cmake", "--install", BUILD, "--prefix", target],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            bin_folder = os.path.join(target, "bin")
            server = ["server", ADDRESS_NOBODY, "--timeout", "2"]
            cases = [(bin_folder, server, own_folder), (bin_folder, ["doctor", "--server", ADDRESS_NOBODY, "--timeout", "2"],
                                                      own_folder),
                     (installed_like, server, under), (elsewhere, server, None),
                     (bin_folder, ["doctor", "--offline"], None),  # nothing is stored
                     (bin_folder, ["env"], None)]
            for cwd, args, said in cases:
                with self.subTest(cwd=os.path.relpath(cwd, os.path.dirname(target)), args=args):
                    done = run([os.path.join(bin_folder, "tessary-diag.exe"), "--json"] + args, cwd=cwd)
                    told = [n for n in parse_report(done.stdout)["notes"] if "working folder" in n]
                    if said is None:
                        self.assertEqual(told, [])
                        self.assertNotIn(b"working folder", done.stderr)
                        continue
                    fix = ": the key server's keyinfo.xml is stored there and outlives an uninstall; run " \
                          "tessary-diag from a folder of its own, such as C:\\ProgramData\\Tessary"
                    self.assertEqual(told, [said + fix])
                    self.assertIn(("tessary-diag: " + said + fix + "\n").encode(), done.stderr.replace(b"\r\n", b"\n"))

    def test_installed_and_run_in_folders_outside_the_ansi_code_page(self):
        # Installed in one such folder, run from the other, every file named so too.
        for installed, working in ((CHINESE_FOLDER, RUSSIAN_FOLDER), (RUSSIAN_FOLDER, CHINESE_FOLDER)):
            with self.subTest(installed=installed, working=working), tempfile.TemporaryDirectory() as top, \
                    Simulator(ADDRESS_FOREIGN_FOLDERS) as simulator:
                self.in_foreign_folders(os.path.join(top, installed, "Tessary", "bin"), os.path.join(top, working))
                self.assertIn("GET /keyinfo.xml 200", simulator.log())

    def in_foreign_folders(self, bin_folder, work):
        os.makedirs(bin_folder)
        os.makedirs(work)
        for name in ("tessary-diag.exe", "Tessary.dll", "vestrial.dll"):
            shutil.copy(os.path.join(BIN, name), bin_folder)
        program = os.path.join(bin_folder, "tessary-diag.exe")
        log, html = os.path.join(work, "\u65e5\u5fd7.log"), os.path.join(work, "\u62a5\u544a.html")
        done = run([program, "--json", "--log", os.path.basename(log), "all", "--server", ADDRESS_FOREIGN_FOLDERS,
                    "--html", os.path.basename(html)], cwd=work, env=UTF8_LOCALE)
        self.assertEqual(done.returncode, 0, done.stderr)
        report = parse_report(done.stdout)
        self.assertEqual(report["module"], windows_path(os.path.join(bin_folder, "Tessary.dll")))
        by_inquiry = {i["inquiry"]: i for i in report["inquiries"]}
        self.assertEqual(by_inquiry["server"]["result"], 0)
        self.assertTrue(by_inquiry["keys"]["ran"], by_inquiry["keys"].get("skipped"))
        read = len(by_inquiry["keys"]["decoded"]["keys"])
        self.assertGreater(read, 0)
        self.assertEqual(by_inquiry["keys"]["decoded"]["document"], windows_path(os.path.join(work, "keyinfo.xml")))
        self.assertEqual(sorted(os.listdir(work)), sorted(["keyinfo.xml", os.path.basename(log), os.path.basename(html)]))
        with open(log, "rb") as f:
            self.assertIn(b"\tTESSARY :\t", f.read())
        with open(html, "rb") as f:
            self.assertIn(b"<html", f.read())
        # Names shown whole, as UTF-8 to a pipe.
        self.assertIn("tessary-diag: the report is written to " + windows_path(html), done.stderr.decode())
        # The readers on a document given by such a name; the doctor finds the folder writable.
        shutil.copy(os.path.join(work, "keyinfo.xml"), os.path.join(work, "\u6587\u6863.xml"))
        done = run([program, "--json", "keys", "--file", "\u6587\u6863.xml"], cwd=work, env=UTF8_LOCALE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(parse_report(done.stdout)["inquiries"][0]["decoded"]["keys"]), read)
        done = run([program, "--json", "doctor", "--server", ADDRESS_FOREIGN_FOLDERS], cwd=work, env=UTF8_LOCALE)
        verdicts = {v["area"]: v["verdict"] for v in parse_report(done.stdout)["verdicts"]}
        self.assertEqual((verdicts["server"], verdicts["keys"]), ("ok", "ok"), done.stdout)

    def test_the_zip_and_its_readme_agree(self):
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run(["cpack", "-B", folder], cwd=BUILD, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=180)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            zips = [name for name in os.listdir(folder) if re.fullmatch(r"Tessary-[\d.]+-win32\.zip", name)]
            self.assertEqual(len(zips), 1, os.listdir(folder))
            # The folder Windows' Extract All proposes for it, which the README's examples take.
            top = zips[0][:-len(".zip")]
            with zipfile.ZipFile(os.path.join(folder, zips[0])) as package:
                names = set(package.namelist())
                readme = package.read("README.txt")
        self.assertIn(top, readme.decode("ascii"))
        # Windows users' line ends, everywhere, and the version filled in.
        self.assertIsNone(re.search(b"[\r\n]", readme.replace(b"\r\n", b"")))
        text = readme.decode("ascii")
        # No placeholder left, and the readers' decorated names whole: theirs are the only @ it holds.
        self.assertIn("?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z and\r\n  ?ProdSrvVer@@YAHPAD@Z.", text)
        self.assertNotIn("@", text.replace("?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z", "").replace("?ProdSrvVer@@YAHPAD@Z", ""))
        # Every file it names in the unpacked folder (unpacked into C:\) is there.
        named = set(re.findall(r"C:\\(" + re.escape(top) + r"\\[\w\\.-]+\.(?:exe|dll|h))\b", text))
        self.assertIn(top + "\\bin\\keyserver-sim.exe", named)  # the service's command line
        for path in named:
            with self.subTest(path=path):
                self.assertIn(path.replace("\\", "/")[len(top) + 1:], names)
        # Its list of what the package holds names every file and folder at the top, once.
        listed = text[text.index("It holds:\r\n"):].split("\r\n\r\n", 2)[1]
        tops = {entry.split("\\")[0] + ("\\" if "\\" in entry else "")
                for entry in (line.split()[0] for line in listed.split("\r\n") if line and not line[0].isspace())}
        in_package = {name.split("/")[0] + ("\\" if "/" in name else "") for name in names}
        self.assertEqual(in_package - tops, set(), "at the package's top but not in the README's list")
        # No block of its text stands twice (a list pasted into another section).
        lines = [line for line in text.split("\r\n") if line.strip()]
        blocks = [tuple(lines[i:i + 3]) for i in range(len(lines) - 2)]
        self.assertEqual([b for b in set(blocks) if blocks.count(b) > 1], [])
        self.assertIn("not from bin\\", text)  # keyinfo.xml is written where it runs
        self.assertIn("two command\r\nprompts", text)

    def test_the_readmes_command_lines_work_with_a_space_in_the_folder(self):
        """Its PATH line and its service line, run by cmd from a working folder of
        its own, with the package installed in a folder such as C:\\Program Files."""
        service = "TessaryReadmeService"
        with tempfile.TemporaryDirectory() as root:
            target = os.path.join(root, "Program Files", "Tessary")
            done = subprocess.run(["cmake", "--install", BUILD, "--prefix", target],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(target, "README.txt"), encoding="ascii", newline="") as f:
                lines = [line.strip() for line in f.read().split("\r\n")
                         if line.strip().startswith(("set PATH=", "sc create QuorvaneKeysServer "))]
            self.assertEqual(len(lines), 2, lines)
            installed = windows_path(target)
            path_line, service_line = (re.sub(r"C:\\Tessary-[\d.]+-win32", lambda _: installed, line)
                                       .replace("QuorvaneKeysServer", service) for line in lines)
            work = os.path.join(root, "work")
            os.makedirs(work)
            batch = os.path.join(work, "readme.bat")
            with open(batch, "w", encoding="ascii", newline="\r\n") as f:
                f.write("\n".join(["@echo off", path_line, "tessary-diag --version", service_line,
                                   "reg query HKLM\\System\\CurrentControlSet\\Services\\%s /v ImagePath" % service,
                                   "sc delete " + service, ""]))
            try:
                done = run(["cmd", "/c", windows_path(batch)], cwd=work)
            finally:
                run(["sc", "delete", service])
        shown = done.stdout.decode().replace("\r\n", "\n")
        self.assertIn("tessary-diag %s\n" % VERSION, shown)
        self.assertIn('ImagePath    REG_SZ    "%s\\bin\\keyserver-sim.exe" --service --log "%s\\requests.log"\n'
                      % (installed, installed), shown)


if __name__ == "__main__":
    unittest.main()
