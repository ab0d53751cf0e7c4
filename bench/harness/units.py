"""Figures as a reader wants them: times with their unit, sizes in KiB/MiB."""


def seconds(value):
    if value is None:
        return "–"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if value >= scale:
            return "%.3g %s" % (value / scale, unit)
    return "%.3g ns" % (value / 1e-9)


def spread(values):
    if values is None:
        return "–", "–", "–"
    return tuple(seconds(v) for v in values)


def size(value):
    if value is None:
        return "–"
    value = float(value)
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if abs(value) >= scale:
            return "%.3g %s" % (value / scale, unit)
    return "%d B" % value


def ratio(value):
    return "–" if value is None else "%.2f" % value


def rate(nbytes, secs):
    if not nbytes or not secs:
        return "–"
    per_second = nbytes / secs
    if per_second >= 1 << 20:
        return "%.1f MiB/s" % (per_second / (1 << 20))
    return "%.1f KiB/s" % (per_second / (1 << 10))
