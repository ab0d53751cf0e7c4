#!/usr/bin/env python3
"""README.md and docs/*.md: every relative link resolves, to a file of the
checkout and, where it names one, to a heading of that page."""
import glob
import os
import re
import unittest

SOURCE = os.environ.get("TESSARY_SOURCE") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
FENCE = re.compile(r"^(```|~~~).*?^\1[ \t]*$", re.M | re.S)
CODE = re.compile(r"(`+).*?\1", re.S)
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^#{1,6}[ \t]+(.+?)[ \t#]*$", re.M)


def pages():
    return [os.path.join(SOURCE, "README.md")] + sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md")))


def prose(text):
    """The page without its code: a link inside a code block or span is text."""
    return CODE.sub("", FENCE.sub("", text))


def anchors(text):
    """The anchors of a page's headings, as a Markdown host makes them: lower
    case, punctuation dropped, blanks as hyphens, a repeat numbered."""
    seen = {}
    found = set()
    for heading in HEADING.findall(FENCE.sub("", text)):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else "%s-%d" % (slug, count))
    return found


def relative_links(text):
    return [target for target in LINK.findall(prose(text)) if not re.match(r"[a-z][a-z0-9+.-]*:", target, re.I)]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class LinksTest(unittest.TestCase):

    def test_the_checker_finds_links_and_anchors_as_a_reader_follows_them(self):
        text = ("# Using `tessary-diag` (and its doctor)\n## The MSI\n## The MSI\n"
                "See [a](a.md), ![p](docs/p.png \"title\"), [b](b.md#x), [w](https://example.test/), "
                "[mail](mailto:x@example.test), `[not](code.md)`.\n```\n[nor](fenced.md)\n```\n")
        self.assertEqual(relative_links(text), ["a.md", "docs/p.png", "b.md#x"])
        self.assertEqual(anchors(text), {"using-tessary-diag-and-its-doctor", "the-msi", "the-msi-1"})

    def test_every_relative_link_resolves(self):
        for page in pages():
            text = read(page)
            for target in relative_links(text):
                with self.subTest(page=os.path.relpath(page, SOURCE), link=target):
                    path, _, anchor = target.partition("#")
                    resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                    self.assertTrue(resolved.startswith(SOURCE + os.sep), "leads out of the checkout")
                    self.assertTrue(os.path.exists(resolved), "no such file: " + os.path.relpath(resolved, SOURCE))
                    if anchor:
                        self.assertTrue(resolved.endswith(".md"), "an anchor on a file that is no page")
                        self.assertIn(anchor, anchors(read(resolved)), "no such heading")

    def test_the_readme_is_an_entry_page(self):
        # What a person reads first: the manuals are in docs/.
        lines = read(os.path.join(SOURCE, "README.md")).count("\n")
        self.assertLessEqual(lines, 250, "README.md has grown to a manual again: move the section into docs/")


if __name__ == "__main__":
    unittest.main()
