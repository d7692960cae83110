#!/usr/bin/env python3
"""Checks the type reference pages of a folder, every *.htm in it.

  refpages_check.py FOLDER SOURCE...

- Tags balance, with HTML's optional end tags of td and tr and the void
  elements (br, col, meta).
- Every '&' starts a character reference; a named one may lack its ';'
  (the pages write "&nbsp" so, as HTML allows).
- Every comment line read back ("// " and the text, "See also" lines
  aside) is the text of a "//" comment of the declaration sources, with a
  leading "+", "+f" or "+s" directive left out.
- Every href names a page of the folder and an anchor (<a name>) on it.
"""

import html.entities
import html.parser
import pathlib
import re
import sys

VOID = {"br", "col", "meta"}
# A start tag of the key closes the open elements of the value first.
IMPLIED_CLOSE = {"td": {"td"}, "tr": {"td", "tr"}}
# An end tag of the key closes these open elements first.
END_CLOSES = {"tr": {"td"}, "table": {"td", "tr"}}
REFERENCE = re.compile(r"&(#[0-9]+;|#[xX][0-9a-fA-F]+;|([A-Za-z][A-Za-z0-9]*)(;?))")


class Page(html.parser.HTMLParser):
    def __init__(self, name):
        super().__init__(convert_charrefs=True)
        self.name = name
        self.stack = []
        self.errors = []
        self.anchors = set()
        self.hrefs = []
        self.text = []

    def error(self, message):
        self.errors.append(f"{self.name}:{self.getpos()[0]}: {message}")

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a":
            if "name" in attrs:
                self.anchors.add(attrs["name"])
            if "href" in attrs:
                self.hrefs.append((self.getpos()[0], attrs["href"]))
        if tag in VOID:
            return
        closes = IMPLIED_CLOSE.get(tag, set())
        while self.stack and self.stack[-1] in closes:
            self.stack.pop()
        self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        closes = END_CLOSES.get(tag, set())
        while self.stack and self.stack[-1] in closes and self.stack[-1] != tag:
            self.stack.pop()
        if not self.stack or self.stack[-1] != tag:
            self.error(f"</{tag}> closes {self.stack[-1] if self.stack else 'nothing'}")
            return
        self.stack.pop()

    def handle_data(self, data):
        self.text.append(data)


def source_comments(sources):
    """Every text a comment line of the sources may read back as."""
    texts = set()
    for source in sources:
        for line in pathlib.Path(source).read_text(encoding="latin-1").splitlines():
            line = line.strip()
            if not line.startswith("//"):
                continue
            body = line[2:]
            texts.add(body)
            for directive in ("+f", "+s", "+"):
                if body.startswith(directive):
                    texts.add(body[len(directive):])
                    break
    return texts


def check(folder, sources):
    errors = []
    comments = source_comments(sources)
    pages = {}
    for path in sorted(folder.glob("*.htm")):
        raw = path.read_text(encoding="latin-1")
        for match in re.finditer("&", raw):
            ref = REFERENCE.match(raw, match.start())
            line = raw.count("\n", 0, match.start()) + 1
            if not ref:
                errors.append(f"{path.name}:{line}: '&' starts no character reference")
            elif ref.group(2) and ref.group(2) not in html.entities.name2codepoint:
                errors.append(f"{path.name}:{line}: unknown reference &{ref.group(2)}")
        page = Page(path.name)
        page.feed(raw)
        page.close()
        errors += page.errors
        if page.stack:
            errors.append(f"{path.name}: left open: {' '.join(page.stack)}")
        for line in "".join(page.text).splitlines():
            if line.startswith("// ") and not line.startswith("// See also"):
                if line[3:] not in comments:
                    errors.append(f"{path.name}: comment read back as {line[3:]!r}, no such comment")
        pages[path.name] = page
    for name, page in pages.items():
        for line, href in page.hrefs:
            target, _, anchor = href.partition("#")
            if target not in pages:
                errors.append(f"{name}:{line}: {href}: no page {target}")
            elif anchor not in pages[target].anchors:
                errors.append(f"{name}:{line}: {href}: no anchor {anchor} on {target}")
    if not pages:
        errors.append(f"{folder}: no pages")
    return errors


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    errors = check(pathlib.Path(sys.argv[1]), sys.argv[2:])
    for error in errors:
        print(error)
    print(f"{sys.argv[1]}: {'ok' if not errors else f'{len(errors)} faults'}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
