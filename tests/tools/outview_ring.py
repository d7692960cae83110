#!/usr/bin/python3
"""A model of the output view's ring of lines, for checking what it keeps.

    outview_ring.py PRINTS.json KEPT.txt

PRINTS is a JSON list of the texts printed, in order. KEPT receives the
lines the ring holds afterwards, from the oldest to the newest, one a line.

The ring: 10240 bytes of zero-terminated lines one after another. At the
start the bytes are zero and the write position and data end lie 200 bytes
in, so it holds 200 empty lines. A print drops one final CR or LF, which
completes the line; when the print before left the line open, the newest
line is taken out and the text appended to it, cut to 511 characters; a
new line longer than half the ring is cut to half of it, its terminator
counted. Whether the ring has wrapped (the first line does not start before
the write position) is taken before the newest line is taken out. A line
that fits before the buffer's end goes to the write position and the data
end moves up to its end when needed; only when the ring had wrapped are
covered lines dropped. A line that does not fit sets the data end to the
write position and goes to the buffer's start; when the ring had wrapped,
the lines after the old write position went with the data end, so the
first line becomes the buffer's start; then covered lines are dropped.
Dropping covered lines: while the first line starts at or before the new
line's end and at most half the ring before it, the first line moves to the
next line (past the data end the next line is the buffer's start); coming
round to the new line itself ends it there. The write position becomes the
new line's end.
"""
import json
import sys

SIZE = 10240
START_LINES = 200
JOINED = 511
LONGEST = SIZE // 2


class Ring:
    def __init__(self):
        self.buf = bytearray(SIZE)
        self.write = START_LINES
        self.end = START_LINES
        self.first = 0
        self.complete = True

    def next_line(self, p):
        n = self.buf.index(0, p) + 1
        return 0 if n >= self.end else n

    def newest(self):
        p = self.write - 1
        while p > 0 and self.buf[p - 1] != 0:
            p -= 1
        return p

    def drop_covered(self, start, end):
        while self.first <= end and end - self.first <= SIZE // 2:
            n = self.next_line(self.first)
            if n == start:
                self.first = start
                return
            self.first = n

    def print(self, text):
        complete = text[-1:] in (b"\r", b"\n")
        if complete:
            text = text[:-1]
        wrapped = not self.first < self.write
        if not self.complete:
            s = self.newest()
            line = (bytes(self.buf[s : self.write - 1]) + text)[:JOINED]
            self.write = s
        else:
            line = text[: LONGEST - 1]
        data = line + b"\0"
        if self.write + len(data) <= SIZE:
            start = self.write
            self.buf[start : start + len(data)] = data
            self.end = max(self.end, start + len(data))
            if wrapped:
                self.drop_covered(start, start + len(data))
        else:
            self.end = self.write
            if wrapped:
                self.first = 0
            start = 0
            self.buf[0 : len(data)] = data
            self.drop_covered(0, len(data))
        self.write = start + len(data)
        self.complete = complete

    def lines(self):
        out = []
        newest = self.newest()
        p = self.first
        while True:
            out.append(bytes(self.buf[p : self.buf.index(0, p)]))
            if p == newest:
                return out
            p = self.next_line(p)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: outview_ring.py PRINTS.json KEPT.txt\n")
        return 2
    with open(argv[1], encoding="latin-1") as f:
        prints = json.load(f)
    ring = Ring()
    for text in prints:
        ring.print(text.encode("latin-1"))
    with open(argv[2], "wb") as f:
        for line in ring.lines():
            f.write(line + b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
