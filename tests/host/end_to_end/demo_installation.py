#!/usr/bin/env python3
"""tessary-diag and keyserver-sim end to end, the demo installation made,
diagnosed inquiry by inquiry, and taken away. One CTest test,
host_end_to_end.DemoInstallation, run through tests/support/run_group.py."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from host_programs import BIN, SCRIPTS, TIMEOUT, run, diag, diag_json, PREFIX, on_arch  # noqa: E402

# This group's loopback addresses and names.
ADDRESS_DEMO = "127.0.7.20"


class DemoInstallationTest(unittest.TestCase):
    """scripts/demo-install in the tests' prefix, diagnosed by `all`, removed after."""

    INSTALL = os.path.join(SCRIPTS, "demo-install")
    # What an installation makes: the driver files, the device link, the registry keys.
    DRIVERS = os.path.join(PREFIX, "drive_c", "windows", "system32", "drivers")
    KEYS = ["HKLM\\System\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}\\9100",
            "HKLM\\Software\\Ostrell Technologies\\Quorvane System Driver"]

    @classmethod
    def made(cls):
        """What of an installation is in the prefix."""
        files = [name for name in os.listdir(cls.DRIVERS)
                 if name.upper() in ("QUORVANE.SYS", "QUORVANE64.SYS", "QRVANUSB.SYS", "QVDUSB64.SYS")]
        link = ["ostldrv1"] if os.path.lexists(os.path.join(PREFIX, "dosdevices", "ostldrv1")) else []
        keys = [key for key in cls.KEYS if run(["reg", "query", key] + on_arch([], ["/reg:32"])).returncode == 0]
        return files + link + keys

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="demo-")
        env = dict(os.environ, WINEPREFIX=PREFIX)
        # An installation that fails (its simulator is missing) first.
        with tempfile.TemporaryDirectory() as empty:
            cls.failed = subprocess.run(
                [cls.INSTALL, "--prefix", PREFIX, "--bin", empty, "--address", ADDRESS_DEMO, "--no-environment"],
                env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        cls.left_after_failure = cls.made()
        cls.install = subprocess.run(
            [os.path.join(SCRIPTS, "demo-install"), "--prefix", PREFIX, "--bin", BIN, "--address", ADDRESS_DEMO,
             "--no-environment"], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        cls.done, cls.report = diag_json("all", cwd=cls.work, env={"KHX_HOST": ADDRESS_DEMO})
        cls.text = diag("all", cwd=cls.work, env={"KHX_HOST": ADDRESS_DEMO})

    @classmethod
    def tearDownClass(cls):
        subprocess.run([os.path.join(SCRIPTS, "demo-install"), "--prefix", PREFIX, "--remove"],
                       env=dict(os.environ, WINEPREFIX=PREFIX), stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=180)
        shutil.rmtree(cls.work, ignore_errors=True)

    def inquiry(self, export, **arguments):
        for inquiry in self.report["inquiries"]:
            if export in inquiry["exports"] and all(inquiry["arguments"].get(k) == v for k, v in arguments.items()):
                return inquiry
        self.fail("no %s inquiry" % export)

    def texts(self, inquiry):
        return [line["text"] for line in inquiry["lines"]]

    def test_an_installation_that_fails_takes_away_what_it_made(self):
        self.assertEqual(self.failed.returncode, 1, self.failed.stderr)
        self.assertIn(b"demo-install: ", self.failed.stderr)
        self.assertEqual(self.left_after_failure, [])
        self.assertNotEqual(self.made(), [], "the real installation left no trace to look for")

    def test_help_prints_the_usage(self):
        done = subprocess.run([self.INSTALL, "--help"], stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertIn(b"\ndemo-install --prefix DIR --bin DIR [--address A]", done.stdout)

    def test_a_reinstall_never_writes_over_the_running_simulator(self):
        # A service running from a file written over in place runs on the new
        # file's pages and no longer answers the stop: the next build's
        # simulator (here one byte longer) must come in by another file.
        installed = os.path.join(PREFIX, "drive_c", "Program Files", "Tessary Demo", "keyserver-sim.exe")
        running = os.path.join(PREFIX, "drive_c", "running-simulator.exe")
        os.link(installed, running)
        try:
            with open(running, "rb") as f:
                before = f.read()
            with tempfile.TemporaryDirectory() as newer:
                with open(os.path.join(newer, "keyserver-sim.exe"), "wb") as f:
                    f.write(before + b"\0")
                done = subprocess.run(
                    [self.INSTALL, "--prefix", PREFIX, "--bin", newer, "--address", ADDRESS_DEMO, "--no-environment"],
                    env=dict(os.environ, WINEPREFIX=PREFIX), stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=180)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(running, "rb") as f:
                self.assertTrue(f.read() == before, "the running simulator's file was written over")
            with open(installed, "rb") as f:
                self.assertTrue(f.read() == before + b"\0", "the newer simulator is not the one installed")
        finally:
            os.remove(running)

    def test_installed_and_every_inquiry_ran(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr)
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        self.assertEqual([i["inquiry"] for i in self.report["inquiries"]],
                         ["drivers", "drivers", "drivers", "service", "service", "env", "server", "keys"])
        self.assertTrue(all(i["ran"] for i in self.report["inquiries"]))

    def test_drivers(self):
        # The demo on 32-bit Windows has the 32-bit driver files alone.
        combined = self.inquiry("GetDriverStatus")
        self.assertEqual(combined["result"], 0x33)
        self.assertEqual(self.texts(combined), on_arch([
            "DRIVER FILE : QRVANUSB.SYS Present", "File Size is 41984 bytes\n",
            "DRIVER FILE : Quorvane.SYS Present", "File Size is 24576 bytes\n",
        ], [
            "DRIVER FILE : QRVANUSB.SYS Present", "File Size is 41984 bytes\n",
            "DRIVER FILE : QVDUSB64.SYS Present", "File Size is 47104 bytes\n",
            "DRIVER FILE : Quorvane.SYS Present", "File Size is 24576 bytes\n",
            "DRIVER FILE : Quorvane64.SYS Present", "File Size is 30720 bytes\n",
        ]) + ["Current Driver VERSION : 7.6.1", "\nDRIVER LOADED : Delvora USB Vantorix/Zandarel"])
        self.assertEqual([b["name"] for b in combined["decoded"]["bits"] if b["set"]],
                         ["DriverFileFound", "ParallelDriverFileFound", "SystemDriverKeyFound", "DeviceProbeDone"])
        self.assertEqual(combined["decoded"]["device"], "opened")
        self.assertEqual(combined["decoded"]["systemDriverVersion"], "7.6.1")
        # The module is silent on a registered key driver; the host says which silence it is.
        self.assertEqual(combined["decoded"]["usbRegistration"], "a key driver is registered among the USB device instances")
        for export, file_line in (
                ("GetParallelDriverStatus",
                 on_arch("DRIVER FILE : QUORVANE.SYS Present", "DRIVER FILE : QUORVANE64.SYS Present")),
                ("GetUSBDriverStatus", on_arch("DRIVER FILE :QRVANUSB.SYS Present", "DRIVER FILE : QVDUSB64.SYS Present"))):
            with self.subTest(export=export):
                inquiry = self.inquiry(export)
                self.assertEqual(inquiry["result"], 0x31)
                self.assertEqual(self.texts(inquiry)[0], file_line)
                self.assertEqual(inquiry["console"], on_arch("", "64 bit machine\n"))

    def test_services(self):
        keys = self.inquiry("GetServiceStatus", text="H")
        self.assertEqual(keys["result"], 4)
        self.assertEqual(self.texts(keys), ["SERVICE PRESENT  : Quorvane Keys Server",
                                            "\nSERVICE STATUS : The service is running.\n"])
        self.assertEqual((keys["decoded"]["service"], keys["decoded"]["stateName"]),
                         ("QuorvaneKeysServer", "SERVICE_RUNNING"))
        protection = self.inquiry("GetServiceStatus", text="S")
        self.assertEqual((protection["result"], protection["decoded"]["outcome"]), (-1, "cannot-open"))
        self.assertEqual(self.texts(protection)[0], "Quorvane Protection Server :")
        # Which of the two the module's line (the system's text) tells: not there.
        self.assertEqual(protection["decoded"]["meaning"], "the service is not installed")

    def test_environment_and_server(self):
        env = self.inquiry("GetEnvironmentVar")
        self.assertEqual((env["result"], env["lines"][0]["tag"]), (0, "TESSARY : :"))
        self.assertEqual(env["decoded"]["value"], ADDRESS_DEMO)
        server = self.inquiry("GetNetworkServerDetails")
        self.assertEqual(server["arguments"], {"keyType": "Vantorix", "host": ADDRESS_DEMO})
        self.assertEqual(server["result"], 0)
        self.assertEqual(self.texts(server)[:2], ["\n\nServer Version for Vantorix is 8.5.1", "Details of Keys Found:"])
        self.assertEqual(self.texts(server)[2], "\nKey Type : VTX \nHardlimit : 25 \nSer No :3F2A0B11")
        self.assertEqual(server["decoded"]["keyCounts"], {"VTX": 2, "ZDL": 1, "ZQW": 1})

    def test_keys(self):
        keys = self.inquiry("?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z")
        self.assertEqual(keys["exports"], ["?ProdSrvVer@@YAHPAD@Z", "?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z"])
        self.assertEqual([(k["serialNumber"], k["typeCode"], k["hardLimit"], k["licenseInUse"], k["partNumber"])
                          for k in keys["decoded"]["keys"]],
                         [("3F2A0B11", "VTX", "25", "3", "KV1000-01"), ("3F2A0B12", "VTX", "5", "0", "KV1000-02"),
                          ("7D0915A3", "ZDL", "2", "1", "ZD0100-01"), ("51C4D7E2", "ZQW", "10", "1", "QH2000-03")])
        self.assertEqual(keys["decoded"]["keyCounts"], {"VTX": 2, "ZDL": 1, "ZQW": 1})

    def test_text_report_shows_the_lines_exactly_and_the_summaries(self):
        self.assertEqual(self.text.returncode, 0)
        text = self.text.stdout.decode()
        console = on_arch("", "(stdout) 64 bit machine\n")
        for part in [
            "== drivers all: GetDriverStatus()\n" + console + "TESSARY : DRIVER FILE : QRVANUSB.SYS Present\n"
            "TESSARY : File Size is 41984 bytes\n\n",
            "TESSARY : \nDRIVER LOADED : Delvora USB Vantorix/Zandarel\n" + console +
            "-> GetDriverStatus returned 51 (0x33)\n",
            "   [x] ParallelDriverFileFound 0x02  ",
            "TESSARY : SERVICE PRESENT  : Quorvane Keys Server\nTESSARY : \nSERVICE STATUS : The service is running.\n\n"
            "-> GetServiceStatus returned 4\n   service: QuorvaneKeysServer, SERVICE_RUNNING: running\n",
            "TESSARY : \nKey Type : ZQW \nHardlimit : 10 \nSer No :51C4D7E2\n",
            "   keys by type code: VTX 2, ZDL 1, ZQW 1 (4 in all)\n",
            "   7D0915A3  ZDL   2            1       ZD0100-01\n",
        ]:
            with self.subTest(part=part[:40]):
                self.assertIn(part, text)


if __name__ == "__main__":
    unittest.main()
