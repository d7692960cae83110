#!/usr/bin/python3
"""Writes the tree control's golden pictures (tests/data/revuriz/tree/*.png)
from the tree's drawing rules, independently of the control's code.

A tree of LabelTree rows (tests/support/LabelTree.h) is drawn on white:
Arial 9 points is DejaVu Sans at 12 pixels, a row 15 pixels high (ascent
12 + descent 3), a label's baseline 12 below its row top, its text from the
glyph reference of tests/render/draw_text_reference.py. Per row, top to
bottom in display order (the hidden root has no row):
- lines (flag 0x4; not the root, not a top-level entry under a hidden
  root): at x = indent + 10 the entry's own vertical line, over the whole
  row when it has a next sibling, else from the row top to the middle
  (top + height // 2); one indent further left for each ancestor up to, not
  including, the top-level ancestor under a hidden root, a whole-row line
  where that ancestor has a next sibling; then the horizontal line from
  indent + 10 to indent + 16 at the middle (one-pixel lines, end excluded);
- the expand box (flag 0x8; entries with children or the expandable flag):
  9 x 9 at x = indent + 6, y = middle - 4, picture 166 expanded, 167 not;
- the folder icon (flag 0x2): 16 x 16 at the row top, x = indent + 18 under
  a parent that is not the hidden root, else 2; 165 expanded, 164 not;
- the label (LabelTree's DrawEntry): a selected row's label rectangle
  (label offset to the right edge) filled with (192, 192, 192), then the
  text at the label offset: indent + 2; with icons indent + 22, or + 40
  under a parent that is not the hidden root; else with lines or boxes
  indent + 17.
depth = ancestors below the root, one more under a shown root without icons;
indent = depth x 16. The pictures come from revuriz/res (make_tree_pictures.py).

Run with Debian's python3 (python3-freetype, python3-numpy, python3-pil).
"""
import os
import struct
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "render"))
import draw_text_reference as glyphs  # noqa: E402

OUT = os.path.join(ROOT, "tests", "data", "revuriz", "tree")
RES = os.path.join(ROOT, "revuriz", "res")
WIDTH, HEIGHT = 160, 120
ROW, BASELINE = 15, 12
INDENT = 16
SHOW_ROOT, ICONS, LINES, BOXES = 0x1, 0x2, 0x4, 0x8
GREY = (192, 192, 192)


def read_dib(name):
    data = open(os.path.join(RES, name), "rb").read()
    _, w, h, _, bits = struct.unpack_from("<IiiHH", data, 0)
    assert bits == 24
    stride = (w * 3 + 3) & ~3
    out = np.zeros((h, w, 3), np.uint8)
    for row in range(h):
        line = data[40 + row * stride: 40 + row * stride + w * 3]
        px = np.frombuffer(line, np.uint8).reshape(w, 3)[:, ::-1]
        out[h - 1 - row] = px
    return out


PICTURES = {164: read_dib("tree_folder_closed.dib"), 165: read_dib("tree_folder_open.dib"),
            166: read_dib("tree_box_expanded.dib"), 167: read_dib("tree_box_collapsed.dib")}


class Entry:
    def __init__(self, label, children=(), expanded=False, expandable=False, selected=False):
        self.label, self.children = label, list(children)
        self.expanded, self.expandable, self.selected = expanded, expandable, selected
        self.parent = None
        for c in self.children:
            c.parent = self

    def next_sibling(self):
        if not self.parent:
            return None
        sibs = self.parent.children
        i = sibs.index(self)
        return sibs[i + 1] if i + 1 < len(sibs) else None


class Canvas:
    """The tree's window: pixels, with the view's top at content y `origin`."""

    def __init__(self, origin):
        self.px = np.full((HEIGHT, WIDTH, 3), 255, np.uint8)
        self.origin = origin
        self.text = Image.new("L", (WIDTH, HEIGHT), 255)

    def fill(self, x0, y0, x1, y1, colour):
        y0, y1 = y0 - self.origin, y1 - self.origin
        x0, x1, y0, y1 = max(x0, 0), min(x1, WIDTH), max(y0, 0), min(y1, HEIGHT)
        if x0 < x1 and y0 < y1:
            self.flush_text()
            self.px[y0:y1, x0:x1] = colour

    def picture(self, pid, x, y):
        pic = PICTURES[pid]
        h, w = pic.shape[:2]
        for r in range(h):
            yy = y + r - self.origin
            if 0 <= yy < HEIGHT:
                for c in range(w):
                    if 0 <= x + c < WIDTH:
                        self.flush_text()
                        self.px[yy, x + c] = pic[r, c]

    def write(self, text, x, baseline):
        glyphs.draw_line(self.text, FONT, text.encode("cp1252"), x, baseline - self.origin, False)

    def flush_text(self):
        mask = np.array(self.text) == 0
        if mask.any():
            self.px[mask] = (0, 0, 0)
            self.text = Image.new("L", (WIDTH, HEIGHT), 255)

    def image(self):
        self.flush_text()
        return Image.fromarray(self.px, "RGB")


FONT = glyphs.Font("DejaVuSans", 0, 12)


def shown_rows(root, flags):
    rows = []

    def walk(e):
        if e is not root or flags & SHOW_ROOT:
            rows.append(e)
        if e.children and (e.expanded or (e is root and not flags & SHOW_ROOT)):
            for c in e.children:
                walk(c)
    walk(root)
    return rows


def draw_tree(root, flags, origin=0, root_label="Root"):
    canvas = Canvas(origin)
    hidden = not flags & SHOW_ROOT

    def depth(e):
        if e is root:
            return 0
        d, p = 0, e.parent
        while p is not root:
            d, p = d + 1, p.parent
        return d + (1 if not hidden and not flags & ICONS else 0)

    def real_parent(e):
        return e.parent is not None and not (e.parent is root and hidden)

    def label_offset(e):
        ind = depth(e) * INDENT
        if flags & ICONS:
            return ind + (40 if real_parent(e) else 22)
        if flags & (LINES | BOXES):
            return ind + 17
        return ind + 2

    top = 0
    for e in shown_rows(root, flags):
        if top >= origin + HEIGHT:
            break
        ind = depth(e) * INDENT
        mid = top + ROW // 2
        if flags & LINES and e is not root and not (e.parent is root and hidden):
            x = ind + 10
            canvas.fill(x, top, x + 1, top + ROW if e.next_sibling() else mid, (0, 0, 0))
            a = e.parent
            while a is not None and a is not root and not (a.parent is root and hidden):
                x -= INDENT
                if a.next_sibling():
                    canvas.fill(x, top, x + 1, top + ROW, (0, 0, 0))
                a = a.parent
            canvas.fill(ind + 10, mid, ind + 16, mid + 1, (0, 0, 0))
        if flags & BOXES and (e.children or e.expandable):
            canvas.picture(166 if e.expanded else 167, ind + 6, mid - 4)
        if flags & ICONS:
            canvas.picture(165 if e.expanded else 164, ind + 18 if real_parent(e) else 2, top)
        if top + ROW > origin:
            lx = label_offset(e)
            if e.selected:
                canvas.fill(lx, top, WIDTH, top + ROW, GREY)
            canvas.write(root_label if e is root else e.label, lx, top + BASELINE)
        top += ROW
    return canvas.image()


def sample(expanded=True, selected=None, zeta=False):
    """The sample tree of frTree_test.cpp's pictures (zeta: Zeta expanded)."""
    gamma = Entry("Gamma", [Entry("Delta")], expanded=expanded)
    alpha = Entry("Alpha", [Entry("Beta"), gamma, Entry("Epsilon", expandable=True)], expanded=expanded)
    root = Entry("Root", [alpha, Entry("Zeta", [Entry("Eta")], expanded=zeta), Entry("Theta")], expanded=True)
    if selected:
        stack = [root]
        while stack:
            e = stack.pop()
            e.selected = e.label == selected
            stack.extend(e.children)
    return root


def flat(count):
    return Entry("Root", [Entry("Row %d" % i) for i in range(count)], expanded=True)


PICTURES_OUT = [
    ("default", lambda: draw_tree(sample(), 0x800A0)),
    ("root_shown_expanded", lambda: draw_tree(sample(), SHOW_ROOT | ICONS | LINES | BOXES)),
    ("root_shown_collapsed", lambda: draw_tree(sample(expanded=False), SHOW_ROOT | ICONS | LINES | BOXES)),
    ("root_hidden_expanded", lambda: draw_tree(sample(), ICONS | LINES | BOXES)),
    ("root_hidden_collapsed", lambda: draw_tree(sample(expanded=False), ICONS | LINES | BOXES)),
    ("selected", lambda: draw_tree(sample(selected="Gamma"), LINES | BOXES)),
    # One row down: the root's icon, a pixel taller than its row, shows.
    ("root_shown_scrolled", lambda: draw_tree(sample(zeta=True), SHOW_ROOT | ICONS | LINES | BOXES,
                                                           origin=15)),
    ("far_40000", lambda: draw_tree(flat(70000), SHOW_ROOT | LINES | BOXES, origin=40000)),
    ("far_1000000", lambda: draw_tree(flat(70000), SHOW_ROOT | LINES | BOXES, origin=1000000)),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in PICTURES_OUT:
        make().save(os.path.join(OUT, name + ".png"))


if __name__ == "__main__":
    main()
