"""A one-line description of the machine a run was made on."""

import os
import platform
import subprocess


def first_line(command):
    try:
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              timeout=30).stdout.strip().splitlines()[0]
    except (OSError, IndexError, subprocess.SubprocessError):
        return "?"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "?"


def memory_gib():
    try:
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
        return "%.0f GiB" % (kib / 1048576)
    except (OSError, ValueError, IndexError):
        return "?"


def distribution():
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return "?"


def describe():
    return "%s, %d cores, %s; %s, Linux %s; %s; curl %s; %s" % (
        cpu_model(), os.cpu_count() or 0, memory_gib(), distribution(), platform.release(),
        first_line(["wine", "--version"]), first_line(["curl", "--version"]).split()[1],
        first_line(["clang++-16", "--version"]) + " with lld, the runtime of " +
        first_line(["i686-w64-mingw32-g++-posix", "--version"]))
