#!/usr/bin/env python3
"""Writes GlTextureTablesReference.inc: the OpenGL device's alpha and tint
tables and the RGBA conversion of a small map, worked out from their stated
rules, for GlTextures_test.cpp.

Tables, for a level L (255 leaves every table the identity):
- alpha: entry i = i * L / 255;
- tint of an unsigned map: 255 - L * (255 - i) / 255;
- tint of a signed map: -((L * 128 - i * L) / 255) - 128, taken as a byte;
every division truncating toward zero, as C's integer division does.

Conversion of a map (texels B, G, R, extra; an 8-bit plane or none):
- a grey-scale map with a plane: R = G = B = A = tint[plane];
- a map with alpha and a plane: tinted colour, A = alpha[plane]; in mask
  mode a texel whose colour has no bit in 0xF8F8F8 becomes white, A = 0;
- any other map: tinted colour, A = 255;
- with a plane (alpha and grey-scale maps) a plane value of 0 gives A = 1;
- in mask mode an unsigned map's black texels get A = 0, and from the third
  row down each texel with A = 0 takes the colour of the first visible texel
  among the one above, the one above-right and the one to its right (inside
  the image).

Run: /usr/bin/python3 tests/components/gl_texture_tables_reference.py > tests/components/GlTextureTablesReference.inc
"""

LEVELS = [0, 1, 77, 128, 200, 254, 255]

TX_HAS_ALPHA_COMP = 8
TX_HAS_GREY = 32


def cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def alpha_table(level):
    return [i if level == 255 else cdiv(i * level, 255) for i in range(256)]


def tint_table(level, signed):
    out = []
    for i in range(256):
        if level == 255:
            v = i
        elif signed:
            v = -cdiv(level * 128 - i * level, 255) - 128
        else:
            v = 255 - cdiv(level * (255 - i), 255)
        out.append(v & 0xFF)
    return out


# A 4 x 5 map: colours in rows, a black texel (0x000007) at (1, 2) and
# another at (3, 4), a plane that has a 0 at (2, 0).
W, H = 4, 5
TEXELS = [
    [(0x10, 0x20, 0x30), (0x40, 0x50, 0x60), (0x70, 0x80, 0x90), (0xA0, 0xB0, 0xC0)],
    [(0xFF, 0x00, 0x80), (0x01, 0x02, 0x03), (0x20, 0x40, 0x60), (0x90, 0x90, 0x90)],
    [(0x33, 0x66, 0x99), (0x07, 0x07, 0x07), (0x08, 0x00, 0x00), (0x55, 0xAA, 0x11)],
    [(0x12, 0x34, 0x56), (0x78, 0x9A, 0xBC), (0xDE, 0xF0, 0x0F), (0x00, 0x00, 0x00)],
    [(0x44, 0x44, 0x44), (0x88, 0x11, 0x22), (0x00, 0x06, 0x00), (0x00, 0x00, 0x00)],
]
PLANE = [
    [200, 100, 0, 255],
    [1, 2, 3, 4],
    [128, 64, 32, 16],
    [90, 91, 92, 93],
    [250, 0, 7, 8],
]

# (name, flags, plane, signed, mask, alpha level, tint level)
CASES = [
    ("plain", 0, False, False, False, 255, 255),
    ("plainTinted", 0, False, False, False, 255, 100),
    ("plainSignedTinted", 0, False, True, False, 255, 100),
    ("plainMask", 0, False, False, True, 255, 255),
    ("plainMaskSigned", 0, False, True, True, 255, 255),
    ("alpha", TX_HAS_ALPHA_COMP, True, False, False, 128, 255),
    ("alphaMask", TX_HAS_ALPHA_COMP, True, False, True, 200, 50),
    ("alphaNoPlane", TX_HAS_ALPHA_COMP, False, False, False, 128, 255),
    ("grey", TX_HAS_GREY, True, False, False, 255, 90),
    ("greyNoPlane", TX_HAS_GREY, False, False, False, 255, 90),
]


def black(c):
    b, g, r = c
    return ((b | g << 8 | r << 16) & 0xF8F8F8) == 0


def convert(flags, has_plane, signed, mask, alevel, tlevel):
    at = alpha_table(alevel)
    tt = tint_table(tlevel, signed)
    grey = has_plane and (flags & TX_HAS_GREY)
    alpha = has_plane and not grey and (flags & (TX_HAS_ALPHA_COMP | 16))
    out = [[None] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            b, g, r = TEXELS[y][x]
            p = PLANE[y][x]
            keyed = mask and black(TEXELS[y][x]) and not signed
            a = 255
            if grey:
                r = g = b = a = tt[p]
            else:
                r, g, b = tt[r], tt[g], tt[b]
                if alpha:
                    a = at[p]
                    if mask and black(TEXELS[y][x]):
                        r = g = b = 255
                        keyed = True
            if (grey or alpha) and p == 0:
                a = 1
            if keyed:
                a = 0
            out[y][x] = [r, g, b, a]
    if mask and not signed:
        for y in range(2, H):
            for x in range(W):
                if out[y][x][3] != 0:
                    continue
                cands = [(x, y - 1)]
                if x + 1 < W:
                    cands += [(x + 1, y - 1), (x + 1, y)]
                for cx, cy in cands:
                    n = out[cy][cx]
                    if n[3] != 0:
                        out[y][x][0:3] = n[0:3]
                        break
    return [v for row in out for t in row for v in t]


def hexbytes(values):
    return ", ".join("0x%02X" % v for v in values)


def main():
    print("// Written by gl_texture_tables_reference.py from the tables' and the conversion's rules;")
    print("// do not edit.")
    print("struct GlTableReference {")
    print("  INT32 level;")
    print("  UINT8 alpha[256];")
    print("  UINT8 tint[256];")
    print("  UINT8 tintSigned[256];")
    print("};")
    print("const GlTableReference kGlTableReference[] = {")
    for level in LEVELS:
        print("    {%d," % level)
        print("     {%s}," % hexbytes(alpha_table(level)))
        print("     {%s}," % hexbytes(tint_table(level, False)))
        print("     {%s}}," % hexbytes(tint_table(level, True)))
    print("};")
    print("constexpr INT32 kGlFixtureWidth = %d, kGlFixtureHeight = %d;" % (W, H))
    print("const UINT8 kGlFixtureTexels[] = {%s};" % hexbytes(
        [v for row in TEXELS for (b, g, r) in row for v in (b, g, r, 0xEE)]))
    print("const UINT8 kGlFixturePlane[] = {%s};" % hexbytes([v for row in PLANE for v in row]))
    print("struct GlConvertReference {")
    print("  const char* name;")
    print("  UINT8 flags;")
    print("  BOOL plane, isSigned, maskMode;")
    print("  INT32 alphaLevel, tintLevel;")
    print("  UINT8 rgba[%d];" % (W * H * 4))
    print("};")
    print("const GlConvertReference kGlConvertReference[] = {")
    for name, flags, plane, signed, mask, al, tl in CASES:
        print("    {\"%s\", %d, %s, %s, %s, %d, %d," % (name, flags, "TRUE" if plane else "FALSE",
                                                     "TRUE" if signed else "FALSE", "TRUE" if mask else "FALSE",
                                                     al, tl))
        print("     {%s}}," % hexbytes(convert(flags, plane, signed, mask, al, tl)))
    print("};")


main()
