#!/usr/bin/env python3
"""Independent reference of the LWF wavelet codec, in plain Python.

Written from the format's description, apart from the C++ codec: the sample
conversions, the wavelet transform over the whole coded rectangle (not strip
by strip), the bit-plane coder's walk for encoding and decoding, the header
and the strip framing with its rate control. It writes golden streams, their
input pictures and their decoded pictures (full, half and quarter size) into
tests/data/texture/, which the codec's tests compare with byte for byte.

Run: python3 tests/texture/lwf_reference.py [OUTPUT_FOLDER]
CI does not run it; its outputs are checked in.
"""
import os
import struct
import sys
import zlib

END, FILLER, ESCAPE = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFF00
NO_LIMIT = 0x6FFFFFFF


def wrap16(v):
    return ((v + 0x8000) & 0xFFFF) - 0x8000


# ---------------------------------------------------------------- pictures
def write_png(path, width, height, channels, data):
    kind = {1: 0, 3: 2, 4: 6}[channels]
    raw = b"".join(b"\0" + bytes(data[y * width * channels:(y + 1) * width * channels]) for y in range(height))

    def chunk(tag, payload):
        return struct.pack(">I", len(payload)) + tag + payload + struct.pack(">I", zlib.crc32(tag + payload))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def test_picture(width, height, channels, seed):
    """Smooth ramps, an edge, a disc and noise: bytes, channels per pixel."""
    out = []
    for y in range(height):
        for x in range(width):
            for c in range(channels):
                seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
                v = x * 5 + y * (3 + c) + (70 if x > width // 2 else 0)
                if (x - width // 3) ** 2 + (y - height // 2) ** 2 < (width // 5) ** 2:
                    v = 200 - c * 40
                v += (seed >> 16) % 13
                out.append(v & 255)
    return out


# ---------------------------------------------------------------- samples
COMPONENTS = {1: 1, 2: 3, 4: 3, 5: 4, 6: 3, 7: 4, 8: 3}
FORMAT_BYTES = {0: 1, 2: 4, 3: 4, 5: 3, 16: 3, 17: 4, 19: 3}


def rgb_of(fmt, p):
    if fmt == 17:
        return p[1], p[2], p[3]
    if fmt == 19:
        return p[2], p[1], p[0]
    return p[0], p[1], p[2]


def to_samples(fmt, cs, p):
    if cs == 2:
        r, g, b = rgb_of(fmt, p)
        y = r + 2 * g + b - 512
        return [y, (y >> 2) - (b - 128), (y >> 2) - (r - 128)]
    if cs == 6:
        r, g, b = rgb_of(fmt, p)
        return [((r + 2 * g + b) >> 2) - 128, r - g, b - g]
    if cs == 7:
        r, g, b = p[0], p[1], p[2]
        return [((r + 2 * g + b) >> 2) - 128, r - g, b - g, p[3] - 128]
    return [v - 128 for v in p[:COMPONENTS[cs]]]


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def from_samples(fmt, cs, s):
    """Output bytes of one pixel."""
    if cs == 1:
        g = clamp(s[0] + 128)
        return {0: [g], 16: [g, g, g], 19: [g, g, g], 17: [0, g, g, g]}[fmt]
    if cs in (2, 6):
        if cs == 2:
            y4 = s[0] >> 2
            b = (y4 - s[1]) + 128
            r = (y4 - s[2]) + 128
            g = ((s[0] - (r - 128) - (b - 128)) >> 1) + 128
        else:
            g = s[0] + 128 - ((s[1] + s[2]) >> 2)
            r = s[1] + g
            b = s[2] + g
        r, g, b = clamp(r), clamp(g), clamp(b)
        return {0: [(r + 2 * g + b) >> 2], 16: [r, g, b], 17: [0, r, g, b], 19: [b, g, r]}[fmt]
    return [clamp(v + 128) for v in s]


def coded_layout(width, height, levels, strip_mode):
    b = 1 << levels
    cw = -(-width // b) * b
    if cw < 2 * b:
        cw += b
    ch = -(-height // b) * b
    if ch < 2 * b:
        ch += b
        strip_mode = False
    if strip_mode:
        return cw, ch, b, -(-height // b)
    return cw, ch, ch, 1


def image_samples(pixels, width, height, fmt, cs, cw, ch):
    """planes[c][y][x] over the coded rectangle."""
    n = COMPONENTS[cs]
    bpp = FORMAT_BYTES[fmt]
    planes = [[[0] * cw for _ in range(ch)] for _ in range(n)]
    for y in range(height):
        for x in range(cw):
            sx = min(x, width - 1)
            s = to_samples(fmt, cs, pixels[(y * width + sx) * bpp:(y * width + sx + 1) * bpp])
            for c in range(n):
                planes[c][y][x] = s[c]
    smooth = cs in (1, 4, 6, 8)
    for y in range(height, ch):
        for c in range(n):
            p = planes[c][y - 1]
            o = planes[c][y]
            if not smooth:
                o[:] = p[:]
                continue
            if width == 1:
                o[0] = p[0]
            else:
                o[0] = (5 * p[1] + 11 * p[0]) >> 4
                for x in range(1, width - 1):
                    o[x] = (5 * p[x + 1] + 5 * p[x] + 6 * p[x - 1]) >> 4
                o[width - 1] = (p[width - 2] + p[width - 1]) >> 1
            for x in range(width, cw):
                o[x] = o[width - 1]
    return planes


# ---------------------------------------------------------------- transform
def lift(x):
    n = len(x)
    x = list(x)
    for k in range(1, n, 2):
        right = x[k + 1] if k + 1 < n else x[k - 1]
        x[k] = wrap16(x[k] - ((x[k - 1] + right + 1) >> 1))
    for k in range(0, n, 2):
        left = x[k - 1] if k > 0 else x[k + 1]
        x[k] = wrap16(x[k] + ((left + x[k + 1] + 2) >> 2))
    return x


def unlift(x):
    n = len(x)
    x = list(x)
    for k in range(0, n, 2):
        left = x[k - 1] if k > 0 else x[k + 1]
        x[k] = wrap16(x[k] - ((left + x[k + 1] + 2) >> 2))
    for k in range(1, n, 2):
        right = x[k + 1] if k + 1 < n else x[k - 1]
        x[k] = wrap16(x[k] + ((x[k - 1] + right + 1) >> 1))
    return x


def forward(plane, levels):
    h, w = len(plane), len(plane[0])
    for level in range(1, levels + 1):
        s = 1 << (level - 1)
        rows, cols = range(0, h, s), range(0, w, s)
        for r in rows:
            line = lift([plane[r][c] for c in cols])
            for i, c in enumerate(cols):
                plane[r][c] = line[i]
        for c in cols:
            line = lift([plane[r][c] for r in rows])
            for i, r in enumerate(rows):
                plane[r][c] = line[i]


def inverse(plane, levels, keep):
    h, w = len(plane), len(plane[0])
    for level in range(levels, keep, -1):
        s = 1 << (level - 1)
        rows, cols = range(0, h, s), range(0, w, s)
        for c in cols:
            line = unlift([plane[r][c] for r in rows])
            for i, r in enumerate(rows):
                plane[r][c] = line[i]
        for r in rows:
            line = unlift([plane[r][c] for c in cols])
            for i, c in enumerate(cols):
                plane[r][c] = line[i]


# ---------------------------------------------------------------- bits
class Writer:
    """Bytes of the stream with its byte limit, a strip's own limit, and the
    word framing of coded data."""

    def __init__(self, limit):
        self.out = bytearray()
        self.limit = limit
        self.strip_limit = None
        self.strip_done = 0
        self.stop = False
        self.acc = 0
        self.count = 0

    def put(self, value, size):
        if self.stop:
            return
        if self.strip_limit is not None and self.strip_done + size > self.strip_limit:
            self.stop = True
            return
        if len(self.out) + size > self.limit:
            self.stop = True
            return
        self.out += value.to_bytes(size, "big")
        self.strip_done += size

    def data_word(self, w):
        if w < ESCAPE:
            self.put(w, 4)
            return
        left = self.limit - len(self.out)
        if self.strip_limit is not None:
            left = min(left, self.strip_limit - self.strip_done)
        if left < 8:
            self.put(FILLER, 4)
        else:
            self.put(ESCAPE, 4)
            self.put(w, 4)

    def bit(self, b):
        if self.stop:
            return b
        self.acc = (self.acc << 1) | (b & 1)
        self.count += 1
        if self.count == 32:
            self.data_word(self.acc)
            self.acc = self.count = 0
        return b & 1

    def begin_strip(self, strip_limit):
        self.strip_limit = strip_limit
        self.strip_done = 0
        self.stop = False
        self.acc = self.count = 0

    def end_strip(self):
        if not self.stop and self.count:
            self.data_word(self.acc << (32 - self.count))
        self.acc = self.count = 0
        if self.strip_limit is not None:
            self.strip_limit += 4
        self.stop = False
        self.put(END, 4)


class Reader:
    def __init__(self, data, at, limit):
        self.data, self.at, self.limit = data, at, limit
        self.stop = False
        self.end_seen = False
        self.acc = 0
        self.count = 0
        self.done = 0

    def u32(self):
        if self.stop:
            return 0
        if self.at + 4 > len(self.data) or (self.limit is not None and self.done + 4 > self.limit):
            self.stop = True
            return 0
        v = int.from_bytes(self.data[self.at:self.at + 4], "big")
        self.at += 4
        self.done += 4
        return v

    def word(self):
        while True:
            w = self.u32()
            if self.stop:
                return 0
            if w < ESCAPE:
                return w
            if w == END:
                self.stop = self.end_seen = True
                return 0
            if w == FILLER:
                continue
            nxt = self.u32()
            if self.stop:
                return 0
            if w == ESCAPE:
                return nxt

    def bit(self, _=0):
        if self.count == 0:
            w = self.word()
            if self.stop:
                return 0
            self.acc, self.count = w, 32
        self.count -= 1
        return (self.acc >> self.count) & 1


# ---------------------------------------------------------------- coder
def passes(q, j):
    h = j // 2
    if q <= 512:
        return h + q * (j - h + 1) // 512 - 1
    if q <= 900:
        return j + j * (q - 512) // 388
    return 2 * j + j * (q - 900) // 124


def quality(d, j):
    h = j // 2
    if d < h - 1:
        return 0
    if d <= j:
        return ((d - h + 1) * 512) // (j - h + 1)
    if d <= 2 * j:
        return (d - j) * 388 // j + 512
    return (d - 2 * j) * 124 // j + 900


def entry_places(levels):
    """(x, y) in the block of every entry, in quadtree order."""
    b = 1 << levels
    n_entries = b * b
    info = [None] * n_entries  # (level, ox, oy, u, v)
    places = [(0, 0)] * n_entries
    for e, (ox, oy) in ((1, (1, 0)), (2, (0, 1)), (3, (1, 1))):
        info[e] = (levels, ox, oy, 0, 0)
    for n in range(1, n_entries):
        if n >= 4:
            level, ox, oy, u, v = info[n >> 2]
            t = n & 3
            info[n] = (level - 1, ox, oy, 2 * u + (t & 1), 2 * v + (t >> 1))
        level, ox, oy, u, v = info[n]
        places[n] = ((u << level) + (ox << (level - 1)), (v << level) + (oy << (level - 1)))
    return places


class Node:
    __slots__ = ("weight", "smallest", "level", "S", "D", "Sc", "Dc", "entries", "index")


class StripCoder:
    """One strip: coefficients per component as rows of the strip, in
    sign-magnitude while coding."""

    def __init__(self, planes, levels, cs, raw_planes, regions, bonus, io, decode):
        self.io, self.decode, self.levels, self.s = io, decode, levels, raw_planes
        self.planes = planes
        b = 1 << levels
        self.per_block = b * b // 4
        places = entry_places(levels)
        height, width = len(planes[0]), len(planes[0][0])
        self.nodes = []  # per component, per block: list of nodes
        finest = b * b // 16
        for comp, plane in enumerate(planes):
            c = 0
            if comp == 0 and cs in (6, 8):
                c = 1
            if comp == 0 and cs == 7:
                c = 2
            for by in range(0, height, b):
                for bx in range(0, width, b):
                    nodes = []
                    for k in range(self.per_block):
                        nd = Node()
                        nd.index = k
                        nd.entries = [(comp, by + places[4 * k + e][1], bx + places[4 * k + e][0]) for e in range(4)]
                        nd.S, nd.D, nd.Sc, nd.Dc = [False] * 4, [False] * 4, [False] * 4, [False] * 4
                        nodes.append(nd)
                    # base weights of the finest nodes, then up the tree
                    hi, lo = {}, {}
                    for k in range(self.per_block - 1, 0, -1):
                        if k >= finest:
                            orient = (k - finest) // finest + 1
                            base = c if orient == 3 else c + 1
                            lx, ly = places[4 * k + 3]
                            x, y = bx + lx, ly + by  # rows from the strip's first row
                            for (rx, ry, rw, rh) in regions:
                                if x >= rx and y >= ry and x <= rx + rw and y <= ry + rh:
                                    base += bonus
                                    break
                            hi[k], lo[k] = base, base
                        else:
                            hi[k] = max(hi[4 * k + e] for e in range(4))
                            lo[k] = min(lo[4 * k + e] for e in range(4))
                    for k in range(1, self.per_block):
                        level = levels - 1
                        q = 4
                        while q <= k:
                            level -= 1
                            q *= 4
                        nodes[k].weight = hi[k] + level - 1
                        nodes[k].smallest = lo[k]
                        nodes[k].level = max(0, level - 2)
                    nodes[0].weight = max(hi[1], hi[2], hi[3]) + levels
                    nodes[0].smallest = min(lo[1], lo[2], lo[3])
                    nodes[0].level = levels - 2
                    self.nodes.append(nodes)
        self.stopped = False

    # coefficient access, sign-magnitude
    def mag(self, nd, e):
        comp, y, x = nd.entries[e]
        v = self.planes[comp][y][x]
        return min(abs(v), 0x7FFF)

    def neg(self, nd, e):
        comp, y, x = nd.entries[e]
        return 1 if self.planes[comp][y][x] < 0 else 0

    def entry_weight(self, nd, e):
        if nd.index == 0:
            return nd.weight - (0, 1, 1, 2)[e]
        return nd.weight

    def planes_of(self, nd, e):
        m = self.mag(nd, e)
        return m.bit_length() + self.entry_weight(nd, e) if m else 0

    def subtree(self, blk, k):
        nd = blk[k]
        m = max(self.planes_of(nd, e) for e in range(4))
        for e in range(4):
            child = 4 * k + e
            if k > 0 and child < self.per_block:
                m = max(m, self.subtree(blk, child))
        return m

    def descendants(self, blk, nd, e):
        k = nd.index
        if k == 0 and e == 0:
            return max(max(self.planes_of(nd, t) for t in (1, 2, 3)), max(self.subtree(blk, t) for t in (1, 2, 3)))
        child = e if k == 0 else 4 * k + e
        return self.subtree(blk, child) if child < self.per_block else 0

    def bit(self, v):
        b = self.io.bit(v & 1 if not self.decode else 0)
        if self.io.stop:
            self.stopped = True
        return b

    # decoder values (magnitude, sign) kept in self.dec
    def set_value(self, nd, e, m, neg):
        comp, y, x = nd.entries[e]
        self.dec[(comp, y, x)] = (min(m, 0x7FFF), neg)

    def value(self, nd, e):
        comp, y, x = nd.entries[e]
        return self.dec.get((comp, y, x), (0, 0))

    def significance(self, nd, e, i):
        sig = self.bit(0 if self.decode else (self.mag(nd, e) >> i) & 1)
        if self.stopped or not sig:
            return
        sign = self.bit(0 if self.decode else self.neg(nd, e))
        if self.stopped:
            return
        if self.decode:
            m = 1 << i
            if i >= 2:
                m |= 1 << (i - 2)
            if i >= 3:
                m |= 1 << (i - 3)
            self.set_value(nd, e, m, sign)
        nd.Sc[e] = True

    def pass1(self, j):
        for blk, nd in list(self.listed()):
            if all(nd.S):
                continue
            i = j - nd.weight - 1
            for e in range(4):
                if nd.index == 0 and e == 1:
                    if nd.D[0]:
                        break
                    i += 1
                if nd.index == 0 and e == 3:
                    i += 1
                if nd.S[e]:
                    continue
                if i < 0:
                    nd.S[e] = nd.Sc[e] = True
                    continue
                self.significance(nd, e, i)
                if self.stopped:
                    return

    def listed(self):
        return [(self.block_of[id(nd)], nd) for nd in self.lst]

    def pass2(self, j):
        pos = 0
        while pos < len(self.lst) and not self.stopped:
            nd = self.lst[pos]
            blk = self.block_of[id(nd)]
            pos += 1
            while not self.stopped:
                if not any(nd.D):
                    break
                if nd.index == 0 and nd.D[1] and nd.D[2] and nd.D[3]:
                    group = range(1, 4)
                elif all(nd.D):
                    group = range(4)
                else:
                    group = None
                if group is not None:
                    any_set = 0 if self.decode else int(any(self.descendants(blk, nd, e) >= j for e in group))
                    if not self.bit(any_set) or self.stopped:
                        break
                if j - 1 < nd.smallest:
                    nd.D = [False] * 4
                    nd.Dc = [False] * 4
                    break
                again = False
                for e in range(4):
                    if not nd.D[e]:
                        continue
                    split = self.bit(0 if self.decode else int(self.descendants(blk, nd, e) >= j))
                    if self.stopped:
                        return
                    if not split:
                        continue
                    nd.D[e] = nd.Dc[e] = False
                    if nd.index == 0 and e == 0:
                        for t in (1, 2, 3):
                            nd.D[t] = nd.Dc[t] = True
                        for t in (1, 2, 3):
                            b = j - nd.weight - 1 + (1 if t < 3 else 2)
                            if b >= 0:
                                self.significance(nd, t, b)
                                if self.stopped:
                                    return
                        again = True
                        break
                    child = blk[e if nd.index == 0 else 4 * nd.index + e]
                    has = nd.level != 0
                    child.S, child.Sc = [False] * 4, [False] * 4
                    child.D, child.Dc = [has] * 4, [has] * 4
                    for t in range(4):
                        b = j - child.weight - 1
                        if b >= 0:
                            self.significance(child, t, b)
                            if self.stopped:
                                return
                    self.lst.append(child)
                if not again:
                    break

    def pass3(self, j):
        keep = []
        for idx, nd in enumerate(self.lst):
            if self.stopped:
                keep.extend(self.lst[idx:])
                break
            unlink = False
            if any(nd.S):
                o = j - nd.weight - 1
                for e in range(4):
                    v = o + ((0, 1, 1, 2)[e] if nd.index == 0 else 0)
                    if not nd.S[e] or v < 0:
                        continue
                    b = self.bit(0 if self.decode else (self.mag(nd, e) >> v) & 1)
                    if self.stopped:
                        break
                    if self.decode:
                        m, sg = self.value(nd, e)
                        m &= ~(1 << v)
                        if v >= 1:
                            m &= ~(1 << (v - 1))
                        if b:
                            m |= 1 << v
                        if v >= 3:
                            m |= 1 << (v - 3)
                        self.set_value(nd, e, m, sg)
                if self.stopped:
                    keep.extend(self.lst[idx:])
                    break
                o3 = o + (2 if nd.index == 0 else 0)
                unlink = o3 <= 0 and not any(nd.D)
            nd.S, nd.D = list(nd.Sc), list(nd.Dc)
            if not unlink:
                keep.append(nd)
        self.lst = keep

    def raw_tail(self, j, a):
        if a <= 1:
            return max(a, 0)
        counter = 1
        L = self.levels
        for level in range(L - 1, 0, -1):
            q = 4 ** (L - 1 - level)
            for t in range(3):
                for blk in self.nodes:  # components, then blocks in order
                    for k in range(q + t * q, q + (t + 1) * q):
                        nd = blk[k]
                        m = j - nd.weight
                        if m <= 0:
                            continue
                        before = [self.value(nd, e)[0] if self.decode else self.mag(nd, e) for e in range(4)]
                        new = [b & ~((1 << m) - 1) for b in before]
                        for p in range(m - 1, -1, -1):
                            for e in range(4):
                                bit = self.bit(0 if self.decode else (before[e] >> p) & 1)
                                if self.stopped:
                                    break
                                if bit:
                                    new[e] |= 1 << p
                            if self.stopped:
                                break
                        if self.decode:
                            for e in range(4):
                                self.set_value(nd, e, new[e], self.value(nd, e)[1])
                        if not self.stopped:
                            for e in range(4):
                                if self.decode:
                                    sends = before[e] == 0 and new[e] != 0
                                else:
                                    sends = (before[e] >> m) == 0 and before[e] != 0
                                if not sends:
                                    continue
                                sign = self.bit(0 if self.decode else self.neg(nd, e))
                                if self.stopped:
                                    break
                                if self.decode:
                                    self.set_value(nd, e, self.value(nd, e)[0], sign)
                        if self.stopped:
                            return counter
                if 3 * level - t <= 3 * j - 2:
                    counter += 1
                    if counter == a:
                        return a
        return a

    def run(self, q):
        self.dec = {}
        self.block_of = {}
        self.lst = []
        for blk in self.nodes:
            for nd in blk:
                self.block_of[id(nd)] = blk
            blk[0].D[0] = blk[0].Dc[0] = True
            self.lst.append(blk[0])
        if self.decode:
            J = 0
            for b in range(5):
                J |= self.bit(0) << b
            if self.stopped:
                return 0, J
        else:
            J = 0
            for blk in self.nodes:
                for nd in blk:
                    for e in range(4):
                        J = max(J, self.planes_of(nd, e))
            assert J <= 31
            for b in range(5):
                self.bit((J >> b) & 1)
        if J == 0:
            return 1024, J
        g = passes(q, J)
        d = 0
        complete = True
        j = J
        while j > self.s and complete:
            for p in (self.pass1, self.pass2, self.pass3):
                if d >= g:
                    complete = False
                    break
                p(j)
                if self.stopped:
                    return max(quality(d, J), 1), J
                d += 1
            if complete:
                j -= 1
        if complete and d < g:
            d += self.raw_tail(J if J <= self.s else self.s, g - d)
        return max(quality(d, J), 1), J

    def decoded_planes(self):
        out = [[[0] * len(p[0]) for _ in p] for p in self.planes]
        for (comp, y, x), (m, neg) in self.dec.items():
            out[comp][y][x] = -m if neg else m
        return out


# ---------------------------------------------------------------- stream
def header_bytes(h, strip_sizes, quality_value):
    out = bytearray(b"WV\x02\x00")

    def chunk(tag, payload):
        out.extend(tag + struct.pack(">H", 4 + len(payload)) + payload)

    chunk(b"GE", struct.pack(">IIBB", h["width"], h["height"], h["cs"], h["flags"]))
    if h["cw"] > 32767 or h["sh"] > 32767:
        chunk(b"CB", struct.pack(">IIBBBH", h["cw"], h["sh"], h["levels"], 32, 255, h["strips"]))
    else:
        chunk(b"CB", struct.pack(">HHBBBH", h["cw"], h["sh"], h["levels"], 32, 255, h["strips"]))
    if h["regions"]:
        payload = struct.pack(">BB", len(h["regions"]), h["bonus"])
        for (x, y, w, hh) in h["regions"]:
            payload += struct.pack(">IIHH", x, y, w, hh)
        chunk(b"ER", payload)
    if quality_value:
        chunk(b"QU", struct.pack(">H", quality_value))
    chunk(b"ST", b"".join(struct.pack(">I", s) for s in strip_sizes))
    hr, vr = h["res"]
    if not (hr == vr == 0x480000 or hr == vr == 0):
        chunk(b"DP", struct.pack(">II", hr, vr))
    pad = (-len(out)) % 4
    chunk(b"DT", bytes(pad))
    return bytes(out)


def encode(pixels, width, height, fmt, cs, levels, target=0, q=1024, strip_mode=True, regions=(), bonus=0):
    cw, ch, sh, strips = coded_layout(width, height, levels, strip_mode)
    h = dict(width=width, height=height, cs=cs, flags=1 if strips > 1 else 0, cw=cw, sh=sh, levels=levels,
             strips=strips, regions=list(regions), bonus=bonus, res=(1, 1))
    planes = image_samples(pixels, width, height, fmt, cs, cw, ch)
    for p in planes:
        forward(p, levels)
    w = Writer(target if target > 0 else NO_LIMIT)
    first = header_bytes(h, [0] * strips, 1)
    w.out += first
    sizes, lowest = [], 1024
    for k in range(strips):
        written = len(w.out)
        limit = None
        if target > 0:
            budget = target - written if k == strips - 1 else (target - written) // (strips - k)
            if budget > 0:
                limit = budget - 4
        w.begin_strip(limit)
        strip = [p[k * sh:(k + 1) * sh] for p in planes]
        coder = StripCoder(strip, levels, cs, 2, regions, bonus, w, False)
        qk, _ = coder.run(q)
        w.end_strip()
        sizes.append(len(w.out) - written)
        lowest = min(lowest, qk)
    final = header_bytes(h, sizes, lowest)
    assert len(final) == len(first)
    return bytes(final) + bytes(w.out[len(first):])


def read_header(data):
    assert data[:3] == b"WV\x02"
    at = 4
    h = dict(regions=[], bonus=0, table=None)
    while True:
        tag, length = data[at:at + 2], struct.unpack(">H", data[at + 2:at + 4])[0]
        p = data[at + 4:at + length]
        if tag == b"GE":
            h["width"], h["height"], h["cs"], h["flags"] = struct.unpack(">IIBB", p)
        elif tag == b"CB":
            fmt = ">HHBBbH" if length == 13 else ">IIBBbH"
            h["cw"], h["sh"], h["levels"], _, raw, h["strips"] = struct.unpack(fmt, p)
            h["raw"] = 2 if raw < 0 else raw
        elif tag == b"ER":
            n, h["bonus"] = p[0], p[1]
            h["regions"] = [struct.unpack(">IIHH", p[2 + 12 * i:14 + 12 * i]) for i in range(n)]
        elif tag == b"ST":
            h["table"] = [struct.unpack(">I", p[4 * i:4 * i + 4])[0] for i in range(len(p) // 4)]
        at += length
        if tag == b"DT":
            return h, at


def decode(data, fmt, reduce=0, budget=0, qlimit=1024):
    h, at = read_header(data)
    levels, cs, strips, sh, cw = h["levels"], h["cs"], h["strips"], h["sh"], h["cw"]
    n = COMPONENTS[cs]
    ch = strips * sh
    planes = [[[0] * cw for _ in range(ch)] for _ in range(n)]
    used, lowest, cut = 0, 1024, False
    for k in range(strips):
        if cut:
            break
        limit = None
        if budget > 0:
            limit = max((budget - used) // (strips - k), 0)
        if h["table"] is not None:
            limit = h["table"][k] if limit is None else min(limit, h["table"][k])
        r = Reader(data, at, limit)
        strip = [p[k * sh:(k + 1) * sh] for p in planes]
        coder = StripCoder(strip, levels, cs, h["raw"], h["regions"], h["bonus"], r, True)
        qk, _ = coder.run(min(qlimit, 1024))
        used += r.done
        lowest = min(lowest, qk)
        got = coder.decoded_planes()
        for c in range(n):
            for y in range(sh):
                planes[c][k * sh + y] = got[c][y]
        if not r.end_seen:
            if h["table"] is not None:
                last = at + h["table"][k] - 4
                cut = last + 4 > len(data) or data[last:last + 4] != b"\xff\xff\xff\xff"
            else:
                r.limit = None
                r.stop = False
                while not r.stop:
                    r.word()
                cut = not r.end_seen
        at = at + h["table"][k] if h["table"] is not None else r.at
    for p in planes:
        inverse(p, levels, reduce)
    width, height = h["width"] >> reduce, h["height"] >> reduce
    out = []
    for y in range(height):
        for x in range(width):
            s = [planes[c][y << reduce][x << reduce] for c in range(n)]
            out.extend(from_samples(fmt, cs, s))
    return out, width, height, lowest


# ---------------------------------------------------------------- cases
CASES = [
    # name, width, height, format, colour space, levels, size target, extras
    ("grey16_l2", 16, 16, 0, 1, 2, 0, {}),
    ("grey16_l3", 16, 16, 0, 1, 3, 0, {}),
    ("four40x21_l3", 40, 21, 2, 5, 3, 0, {}),
    ("rgb32_cs2", 32, 32, 16, 2, 3, 0, {}),
    ("rgb32_cs6", 32, 32, 16, 6, 3, 0, {}),
    ("grey32_region", 32, 32, 0, 1, 3, 0, {"regions": [(8, 2, 10, 4)], "bonus": 3, "q": 861}),
    ("rgb32_budget", 32, 32, 16, 6, 3, 700, {}),
]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "texture")
    os.makedirs(folder, exist_ok=True)
    for name, width, height, fmt, cs, levels, target, extra in CASES:
        bpp = FORMAT_BYTES[fmt]
        pixels = test_picture(width, height, bpp, 7)
        write_png(os.path.join(folder, "lwf_%s_in.png" % name), width, height, bpp, pixels)
        stream = encode(pixels, width, height, fmt, cs, levels, target, extra.get("q", 1024),
                        regions=extra.get("regions", ()), bonus=extra.get("bonus", 0))
        with open(os.path.join(folder, "lwf_%s.lwf" % name), "wb") as f:
            f.write(stream)
        for reduce, suffix in ((0, ""), (1, "_half"), (2, "_quarter")):
            if width % (1 << reduce) or height % (1 << reduce):
                continue
            out, w, h, q = decode(stream, fmt, reduce)
            write_png(os.path.join(folder, "lwf_%s%s.png" % (name, suffix)), w, h, bpp, out)
        full, _, _, q = decode(stream, fmt)
        exact = full == pixels
        print("%-14s %5d bytes, quality %4d, %s" % (name, len(stream), q, "exact" if exact else "lossy"))
    # A texture map's wavelet blob: 64 x 64 pixels of four bytes at texture
    # quality 50 (size target trunc(16384 x x) = 8191, coder quality 861,
    # 6 levels, x being 50 times the single-precision 0.01).
    x = 50 * struct.unpack("f", struct.pack("f", 0.01))[0]
    target, q, levels = max(int(16384 * x), 128), int(x * 324 + 700), int(10 - x * 7)
    pixels = test_picture(64, 64, 4, 11)
    write_png(os.path.join(folder, "lwf_map64_in.png"), 64, 64, 4, pixels)
    stream = encode(pixels, 64, 64, 2, 5, levels, target, q)
    with open(os.path.join(folder, "lwf_map64.blob"), "wb") as f:
        f.write(struct.pack("<HH", 64, 64) + stream)
    out, w, h, quality_reached = decode(stream, 2)
    write_png(os.path.join(folder, "lwf_map64.png"), w, h, 4, out)
    print("%-14s %5d bytes, quality %4d (target %d, coder quality %d, %d levels)" %
          ("map64 blob", 4 + len(stream), quality_reached, target, q, levels))


if __name__ == "__main__":
    main()
