#!/usr/bin/python3
"""Writes src/wiskunde/RegionTables.h: the 16-point Gauss-Legendre rule on
[0, 1] with which the Gauss region kernel integrates a right triangle's mass.

The nodes are the roots of the Legendre polynomial P16 found by Newton's
method at 200 bits, mapped to [0, 1]; each node and weight is the double
nearest. Compilers read the hexadecimal literals exactly.

    /usr/bin/python3 tools/make-region-tables.py > src/wiskunde/RegionTables.h
"""
import mpmath

mpmath.mp.prec = 200
POINTS = 16


def legendre_rule(n):
    rule = []
    for i in range(1, n + 1):
        x = mpmath.cos(mpmath.pi * (i - mpmath.mpf(1) / 4) / (n + mpmath.mpf(1) / 2))
        for _ in range(200):
            p0, p1 = mpmath.mpf(1), x
            for k in range(2, n + 1):
                p0, p1 = p1, ((2 * k - 1) * x * p1 - (k - 1) * p0) / k
            dp = n * (x * p1 - p0) / (x * x - 1)
            step = p1 / dp
            x -= step
            if abs(step) < mpmath.mpf(2) ** -190:
                break
        p0, p1 = mpmath.mpf(1), x
        for k in range(2, n + 1):
            p0, p1 = p1, ((2 * k - 1) * x * p1 - (k - 1) * p0) / k
        dp = n * (x * p1 - p0) / (x * x - 1)
        rule.append(((x + 1) / 2, 1 / ((1 - x * x) * dp * dp)))
    return sorted(rule)


def main():
    print("// Written by tools/make-region-tables.py; do not edit.")
    print("#pragma once")
    print()
    print("namespace Wiskunde::RegionTables {")
    print()
    print(f"inline constexpr int LegendrePoints = {POINTS};")
    nodes = legendre_rule(POINTS)
    print("inline constexpr double LegendreNodes[LegendrePoints] = {")
    for x, _ in nodes:
        print(f"    {float(x).hex()},  // {mpmath.nstr(x, 20)}")
    print("};")
    print("inline constexpr double LegendreWeights[LegendrePoints] = {")
    for _, w in nodes:
        print(f"    {float(w).hex()},  // {mpmath.nstr(w, 20)}")
    print("};")
    print()
    print("}  // namespace Wiskunde::RegionTables")


main()
