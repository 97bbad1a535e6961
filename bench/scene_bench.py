"""Scenes of many segments: the module's exact picture against what a NumPy
user does today (splat the line density onto the grid, then
scipy.ndimage.gaussian_filter), both measured in the same run, and the whole
vormwaas-render process beside them.

    PYTHONPATH=build/python /usr/bin/python3 bench/scene_bench.py [--repeat N] [--render build/vormwaas-render]

Prints Markdown for docs/BENCHMARKS.md: the best of N wall-clock times on
one thread, how far the peer is from the exact densities, and the peak
memory of whole processes.
"""

import argparse
import json
import math
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np
from scipy import ndimage

import vormwaas as vw

SIZE = 4096
SIGMA = 2.0
SPACING = 0.25  # the peer's samples along a segment, in pixels


def segments(count, seed=1):
    """`count` segments of length 10 to 100 pixels at random places and angles."""
    rng = np.random.default_rng(seed)
    a = rng.uniform(100, SIZE - 100, (count, 2))
    length = rng.uniform(10, 100, count)
    angle = rng.uniform(0, 2 * math.pi, count)
    b = a + length[:, None] * np.stack([np.cos(angle), np.sin(angle)], axis=1)
    return a, b


def scene_of(a, b, kernel):
    return {"size": [SIZE, SIZE], "objects": [
        {"shape": "segment", "points": [p.tolist(), q.tolist()], "kernel": kernel, "sigma": SIGMA}
        for p, q in zip(a, b)]}


def splat_and_filter(a, b):
    """The line density splatted to the nearest pixel, SPACING apart, each
    sample carrying its length, then blurred by SciPy's Gaussian."""
    length = np.hypot(*(b - a).T)
    counts = np.maximum(1, np.ceil(length / SPACING)).astype(np.int64)
    owner = np.repeat(np.arange(len(a)), counts)
    first = np.cumsum(counts) - counts
    t = (np.arange(counts.sum()) - first[owner] + 0.5) / counts[owner]
    points = a[owner] + t[:, None] * (b - a)[owner]
    x = np.rint(points[:, 0]).astype(np.int64)
    y = np.rint(points[:, 1]).astype(np.int64)
    weight = (length / counts)[owner]
    grid = np.bincount(y * SIZE + x, weights=weight, minlength=SIZE * SIZE).reshape(SIZE, SIZE)
    return ndimage.gaussian_filter(grid, SIGMA, mode="constant")


def best(repeat, run):
    times, result = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
        del result
    return min(times)


def process(render, scene, output):
    """A whole vormwaas-render run, as a user starts it: seconds and peak KB."""
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "scene.json"
        path.write_text(json.dumps(scene))
        done = subprocess.run(["/usr/bin/time", "-f", "%e %M", render, "--scene", str(path), "--threads", "1",
                               "-o", str(Path(folder) / output)], check=True, capture_output=True, text=True)
        seconds, peak = done.stderr.split()[-2:]
    return float(seconds), int(peak)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--render", default="build/vormwaas-render")
    args = parser.parse_args()

    a, b = segments(10_000)
    gauss = scene_of(a, b, "gauss")
    exact = vw.scene(gauss, threads=1)
    peer = splat_and_filter(a, b)
    near = exact > 0.01 * exact.max()
    error = np.abs(peer - exact)
    ours = best(args.repeat, lambda: vw.scene(gauss, threads=1))
    theirs = best(args.repeat, lambda: splat_and_filter(a, b))
    print(f"| 10,000 Gauss segments, sigma {SIGMA:g}, {SIZE}^2, one thread | seconds |")
    print("|---|---|")
    print(f"| `vormwaas.scene(..., threads=1)` | {ours:.3f} |")
    print(f"| NumPy splat ({SPACING} px) + `scipy.ndimage.gaussian_filter` | {theirs:.3f} |")
    print(f"| exact scene faster by | {theirs / ours:.1f}x |")
    print()
    print(f"Peer's error against the exact picture: largest {error.max():.3g} "
          f"(peak density {exact.max():.3g}); where the density is above 1 % of the peak, "
          f"median relative error {np.median(error[near] / exact[near]) * 100:.2f} %, "
          f"99th percentile {np.percentile(error[near] / exact[near], 99) * 100:.2f} %.")
    print()

    ca, cb = segments(1_000, seed=2)
    cauchy = scene_of(ca, cb, "cauchy")
    print(f"| whole processes, one thread, {SIZE}^2 | seconds | peak memory |")
    print("|---|---|---|")
    print(f"| `vormwaas.scene` of 1,000 Cauchy segments (in-process) | "
          f"{best(1, lambda: vw.scene(cauchy, threads=1)):.2f} | |")
    for name, scene, output in [("10,000 Gauss segments to .npy", gauss, "d.npy"),
                                ("10,000 Gauss segments to .png", gauss, "d.png"),
                                ("1,000 Cauchy segments to .npy", cauchy, "d.npy")]:
        seconds, peak = process(args.render, scene, output)
        print(f"| `vormwaas-render --scene` {name} | {seconds:.2f} | {peak / 1024:.0f} MB |")


if __name__ == "__main__":
    main()
