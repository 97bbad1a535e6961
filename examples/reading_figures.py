"""Makes the README's pictures of "Reading the pictures": the street scene in
each colour map with its legend (docs/colormap-NAME.png, by vormwaas-render),
and the lines enclosing 50 %, 90 % and 99 % of the mass of a cloud of fuzzy
points (a kernel density estimate) over its viridis picture
(docs/contours.png, by vormwaas.colorize and vormwaas.contours).

    PYTHONPATH=build/python /usr/bin/python3 examples/reading_figures.py [build/vormwaas-render]
"""

import pathlib
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw

import vormwaas as vw

ROOT = pathlib.Path(__file__).resolve().parents[1]
SCENE = ROOT / "examples" / "scenes" / "streets.json"
RANGE = (0, 0.08)


def colour_maps(render):
    for name in ["gray", "viridis", "magma", "inferno", "cividis"]:
        subprocess.run([render, "--scene", SCENE, "--colormap", name, "--range", "%g,%g" % RANGE, "--legend",
                        "--png-level", "9", "-o", ROOT / "docs" / f"colormap-{name}.png"], check=True)


def cloud():
    """Three clusters of Gauss points, fixed by the generator's seed."""
    rng = np.random.default_rng(7)
    centres, spreads, counts = [(110, 100), (280, 190), (300, 70)], [30, 45, 15], [40, 60, 20]
    points = np.concatenate([rng.normal(c, s, (n, 2)) for c, s, n in zip(centres, spreads, counts)])
    return {"size": [400, 300], "objects": [{"shape": "point", "points": [[float(x), float(y)]], "kernel": "gauss",
                                             "sigma": 12, "weight": 100} for x, y in points]}


def contours():
    scene = cloud()
    densities = vw.scene(scene)
    pixels = vw.colorize(densities, colormap="viridis", range=(0, float(densities.max())))
    picture = Image.fromarray(pixels).resize((800, 600), Image.NEAREST)
    draw = ImageDraw.Draw(picture)
    for level, colour in zip(vw.contours(scene, mass=[0.5, 0.9, 0.99]), ["white", "orange", "red"]):
        for line in level["lines"]:
            # (x, y) is the middle of pixel x, y, drawn here at twice the size.
            draw.line([(2 * x + 1, 2 * y + 1) for x, y in line], fill=colour, width=2)
    picture.save(ROOT / "docs" / "contours.png", optimize=True)


if __name__ == "__main__":
    colour_maps(sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build" / "vormwaas-render"))
    contours()
