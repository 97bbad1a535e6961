#!/usr/bin/python3
"""Writes src/wiskunde/ElementaryTables.h: the tables of the program's own log and atan.

log: the significands from Log::Offset on are cut into 256 pieces of equal width
in the bits; piece i has the centre cz (the double halfway in the bits), the
reciprocal invc = 1/cz rounded to 26 significant bits (so that z * invc splits
into two exact products, see Elementary.cpp) and log(1/invc) as a pair: the high
part a multiple of 2^-42 (so that k ln2_hi + high is exact), the low part the
rest rounded to double. The piece that holds 1.0 is centred on it: invc = 1.

atan: atan(i/64) for i = 0 .. 64 and pi/2 - atan(i/64), each as the double
nearest and the rest rounded to double.

Everything is worked out with mpmath at 200 bits, far more than a rounding to
double needs to be decided.

    /usr/bin/python3 tools/make-elementary-tables.py > src/wiskunde/ElementaryTables.h
"""
import struct

import mpmath

mpmath.mp.prec = 200

LOG_OFFSET = 0x3FE6A80000000000  # 1.0 sits in the middle of piece 149
LOG_PIECES = 256
PIECE_BITS = 1 << 44  # 2^52 / 256
ATAN_STEPS = 64


def from_bits(w):
    return struct.unpack("<d", struct.pack("<Q", w))[0]


def hexfloat(v):
    return float(v).hex()


def rounded_to_bits(v, bits):
    """v (an mpf) rounded to nearest with `bits` significant bits, as a float."""
    m, e = mpmath.frexp(v)
    return float(mpmath.ldexp(mpmath.nint(mpmath.ldexp(m, bits)), e - bits))


def high_low(v, ulp_exponent=None):
    """v as high + low: high the double nearest v (or v rounded to a multiple
    of 2^ulp_exponent), low the rest rounded to double."""
    if ulp_exponent is None:
        high = float(v)
    else:
        high = float(mpmath.ldexp(mpmath.nint(mpmath.ldexp(v, -ulp_exponent)), ulp_exponent))
    return high, float(v - mpmath.mpf(high))


def log_rows():
    for i in range(LOG_PIECES):
        cz = mpmath.mpf(from_bits(LOG_OFFSET + i * PIECE_BITS + PIECE_BITS // 2))
        invc = rounded_to_bits(1 / cz, 26)
        high, low = high_low(-mpmath.log(mpmath.mpf(invc)), -42)
        yield invc, high, low


def main():
    ln2_high, ln2_low = high_low(mpmath.log(2), -42)
    pi2_high, pi2_low = high_low(mpmath.pi / 2)
    log_table = list(log_rows())
    assert log_table[149] == (1.0, 0.0, 0.0)
    print("// Made by tools/make-elementary-tables.py; do not edit.")
    print("#pragma once")
    print()
    print("namespace Wiskunde::ElementaryTables {")
    print()
    print(f"inline constexpr double Ln2High = {hexfloat(ln2_high)};  // a multiple of 2^-42")
    print(f"inline constexpr double Ln2Low = {hexfloat(ln2_low)};")
    print(f"inline constexpr double HalfPiHigh = {hexfloat(pi2_high)};")
    print(f"inline constexpr double HalfPiLow = {hexfloat(pi2_low)};")
    print()
    print(f"inline constexpr unsigned long long LogOffset = 0x{LOG_OFFSET:016x};")
    print()
    print("// Per piece: invc, log(1/invc) high, log(1/invc) low.")
    print(f"inline constexpr double LogPieces[{LOG_PIECES}][3] = {{")
    for row in log_table:
        print("    {" + ", ".join(hexfloat(v) for v in row) + "},")
    print("};")
    print()
    print(f"// Row i: atan(i/{ATAN_STEPS}) high and low; row {ATAN_STEPS + 1} + i: pi/2 - atan(i/{ATAN_STEPS}).")
    print(f"inline constexpr double AtanSteps[{2 * (ATAN_STEPS + 1)}][2] = {{")
    for offset in (0, 1):
        for i in range(ATAN_STEPS + 1):
            v = mpmath.atan(mpmath.mpf(i) / ATAN_STEPS)
            if offset:
                v = mpmath.pi / 2 - v
            print("    {" + ", ".join(hexfloat(x) for x in high_low(v)) + "},")
    print("};")
    print()
    print("}  // namespace Wiskunde::ElementaryTables")


main()
