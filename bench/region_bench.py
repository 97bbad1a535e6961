"""Regions: 1,000 building footprints (rotated rectangles and L shapes of 20
to 80 pixels, sigma 2, Gauss) at 4096^2 through vormwaas.scene on one thread,
against what a NumPy user does today (Pillow fills the polygons on a float
picture, then scipy.ndimage.gaussian_filter), both in the same run; the
peer's error against the exact picture; and a Cauchy region scene.

    PYTHONPATH=build/python /usr/bin/python3 bench/region_bench.py [--repeat N]

Prints Markdown for docs/BENCHMARKS.md: best of N wall-clock times.
"""

import argparse
import math
import time

import numpy as np
from PIL import Image, ImageDraw
from scipy import ndimage

import vormwaas as vw

SIZE = 4096
SIGMA = 2.0


CELL = 120  # a footprint's cell: 80 * sqrt 2 fits, so none overlaps another


def footprints(count, seed=7):
    """Rotated rectangles and L shapes, 20 to 80 pixels a side, one to a
    cell of a grid in random order, so that the peer's fill (1 where any
    covers) and the scene's sum agree on what is covered."""
    rng = np.random.default_rng(seed)
    per_row = SIZE // CELL
    cells = rng.permutation(per_row * per_row)[:count]
    rings = []
    for i, cell in enumerate(cells):
        w, h = rng.uniform(20, 80, 2)
        if i % 2:
            shape = [(0, 0), (w, 0), (w, h), (0, h)]
        else:
            cw, ch = w * rng.uniform(0.3, 0.7), h * rng.uniform(0.3, 0.7)
            shape = [(0, 0), (w, 0), (w, ch), (cw, ch), (cw, h), (0, h)]
        angle = rng.uniform(0, 2 * math.pi)
        c, s = math.cos(angle), math.sin(angle)
        cx = (cell % per_row + 0.5) * CELL + rng.uniform(-5, 5) - w / 2
        cy = (cell // per_row + 0.5) * CELL + rng.uniform(-5, 5) - h / 2
        rings.append([(cx + w / 2 + c * (x - w / 2) - s * (y - h / 2), cy + h / 2 + s * (x - w / 2) + c * (y - h / 2))
                      for x, y in shape])
    return rings


def scene_of(rings, kernel, size=SIZE):
    return {"size": [size, size], "objects": [
        {"shape": "region", "rings": [[list(p) for p in ring]], "kernel": kernel, "sigma": SIGMA}
        for ring in rings]}


def fill_and_filter(rings, size=SIZE):
    """Pillow's polygon fill on an "F" picture (pixel centres at whole
    numbers, as the scene's), then SciPy's Gaussian of the same sigma."""
    picture = Image.new("F", (size, size), 0.0)
    draw = ImageDraw.Draw(picture)
    for ring in rings:
        draw.polygon([(x + 0.5, y + 0.5) for x, y in ring], fill=1.0)
    return ndimage.gaussian_filter(np.asarray(picture, dtype=np.float64), SIGMA, mode="constant")


def best(repeat, run):
    times, result = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--count", type=int, default=1000)
    args = parser.parse_args()
    rings = footprints(args.count)
    out = np.empty((SIZE, SIZE))
    scene = scene_of(rings, "gauss")
    exact_time, exact = best(args.repeat, lambda: vw.scene(scene, threads=1, out=out).copy())
    peer_time, peer = best(args.repeat, lambda: fill_and_filter(rings))
    near = exact > 1e-3
    error = np.abs(peer - exact)[near] / exact[near]
    print(f"| {args.count} footprints, Gauss, 4096², one thread | vormwaas.scene {exact_time:.2f} s | "
          f"Pillow fill + gaussian_filter {peer_time:.2f} s | {peer_time / exact_time:.2f}x | "
          f"peer's error where the density is above 1e-3: median {np.median(error):.1%}, "
          f"95th percentile {np.percentile(error, 95):.1%}, largest {error.max():.0%}; "
          f"largest absolute {np.abs(peer - exact).max():.3f} |")
    cauchy = scene_of(rings[:100], "cauchy", 1024)
    cauchy_time, _ = best(args.repeat, lambda: vw.scene(cauchy, threads=1))
    edges = sum(len(r) for r in rings[:100])
    print(f"| 100 footprints, Cauchy, 1024², one thread | {cauchy_time:.2f} s "
          f"({cauchy_time / (1024 * 1024 * edges) * 1e9:.1f} ns per pixel and edge) |")


main()
