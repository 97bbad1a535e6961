#!/usr/bin/python3
"""Makes the table and the figures of docs/BRUTE-FORCE.md from vormwaas-render.

For a segment of length 200 at 0, 15, 30 and 45 degrees and widths sigma =
0.5, 1, 2 and 5, it runs ``vormwaas-render --compare`` and puts the mass ratio
and the largest difference from its reports into the page, next to what the
three effects predict: (pixels / length) * S**2, with S the weight table's
sum, and cos(theta) * S**2. Then it draws a difference map and a profile
across a segment (closed form and brute force on one plot) with matplotlib.

    /usr/bin/python3 examples/brute_force_page.py [path/to/vormwaas-render]
"""
import json
import math
import pathlib
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAGE = ROOT / "docs" / "BRUTE-FORCE.md"
RENDER = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build" / "vormwaas-render")
LENGTH, START = 200.0, (60.0, 200.0)
ANGLES, SIGMAS = (0, 15, 30, 45), (0.5, 1, 2, 5)


def segment(angle):
    """The segment from START, LENGTH long, rising at `angle` degrees."""
    t = math.radians(angle)
    x, y = START
    return f"{x},{y},{x + LENGTH * math.cos(t)!r},{y - LENGTH * math.sin(t)!r}"


def compare(workdir, angle, sigma, *outputs):
    report = workdir / "report.json"
    args = [RENDER, "--compare", "--segment", segment(angle), "--sigma", str(sigma), "--report", str(report)]
    for out in outputs:
        args += ["-o", str(out)]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return json.loads(report.read_text())


def table(workdir):
    rows = ["| angle | σ | R | S² | outline pixels | mass ratio | (pixels / L)·S² | cos θ·S² | largest difference | at |",
            "|---|---|---|---|---|---|---|---|---|---|"]
    for angle in ANGLES:
        for sigma in SIGMAS:
            r = compare(workdir, angle, sigma)
            s2 = r["weight_sum"] ** 2
            a = r["all"]
            rows.append(
                f"| {angle}° | {sigma} | {r['radius']} | {s2:.6f} | {r['outline_pixels']} | {a['mass_ratio']:.6f} "
                f"| {r['outline_pixels'] / LENGTH * s2:.6f} | {math.cos(math.radians(angle)) * s2:.6f} "
                f"| {a['max_abs_difference']:.4f} | ({a['at'][0]}, {a['at'][1]}) |")
    return "\n".join(rows)


def figures(workdir):
    angle, sigma = 30, 1
    difference = workdir / "difference.npy"
    compare(workdir, angle, sigma, difference, ROOT / "docs" / "brute-force-map.png")
    closed = workdir / "closed.npy"
    subprocess.run([RENDER, "--segment", segment(angle), "--kernel", "gauss", "--sigma", str(sigma), "-o", str(closed)],
                   check=True)
    closed_form = np.load(closed)
    brute_force = closed_form + np.load(difference)
    # Across the segment at its middle: the column through the midpoint,
    # indexed [y, x] as every density array is.
    x = int(round(START[0] + LENGTH / 2 * math.cos(math.radians(angle))))
    y0 = START[1] - LENGTH / 2 * math.sin(math.radians(angle))
    rows = np.arange(int(y0) - 8, int(y0) + 9)
    fig, ax = plt.subplots(figsize=(6.4, 3.6), dpi=100)
    ax.plot(rows, closed_form[rows, x], "-", color="black", label="closed form (GaussSegment)")
    ax.plot(rows, brute_force[rows, x], "o--", color="tab:red", label="brute force (pixel splat)")
    ax.set_xlabel(f"row y at column x = {x}")
    ax.set_ylabel("density")
    ax.set_title(f"Across a segment at {angle}°, σ = {sigma}")
    ax.legend()
    fig.tight_layout()
    fig.savefig(ROOT / "docs" / "brute-force-profile.png")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        workdir = pathlib.Path(tmp)
        page = PAGE.read_text()
        begin, end = "<!-- table: made by examples/brute_force_page.py -->", "<!-- end of table -->"
        head, rest = page.split(begin)
        _, tail = rest.split(end)
        PAGE.write_text(head + begin + "\n" + table(workdir) + "\n" + end + tail)
        figures(workdir)


if __name__ == "__main__":
    main()
