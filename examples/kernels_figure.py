"""Renders the four kernels side by side and a density profile across a
segment, as docs/python-kernels.png.

    PYTHONPATH=build/python /usr/bin/python3 examples/kernels_figure.py [output.png]
"""

import sys

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import numpy as np  # noqa: E402

import vormwaas as vw  # noqa: E402

SEGMENT = [(40, 200), (280, 60)]
PANELS = [
    ("Gauss segment, σ = 2.5", vw.segment(*SEGMENT, sigma=2.5, kernel="gauss")),
    ("Cauchy triangle, σ = 1", vw.triangle((30, 30), (300, 70), (150, 225), sigma=1)),
    ("Arc of 270°, σ = 1", vw.arc((61, 124), (261, 124), degrees=270, sigma=1)),
    ("Skewed Gaussian, σ = 10", vw.skewed(*SEGMENT, sigma=10)),
]


def profile_across(points, sigma, kernel, offsets):
    """The density along the perpendicular through the segment's midpoint."""
    (ax, ay), (bx, by) = points
    length = np.hypot(bx - ax, by - ay)
    nx, ny = -(by - ay) / length, (bx - ax) / length
    mx, my = (ax + bx) / 2, (ay + by) / 2
    return vw.density("segment", mx + offsets * nx, my + offsets * ny, points=points, sigma=sigma, kernel=kernel)


def main(output):
    figure = plt.figure(figsize=(13, 6.4), layout="constrained")
    grid = figure.add_gridspec(2, 4, height_ratios=[1, 1])
    for column, (title, picture) in enumerate(PANELS):
        axes = figure.add_subplot(grid[0, column])
        axes.imshow(vw.gray(picture), cmap="gray", vmin=0, vmax=255, interpolation="nearest")
        axes.set_title(title, fontsize=10)
        axes.set_xticks([])
        axes.set_yticks([])

    axes = figure.add_subplot(grid[1, :])
    offsets = np.linspace(-12, 12, 961)  # off the pixel grid, 1/40 pixel apart
    for sigma, colour in [(1.0, "tab:blue"), (2.5, "tab:orange")]:
        for kernel, style in [("gauss", "-"), ("cauchy", "--")]:
            values = profile_across(SEGMENT, sigma, kernel, offsets)
            axes.plot(offsets, values, style, color=colour, label=f"{kernel}, σ = {sigma}")
    axes.set_xlabel("distance across the segment (40, 200)–(280, 60) at its midpoint, pixels")
    axes.set_ylabel("density")
    axes.set_title("Profiles across a segment: vormwaas.density at arbitrary points", fontsize=10)
    axes.grid(alpha=0.3)
    axes.legend()
    figure.savefig(output, dpi=80)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/python-kernels.png")
