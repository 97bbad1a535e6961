#!/usr/bin/python3
"""Writes src/raster/ColorMapTables.h: matplotlib's perceptually uniform
colour maps (public domain: viridis, magma, inferno by Stefan van der Walt and
Nathaniel Smith; cividis by Jamie Nuñez, Ryan Renslow and Christopher
Anderton) as 256 entries of 8-bit red, green, blue each.

An entry holds the bytes matplotlib gives for that entry (`bytes=True`: each
channel times 255, truncated), so a picture painted from the table has the
bytes of matplotlib's colour map of the same fractions."""

import matplotlib
import numpy as np

MAPS = ["viridis", "magma", "inferno", "cividis"]


def table(name):
    cmap = matplotlib.colormaps[name]
    assert cmap.N == 256, f"{name} has {cmap.N} entries"
    return cmap(np.arange(256), bytes=True)[:, :3]


def main():
    out = ["// Made by tools/make-colormaps.py from matplotlib's colour maps; do not edit.",
           "#pragma once", "", "#include <cstdint>", "", "namespace Raster::ColorMapTables {", ""]
    for name in MAPS:
        out.append(f"inline constexpr std::uint8_t {name.capitalize()}[256][3] = {{")
        rows = [f"{{{r}, {g}, {b}}}" for r, g, b in table(name)]
        for i in range(0, 256, 8):
            out.append("    " + ", ".join(rows[i:i + 8]) + ",")
        out.append("};")
        out.append("")
    out.append("}  // namespace Raster::ColorMapTables")
    print("\n".join(out))


if __name__ == "__main__":
    main()
