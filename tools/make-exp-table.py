#!/usr/bin/python3
"""Writes src/wiskunde/ExpTable.h: the 2^(k/128) table of the run time's exp.

For k = 0 .. 127, H[k] is 2^(k/128) rounded to double and T[k] the relative
remainder (2^(k/128) - H[k]) / H[k] rounded to double. Word 2k holds the bits
of T[k]; word 2k + 1 the bits of H[k] minus k * 2^52 / 128, so that adding
the reduced argument's integer part shifted into the exponent field gives the
scale. The powers are worked out to 60 digits, far more than a double needs
for its rounding to be decided.

    /usr/bin/python3 tools/make-exp-table.py > src/wiskunde/ExpTable.h
"""
import decimal
import struct

N = 128
decimal.getcontext().prec = 60


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def words():
    for k in range(N):
        power = decimal.Decimal(2) ** (decimal.Decimal(k) / N)
        high = float(power)  # float(Decimal) rounds correctly to nearest
        tail = float((power - decimal.Decimal(high)) / decimal.Decimal(high))
        yield bits(tail)
        yield (bits(high) - (k << 45)) % 2**64


def main():
    table = list(words())
    print("// Made by tools/make-exp-table.py; do not edit.")
    print("// The run time's exp table: for k = 0 .. 127, word 2k is the double")
    print("// (2^(k/128) - H) / H and word 2k + 1 the bits of H = 2^(k/128) rounded,")
    print("// less k << 45.")
    print("#pragma once")
    print()
    print("#include <cstdint>")
    print()
    print("namespace Wiskunde {")
    print()
    print(f"inline constexpr std::uint64_t ExpTable[{len(table)}] = {{")
    for i in range(0, len(table), 4):
        print("    " + " ".join(f"0x{w:016x}," for w in table[i:i + 4]))
    print("};")
    print()
    print("}  // namespace Wiskunde")


main()
