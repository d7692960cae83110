#!/usr/bin/python3
"""The bandwidth table's lines, worked out apart from the tool from a saved
project file.

Usage: bandwidth_model.py PROJECT.bld PACKAGE INTERVAL
Reads the project file's text (blocks of "Type name { ... };", each item's
members in its "Properties { name, value, ... }" list), takes the package's
"rates" (a list of the count and one {msec, behaveBits, soundBits} record
per stream block) and prints the lines the bandwidth list shows at the
interval (2 or 10 seconds): the two header lines, then per interval its
start in whole seconds and the kilobits per second of behaviour plus sound,
behaviour and sound (bits per millisecond); an interval of no duration
shows its raw sums, a negative duration counts as none. A package without
samples prints nothing.
"""
import re
import sys

TOKEN = re.compile(r'\s*(?:("(?:[^"\\]|\\.)*")|([{};,])|([^\s{};,"]+))')


def tokens(text):
    """The file's tokens: strings (unquoted, escapes undone), the
    punctuation { } ; , and words (names and numbers)."""
    at = 0
    while True:
        m = TOKEN.match(text, at)
        if not m or m.end() == at:
            if text[at:].strip():
                raise ValueError("unreadable text at %d" % at)
            return
        at = m.end()
        if m.group(1) is not None:
            yield ("string", re.sub(r"\\(.)", r"\1", m.group(1)[1:-1]))
        elif m.group(2) is not None:
            yield ("punct", m.group(2))
        else:
            yield ("word", m.group(3))


def nest(stream):
    """The tokens with each {...} made one nested list; commas and
    semicolons kept as words of their own in the outer level."""
    out = []
    for kind, value in stream:
        if kind == "punct" and value == "{":
            out.append(nest(stream))
        elif kind == "punct" and value == "}":
            return out
        else:
            out.append((kind, value))
    return out


def values(items):
    """A list's values without its commas."""
    return [v for v in items if v != ("punct", ",")]


def find_package(items, name):
    """The body of the block "blPackage NAME { ... }" anywhere in the file."""
    for i, item in enumerate(items):
        if isinstance(item, list):
            found = find_package(item, name)
            if found is not None:
                return found
        elif (item == ("word", "blPackage") and i + 2 < len(items)
              and items[i + 1][1] == name and isinstance(items[i + 2], list)):
            return items[i + 2]
    return None


def properties(body):
    """The block's members as a dictionary of name to value."""
    for i, item in enumerate(body):
        if item == ("word", "Properties") and isinstance(body[i + 1], list):
            flat = values(body[i + 1])
            return {flat[k][1]: flat[k + 1] for k in range(0, len(flat) - 1, 2)}
    return {}


def number(value):
    return int(value[1])


def rates_of(path, package):
    with open(path, encoding="latin-1") as f:
        tree = nest(tokens(f.read()))
    body = find_package(tree, package)
    if body is None:
        raise ValueError("no package " + package)
    listed = values(properties(body).get("rates", []))
    if not listed:
        return []
    count = number(listed[0])
    samples = []
    for record in listed[1:1 + count]:
        fields = values(record)
        named = {fields[k][1]: number(fields[k + 1]) for k in range(0, len(fields) - 1, 2)}
        samples.append((named["msec"], named["behaveBits"], named["soundBits"]))
    if len(samples) != count:
        raise ValueError("rates lists %d of %d samples" % (len(samples), count))
    return samples


def lines(interval, samples):
    if not samples:
        return []
    out = ["\t(kbps)", "Time\tBvr+Snd\tBvr\tSnd"]
    per_line = interval // 2
    start = 0
    for i in range(0, len(samples), per_line):
        chunk = samples[i:i + per_line]
        end = start + sum(max(msec, 0) for msec, _, _ in chunk)
        behave = sum(b for _, b, _ in chunk)
        sound = sum(s for _, _, s in chunk)
        both = float(behave + sound)
        behave, sound = float(behave), float(sound)
        if end > start:
            span = end - start
            both, behave, sound = both / span, behave / span, sound / span
        out.append("%4d\t%4.1f\t%4.1f\t%4.1f" % (start // 1000, both, behave, sound))
        start = end
    return out


def main():
    path, package, interval = sys.argv[1], sys.argv[2], int(sys.argv[3])
    for line in lines(interval, rates_of(path, package)):
        print(line)


if __name__ == "__main__":
    main()
