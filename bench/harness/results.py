"""The figures of one bench run. The bench programs print self-describing
lines (bench/Results.h: tab-separated name=value fields); this is the one
reader of them. Samples per (measure, variant), figures per (measure,
variant, name), what each variant does, and the measures not taken."""

import statistics


class Results:
    def __init__(self):
        self.samples = {}
        self.figures = {}
        self.about = {}
        self.skips = {}

    def add_lines(self, text):
        for line in text.splitlines():
            if not line.strip():
                continue
            fields = dict(field.split("=", 1) for field in line.split("\t"))
            measure, variant = fields["measure"], fields.get("variant")
            if "seconds" in fields:
                self.add_sample(measure, variant, float(fields["seconds"]))
            elif "figure" in fields:
                self.add_figure(measure, variant, fields["figure"], float(fields["value"]))
            elif "about" in fields:
                self.about[(measure, variant)] = fields["about"]
            elif "skip" in fields:
                self.skips[measure] = fields["skip"]
            else:
                raise ValueError("a bench line of no known kind: %r" % line)

    def add_sample(self, measure, variant, seconds):
        self.samples.setdefault((measure, variant), []).append(seconds)

    def add_figure(self, measure, variant, name, value):
        self.figures[(measure, variant, name)] = value

    def spread(self, measure, variant):
        """(min, median, max) of the samples, or None."""
        values = self.samples.get((measure, variant))
        return (min(values), statistics.median(values), max(values)) if values else None

    def median(self, measure, variant):
        s = self.spread(measure, variant)
        return s[1] if s else None

    def count(self, measure, variant):
        return len(self.samples.get((measure, variant), []))

    def figure(self, measure, variant, name):
        return self.figures.get((measure, variant, name))

    def step_figures(self, measure, variant):
        """The figures named step-*, in the order printed: (step, value)."""
        return [(n[len("step-"):], x) for (m, v, n), x in self.figures.items()
                if m == measure and v == variant and n.startswith("step-")]

    def ratio(self, measure, variant, reference):
        a, b = self.median(measure, variant), self.median(measure, reference)
        return a / b if a and b else None

    def to_json(self):
        return {"samples": [[m, v, s] for (m, v), s in self.samples.items()],
                "figures": [[m, v, n, x] for (m, v, n), x in self.figures.items()],
                "about": [[m, v, t] for (m, v), t in self.about.items()],
                "skips": self.skips}

    @classmethod
    def from_json(cls, data):
        r = cls()
        r.samples = {(m, v): list(s) for m, v, s in data.get("samples", [])}
        r.figures = {(m, v, n): x for m, v, n, x in data.get("figures", [])}
        r.about = {(m, v): t for m, v, t in data.get("about", [])}
        r.skips = dict(data.get("skips", {}))
        return r
