"""What the krc tests share: counting checks, running krc on a text and
reading the resources back out of the table it writes, and UTF-16 texts.
"""
import os
import re
import struct
import subprocess
import tempfile


class Checks:
    def __init__(self):
        self.passed = 0
        self.failures = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failures += 1
            print(f"FAILED {name} {detail}")

    def finish(self):
        """Prints the closing line and answers the exit code."""
        print(f"{self.passed} passed, {self.failures} failed")
        return 1 if self.failures else 0


def compile_text(krc, text):
    """Runs krc on the text: (exit code, stderr, {(type, id): bytes})."""
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "t.krc")
        out = os.path.join(d, "t.cpp")
        with open(src, "w") as f:
            f.write(text)
        r = subprocess.run([krc, src, out], capture_output=True, text=True)
        if r.returncode != 0:
            return r.returncode, r.stderr, {}
        body = open(out).read()
        table = bytes(int(h, 16) for h in re.findall(r"0x([0-9a-f]{2})", body))
    magic, size, count = struct.unpack_from("<III", table, 0)
    assert magic == 0x3153524B and size == len(table)
    resources = {}
    for i in range(count):
        rtype, _, rid, _, at, length = struct.unpack_from("<6I", table, 16 + 24 * i)
        resources[(rtype, rid)] = table[at:at + length]
    return 0, "", resources


def wide(text):
    """A text's bytes as UTF-16 units, ended by a zero unit."""
    return text.encode("latin-1").decode("latin-1").encode("utf-16-le") + b"\0\0"
