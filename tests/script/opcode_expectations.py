#!/usr/bin/python3
# Prints the arithmetic rows of the script machine's opcode table
# (ScriptMachine_test.cpp, between the "numpy rows" markers): each row runs
# LIT 0 [LIT 1] OP RETURNI and expects the 32-bit word numpy computes with
# 32-bit integers (wrapping) and single floats. Run by hand after a change;
# the output is pasted into the test.
import numpy as np

np.seterr(all="ignore")
I, F, U = np.int32, np.float32, np.uint32
INT_MIN, INT_MAX = -(2**31), 2**31 - 1


def word(v):
    """The 32-bit pattern of an int32 or float32 value."""
    if isinstance(v, np.floating):
        return int(np.array([v], dtype=F).view(U)[0])
    return int(np.array([v], dtype=I).view(U)[0])


def div(x, y):  # rounded toward zero; INT32_MIN / -1 wraps
    return I(np.trunc(np.float64(x) / np.float64(y)).astype(np.int64) & 0xFFFFFFFF).astype(I) \
        if not (x == INT_MIN and y == -1) else I(INT_MIN)


def rem(x, y):  # sign of x; INT32_MIN % -1 is 0
    return I(0) if y == -1 else I(np.fmod(np.int64(x), np.int64(y)))


def ftoi(f):  # rounded toward zero; NaN and out of range give 0x80000000
    if np.isnan(f) or not (-2.0**31 <= f < 2.0**31):
        return I(INT_MIN)
    return I(np.trunc(f))


def cmpf(x, y):
    return I(-1) if x < y else I(0) if x == y else I(1)


def sign8(v):
    return I(np.array([v], dtype=I).view(np.int8)[0])


def sign16(v):
    return I(np.array([v], dtype=I).view(np.int16)[0])


nan = F("nan")
binary = [
    ("ADD", I(INT_MAX), I(1), lambda x, y: x + y, "wraps"),
    ("ADD", I(-5), I(3), lambda x, y: x + y, ""),
    ("SUB", I(INT_MIN), I(1), lambda x, y: x - y, "wraps"),
    ("SUB", I(3), I(10), lambda x, y: x - y, ""),
    ("MUL", I(0x10000), I(0x10000), lambda x, y: x * y, "wraps to 0"),
    ("MUL", I(-7), I(6), lambda x, y: x * y, ""),
    ("DIV", I(7), I(2), div, ""),
    ("DIV", I(-7), I(2), div, "toward zero"),
    ("DIV", I(7), I(-2), div, "toward zero"),
    ("DIV", I(INT_MIN), I(-1), div, "wraps to INT32_MIN"),
    ("REM", I(-7), I(2), rem, "sign of x"),
    ("REM", I(7), I(-2), rem, "sign of x"),
    ("REM", I(INT_MIN), I(-1), rem, "0, no trap"),
    ("SHL", I(1), I(31), lambda x, y: x << (y & 31), ""),
    ("SHL", I(3), I(33), lambda x, y: x << (y & 31), "count & 31"),
    ("SHR", I(-16), I(2), lambda x, y: x >> (y & 31), "sign-filling"),
    ("SHR", I(-1), I(40), lambda x, y: x >> (y & 31), "count & 31"),
    ("USHR", I(-16), I(2), lambda x, y: I(U(x) >> U(y & 31)), "zero-filling"),
    ("AND", I(0x0FF0), I(0x00FF), lambda x, y: x & y, ""),
    ("OR", I(0x0FF0), I(0x00FF), lambda x, y: x | y, ""),
    ("XOR", I(0x0FF0), I(0x00FF), lambda x, y: x ^ y, ""),
    ("ADDF", F(1.5), F(2.25), lambda x, y: x + y, ""),
    ("SUBF", F(1.0), F(3.5), lambda x, y: x - y, ""),
    ("MULF", F(1e20), F(1e20), lambda x, y: x * y, "to infinity"),
    ("DIVF", F(7.5), F(2.0), lambda x, y: x / y, ""),
    ("DIVF", F(1.0), F(0.0), lambda x, y: x / y, "infinity"),
    ("REMF", F(7.5), F(2.0), lambda x, y: x - y * np.trunc(x / y), ""),
    ("REMF", F(-7.5), F(2.0), lambda x, y: x - y * np.trunc(x / y), "sign of x"),
    ("REMF", F(1e10), F(3.0), lambda x, y: x - y * np.trunc(x / y), "single precision"),
    ("CMPF", F(1.0), F(2.0), cmpf, ""),
    ("CMPF", F(2.0), F(1.0), cmpf, ""),
    ("CMPF", F(-0.0), F(0.0), cmpf, "equal"),
    ("CMPF", nan, F(1.0), cmpf, "NaN: 1"),
    ("CMPF", F(1.0), nan, cmpf, "NaN: 1"),
    ("CMPF2", nan, nan, cmpf, "NaN: 1"),
]
unary = [
    ("NEG", I(5), lambda x: -x, ""),
    ("NEG", I(INT_MIN), lambda x: -x, "wraps"),
    ("NEGF", F(1.5), lambda x: -x, ""),
    ("ITOF", I(-3), lambda x: F(x), ""),
    ("ITOF", I(16777217), lambda x: F(x), "rounded to nearest"),
    ("FTOI", F(-1.5), ftoi, "toward zero"),
    ("FTOI", F(2.9), ftoi, "toward zero"),
    ("FTOI", nan, ftoi, "NaN"),
    ("FTOI", F(3e9), ftoi, "out of range"),
    ("FTOI", F(-3e9), ftoi, "out of range"),
    ("FTOI", F(-2147483648.0), ftoi, "lowest in range"),
    ("FTOI", F("inf"), ftoi, "infinity"),
    ("ITOB", I(0x1FF), sign8, ""),
    ("ITOB", I(0x7F), sign8, ""),
    ("ITOUS", I(-1), lambda x: x & I(0xFFFF), ""),
    ("ITOS", I(0x18000), sign16, ""),
]

for op, x, y, f, note in binary:
    r = f(x, y)
    comment = f"  // {note}" if note else ""
    print(f"      {{\"{op}\", {{0x{word(x):08X}, 0x{word(y):08X}}}, \"LIT 0\\nLIT 1\\n{op}\", {{}}, "
          f"0x{word(r):08X}}},{comment}")
for op, x, f, note in unary:
    r = f(x)
    comment = f"  // {note}" if note else ""
    print(f"      {{\"{op}\", {{0x{word(x):08X}}}, \"LIT 0\\n{op}\", {{}}, 0x{word(r):08X}}},{comment}")
