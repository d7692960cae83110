#!/usr/bin/python3
"""Writes the golden pictures of the drawing device's text (text_sans.png,
text_serif.png, text_mono.png in tests/data/render) and text_metrics.inc
beside this script.

Each picture holds, for 8, 9, 10, 12 and 24 points (pixel heights
(points * 96) // 72 at 96 pixels per inch) and regular, bold and italic
type, a pangram and code page 1252's upper half (0x80 to 0xFF, 32 characters
a line), black on white. The faces are the DejaVu files the font table is
made from: DejaVu Sans for "Arial", DejaVu Serif for "MS Serif", DejaVu Sans
Mono for "Courier". FreeType (through Debian's python3-freetype) rasterises
each glyph alone at the pixel height, hinted for one bit per pixel; its
bitmap lies bitmap_left right of the pen and its top row bitmap_top above the
baseline, the pen moves by the glyph's advance, and italic moves each ink
pixel of row y right by floor((baseline - y) / 4). Ascent and descent are
the size's ascender and descender rounded up to whole pixels; a line's
baseline lies ascent below its top, and the next line starts ascent +
descent + external leading further down (external leading: the size's line
height, rounded up, less ascent and descent, not below 0). Pillow writes the
pictures. (Pillow's own one-bit glyph masks are not used for placement: its
offsets put some glyphs a row away from FreeType's bitmap origin, the
currency sign at 10 pixels among them.)

Run with Debian's python3 (python3-freetype, python3-pil).
"""
import os

import freetype
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "render")
FONTS = "/usr/share/fonts/truetype/dejavu"
FACES = [("sans", 1, "DejaVuSans"), ("serif", 2, "DejaVuSerif"), ("mono", 3, "DejaVuSansMono")]
POINTS = [8, 9, 10, 12, 24]
STYLES = [0, 1, 2]  # regular, bold, italic
PANGRAM = b"The quick brown fox jumps over the lazy dog 0123456789!?"
LINES = [PANGRAM] + [bytes(range(c, c + 32)) for c in range(0x80, 0x100, 32)]
WIDTH, MARGIN = 1200, 4
UNDEFINED_1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def unicode_of(byte):
    if byte in UNDEFINED_1252:
        return chr(byte)
    return bytes([byte]).decode("cp1252")


class Font:
    def __init__(self, face, bold, pixels):
        name = face + ("-Bold" if bold else "") + ".ttf"
        self.face = freetype.Face(os.path.join(FONTS, name))
        self.face.set_pixel_sizes(0, pixels)
        self.glyphs = {}

    def metrics(self):
        m = self.face.size
        up = lambda v: (v + 63) // 64
        ascent, descent = up(m.ascender), up(-m.descender)
        return ascent, descent, max(0, up(m.height) - ascent - descent)

    def glyph(self, ch):
        """(advance, left, top, ink rows as strings of 0 and 1)"""
        if ch not in self.glyphs:
            self.face.load_char(ch, freetype.FT_LOAD_DEFAULT | freetype.FT_LOAD_TARGET_MONO)
            g = self.face.glyph
            g.render(freetype.FT_RENDER_MODE_MONO)
            b = g.bitmap
            buf = b.buffer
            rows = ["".join(str((buf[y * b.pitch + x // 8] >> (7 - x % 8)) & 1) for x in range(b.width))
                    for y in range(b.rows)]
            self.glyphs[ch] = ((g.advance.x + 32) >> 6, g.bitmap_left, g.bitmap_top, rows)
        return self.glyphs[ch]

    def width(self, text):
        return sum(self.glyph(unicode_of(b))[0] for b in text)


def draw_line(image, f, text, x, baseline, italic):
    pen = x
    for byte in text:
        advance, left, top, rows = f.glyph(unicode_of(byte))
        for gy, row in enumerate(rows):
            y = baseline - top + gy
            shear = (baseline - y) // 4 if italic else 0
            for gx, bit in enumerate(row):
                px = pen + left + gx + shear
                if bit == "1" and 0 <= px < image.width and 0 <= y < image.height:
                    image.putpixel((px, y), 0)
        pen += advance


def main():
    os.makedirs(OUT, exist_ok=True)
    rows = []
    for face_name, index, face in FACES:
        plan = []
        y = MARGIN
        for points in POINTS:
            pixels = (points * 96) // 72
            for style in STYLES:
                f = Font(face, style & 1, pixels)
                ascent, descent, leading = f.metrics()
                for text in LINES:
                    plan.append((f, text, y + ascent, style & 2))
                    y += ascent + descent + leading
                rows.append((index, points, style, ascent, descent, leading, f.width(PANGRAM)))
        image = Image.new("L", (WIDTH, y + MARGIN), 255)
        for f, text, baseline, italic in plan:
            draw_line(image, f, text, MARGIN, baseline, italic)
        image.convert("RGB").save(os.path.join(OUT, f"text_{face_name}.png"))
    with open(os.path.join(HERE, "TextMetricsReference.inc"), "w") as out:
        out.write("// Written by tests/render/draw_text_reference.py; do not edit.\n")
        out.write("// font index, points, style, ascent, descent, external leading, pangram width\n")
        out.write("static const TextMetricsCase kTextMetricsCases[] = {\n")
        for r in rows:
            out.write("    {%d, %d, %d, %d, %d, %d, %d},\n" % r)
        out.write("};\n")


if __name__ == "__main__":
    main()
