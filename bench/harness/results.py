"""The figures of one bench run, as the bench programs print them (see
bench/Results.h): samples per (measure, variant), figures per (measure,
variant, name), and the measures that could not be taken."""

import statistics


class Results:
    def __init__(self):
        self.samples = {}
        self.figures = {}
        self.skips = {}

    def add_lines(self, text):
        for line in text.splitlines():
            fields = line.split("\t")
            if fields[0] == "sample" and len(fields) == 4:
                self.samples.setdefault((fields[1], fields[2]), []).append(float(fields[3]))
            elif fields[0] == "figure" and len(fields) == 5:
                self.figures[(fields[1], fields[2], fields[3])] = float(fields[4])
            elif fields[0] == "skip" and len(fields) == 3:
                self.skips[fields[1]] = fields[2]

    def add_sample(self, measure, variant, seconds):
        self.samples.setdefault((measure, variant), []).append(seconds)

    def add_figure(self, measure, variant, name, value):
        self.figures[(measure, variant, name)] = value

    def spread(self, measure, variant):
        """(min, median, max) of the samples, or None."""
        values = self.samples.get((measure, variant))
        if not values:
            return None
        return min(values), statistics.median(values), max(values)

    def median(self, measure, variant):
        s = self.spread(measure, variant)
        return s[1] if s else None

    def count(self, measure, variant):
        return len(self.samples.get((measure, variant), []))

    def figure(self, measure, variant, name):
        return self.figures.get((measure, variant, name))

    def ratio(self, measure, variant, reference, reference_measure=None):
        a = self.median(measure, variant)
        b = self.median(reference_measure or measure, reference)
        return a / b if a and b else None

    def to_json(self):
        return {
            "samples": [[m, v, s] for (m, v), s in self.samples.items()],
            "figures": [[m, v, n, x] for (m, v, n), x in self.figures.items()],
            "skips": self.skips,
        }

    @classmethod
    def from_json(cls, data):
        r = cls()
        for m, v, s in data.get("samples", []):
            r.samples[(m, v)] = list(s)
        for m, v, n, x in data.get("figures", []):
            r.figures[(m, v, n)] = x
        r.skips = dict(data.get("skips", {}))
        return r

    def merge(self, other):
        self.samples.update(other.samples)
        self.figures.update(other.figures)
        self.skips.update(other.skips)
