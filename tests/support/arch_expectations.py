"""Where 32-bit and 64-bit Windows give different findings (the console
line, the files looked at, the results, the host's notes), an end-to-end
test states both expectations and on_arch picks the one for the Windows of
the suites' prefix: wine-run's, of the kind TESSARY_WINE_ARCH names. 64-bit
Windows has syswow64, the folder of its WOW64; 32-bit Windows has none."""
import os
import subprocess

WINE_RUN = os.environ["TESSARY_WINE_RUN"]


def _prefix():
    subprocess.run([WINE_RUN, "--init"], check=True, stdin=subprocess.DEVNULL)
    done = subprocess.run([WINE_RUN, "--prefix"], check=True, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True)
    return done.stdout.strip()


PREFIX = _prefix()
WINDOWS_64_BIT = os.path.isdir(os.path.join(PREFIX, "drive_c", "windows", "syswow64"))


def on_arch(win32, win64):
    """`win32` on 32-bit Windows, `win64` on 64-bit Windows."""
    return win64 if WINDOWS_64_BIT else win32
