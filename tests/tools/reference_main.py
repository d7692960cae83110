"""The command line shared by the reference generators: print the table,
write it to a file, or check that a file holds exactly it."""

import sys


def reference_main(argv, table, program):
    text = table()
    if len(argv) == 3 and argv[1] == '--check':
        with open(argv[2], encoding='ascii') as f:
            if f.read() != text:
                sys.stderr.write('%s differs from the reference; rerun with --write\n' % argv[2])
                return 1
        return 0
    if len(argv) == 3 and argv[1] == '--write':
        with open(argv[2], 'w', encoding='ascii') as f:
            f.write(text)
        return 0
    if len(argv) != 1:
        sys.stderr.write('usage: %s [--check FILE | --write FILE]\n' % program)
        return 2
    sys.stdout.write(text)
    return 0
