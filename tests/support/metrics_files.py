"""The doctor's metrics files (--prom) read back, for the suites."""
import re


def metrics_file(path):
    """The samples of a --prom file: {(name, ((label, value), ...)): value},
    the label values unescaped; and the metrics its # TYPE lines name."""
    label = re.compile(r'(\w+)="((?:[^"\\]|\\.)*)"')
    samples, typed = {}, set()
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    for line in text.split("\n")[:-1]:
        if line.startswith("# TYPE "):
            typed.add(line.split()[2])
        if line.startswith("#"):
            continue
        match = re.fullmatch(r"(\w+)(?:\{(.*)\})? (\S+)", line)
        if match is None:
            raise AssertionError("not a sample: %r" % line)
        labels = tuple((name, re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1), value))
                       for name, value in label.findall(match.group(2) or ""))
        samples[(match.group(1), labels)] = float(match.group(3))
    return samples, typed
