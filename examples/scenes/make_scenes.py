"""Writes the example scenes of this folder: word.json (the outlines of a
word's letters), filled_word.json (the same word's letters filled, read
from DejaVu Sans by fontTools, each letter's contours as regions with
holes), streets.json (a small made-up street map) and nested.json (shapes
inside one another, one of them subtracted).

    /usr/bin/python3 examples/scenes/make_scenes.py [OUTPUT_FOLDER]

The output is the same on every run: coordinates are rounded to hundredths of
a pixel and written in their shortest form, so the files stay small and a
change shows as a readable diff. Each file names docs/scene.schema.json as
its "$schema", so an editor checks and explains it while it is edited.
"""

import json
import math
import os
import pathlib
import sys

import numpy as np
from matplotlib.font_manager import FontProperties
from matplotlib.path import Path
from matplotlib.textpath import TextPath

HERE = pathlib.Path(__file__).resolve().parent
SCHEMA = "../../docs/scene.schema.json"
# The R2 low-discrepancy sequence's steps: 1/g and 1/g^2, g the plastic
# number (the real root of x^3 = x + 1).
R2_STEPS = (0.7548776662466927, 0.5698402909980532)


def number(value):
    """A coordinate in hundredths of a pixel; whole values without '.0'."""
    value = round(float(value), 2) + 0.0  # + 0.0 turns -0.0 into 0.0
    return int(value) if value.is_integer() else value


def rounded(points):
    """Points rounded, without the repeats rounding can make next to each other."""
    result = []
    for x, y in points:
        point = [number(x), number(y)]
        if not result or point != result[-1]:
            result.append(point)
    return result


def thing(shape, points, **fields):
    return {"shape": shape, "points": rounded(points), **fields}


def contour(points):
    """A closed ring as a polygon wants it: the first point not repeated at the end."""
    ring = rounded(points)
    while len(ring) > 1 and ring[-1] == ring[0]:
        ring.pop()
    return ring


def regular(n, cx, cy, radius, turn=0.0):
    """The corners of a regular n-gon, the first one straight above the centre
    (y points down) unless turned by `turn` of a corner's angle."""
    return [
        (cx + radius * math.cos(a), cy + radius * math.sin(a))
        for a in (-math.pi / 2 + 2 * math.pi * (k + turn) / n for k in range(n))
    ]


def write_scene(folder, name, size, objects):
    width, height = size
    for i, item in enumerate(objects):
        for x, y in item.get("points") or [p for ring in item["rings"] for p in ring]:
            if not (0 <= x <= width - 1 and 0 <= y <= height - 1):
                raise ValueError(f"{name}: objects[{i}] has the point ({x}, {y}) outside the {width} x {height} picture")
    lines = [json.dumps(item) for item in objects]
    text = (
        "{\n"
        f'  "$schema": {json.dumps(SCHEMA)},\n'
        f'  "size": {json.dumps(list(size))},\n'
        '  "objects": [\n    ' + ",\n    ".join(lines) + "\n  ]\n}\n"
    )
    # Whole or not at all: an interrupted run leaves the old file.
    part = folder / (name + ".part")
    part.write_text(text, encoding="utf-8")
    os.replace(part, folder / name)


def word_scene(text="Vormwaas", size=(900, 260), margin=40):
    """Every closed contour of the glyphs is one polygon: the outer rings and
    the holes alike, since a polygon's density is that of its edges."""
    font = FontProperties(family="DejaVu Sans", weight="bold")
    # Laid out at the size that fills the picture's width, so that the curves
    # are flattened at that size rather than scaled up afterwards.
    box = TextPath((0, 0), text, size=100, prop=font).get_extents()
    scale = min((size[0] - 2 * margin) / box.width, (size[1] - 2 * margin) / box.height)
    path = TextPath((0, 0), text, size=100 * scale, prop=font)
    box = path.get_extents()
    # The font's y goes up, the picture's down: mirror and centre.
    dx = (size[0] - box.width) / 2 - box.x0
    top = (size[1] + box.height) / 2 + box.y0
    objects = []
    for ring in path.to_polygons():
        points = contour((x + dx, top - y) for x, y in ring)
        objects.append({"shape": "polygon", "points": points, "kernel": "gauss", "sigma": 1.5})
    return size, objects


FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CURVE_STEPS = 8  # straight pieces per quadratic arc of a glyph


def glyph_contours(font, name):
    """A glyph's closed contours, each flattened to points in font units (y up)."""
    from fontTools.pens.basePen import BasePen

    class Flattening(BasePen):
        def __init__(self, glyphs):
            super().__init__(glyphs)
            self.contours = []

        def _moveTo(self, p):
            self.contours.append([p])

        def _lineTo(self, p):
            self.contours[-1].append(p)

        def _qCurveToOne(self, c, p):
            (x0, y0), (cx, cy), (x1, y1) = self.contours[-1][-1], c, p
            for k in range(1, CURVE_STEPS + 1):
                t = k / CURVE_STEPS
                u = 1 - t
                self.contours[-1].append((u * u * x0 + 2 * u * t * cx + t * t * x1,
                                          u * u * y0 + 2 * u * t * cy + t * t * y1))

        def _curveToOne(self, c1, c2, p):
            raise ValueError("a cubic curve in a TrueType font")

    pen = Flattening(font.getGlyphSet())
    font.getGlyphSet()[name].draw(pen)
    return pen.contours


def signed_area(ring):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1])) / 2


def holds(ring, point):
    """Whether `point` lies inside `ring`, by crossings."""
    x, y = point
    count = 0
    for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]):
        if (y0 <= y) != (y1 <= y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            count += 1
    return count % 2 == 1


def regions_of(contours):
    """TrueType's outer contours run clockwise (negative area, y up), its holes
    counterclockwise: each hole goes with the smallest outer contour holding it."""
    outers = [c for c in contours if signed_area(c) < 0]
    holes = [c for c in contours if signed_area(c) > 0]
    regions = [[outer] for outer in outers]
    for hole in holes:
        owners = [i for i, outer in enumerate(outers) if holds(outer, hole[0])]
        regions[min(owners, key=lambda i: abs(signed_area(outers[i])))].append(hole)
    return regions


def filled_word_scene(text="Vormwaas", size=(900, 260), margin=40):
    """The word's letters filled: every letter's outer contours each a region,
    with the holes they hold, blurred by the Gauss kernel."""
    from fontTools.ttLib import TTFont

    font = TTFont(FONT)
    cmap, metrics = font.getBestCmap(), font["hmtx"].metrics
    placed, pen_x = [], 0
    for letter in text:
        name = cmap[ord(letter)]
        placed += [[(x + pen_x, y) for x, y in ring] for ring in glyph_contours(font, name)]
        pen_x += metrics[name][0]
    xs = [x for ring in placed for x, _ in ring]
    ys = [y for ring in placed for _, y in ring]
    scale = min((size[0] - 2 * margin) / (max(xs) - min(xs)), (size[1] - 2 * margin) / (max(ys) - min(ys)))
    dx = (size[0] - scale * (max(xs) - min(xs))) / 2 - scale * min(xs)
    top = (size[1] + scale * (max(ys) - min(ys))) / 2 + scale * min(ys)
    objects = []
    for region in regions_of(placed):
        rings = [contour((dx + scale * x, top - scale * y) for x, y in ring) for ring in region]
        objects.append({"shape": "region", "rings": rings, "kernel": "gauss", "sigma": 3})
    return size, objects


def inside(polygon, count):
    """`count` points spread evenly over a polygon (the R2 sequence over its
    bounding box, those outside dropped): trees that look planted at random
    but come out the same every time."""
    outline = Path(polygon)
    (x0, y0), (x1, y1) = outline.get_extents().get_points()
    found = []
    k = 0
    while len(found) < count:
        k += 1
        x = x0 + (x1 - x0) * ((k * R2_STEPS[0]) % 1.0)
        y = y0 + (y1 - y0) * ((k * R2_STEPS[1]) % 1.0)
        if outline.contains_point((x, y), radius=-10):  # keep clear of the edge
            found.append((x, y))
    return found


def streets_scene(size=(800, 600)):
    """Main roads wide and heavy, side streets thinner, lanes faint; a river,
    a roundabout, a park with trees and lamps along the main road."""
    main = {"kernel": "gauss", "sigma": 4, "weight": 2}
    street = {"kernel": "gauss", "sigma": 2}
    lane = {"sigma": 0.8, "weight": 0.6}  # Cauchy: a thin line with a long soft edge
    crossing = (410, 220)
    east_west = [(5, 180), (150, 196), (280, 214), crossing, (560, 236), (700, 262), (795, 272)]
    north_south = [(420, 5), (416, 120), crossing, (396, 400), (384, 595)]
    river = [(470 + 320 * t, 5 + 120 * t + 30 * math.sin(3 * math.pi * t)) for t in (i / 24 for i in range(25))]
    park = [(60, 330), (300, 318), (334, 520), (92, 566), (38, 452)]

    objects = [
        thing("polyline", river, sigma=6, weight=1.2),
        thing("polygon", park, kernel="gauss", sigma=3, weight=0.5),
        thing("polyline", east_west, **main),
        thing("polyline", north_south, **main),
        thing("arc", [(crossing[0] - 18, crossing[1]), (crossing[0] + 18, crossing[1])], sigma=1.5, weight=1.5),
    ]
    # A grid of side streets south-east of the crossing, each starting at a
    # main road, and a crescent.
    road_x, road_y = (np.array(c, dtype=float) for c in zip(*east_west))
    objects += [thing("segment", [(x, np.interp(x, road_x, road_y)), (x, 560)], **street) for x in (520, 640, 760)]
    road_y, road_x = (np.array(c, dtype=float) for c in zip(*((y, x) for x, y in north_south)))
    objects += [thing("segment", [(np.interp(y, road_y, road_x), y), (770, y)], **street) for y in (320, 400, 480)]
    objects.append(thing("polyline", [(400, 560), (470, 590), (560, 585), (640, 560)], **street))
    # Winding dead-end lanes north-west of it.
    objects += [
        thing("polyline", [(150, 196), (140, 140), (170, 90), (230, 70)], **lane),
        thing("polyline", [(280, 214), (300, 150), (350, 120), (360, 60)], **lane),
        thing("polyline", [(170, 90), (90, 80), (40, 40)], **lane),
        thing("polyline", [(416, 120), (330, 110)], **lane),
    ]
    # A footpath across the park, its trees, and lamps along the north-south road.
    objects.append(thing("polyline", [(60, 450), (150, 430), (220, 470), (320, 430)], sigma=0.7, weight=0.4))
    objects += [thing("point", [p], kernel="gauss", sigma=2.5, weight=0.8) for p in inside(park, 24)]
    lamps = [(np.interp(y, road_y, road_x) + 12, y) for y in range(40, 600, 60)]
    objects += [thing("point", [p], kernel="gauss", sigma=1, weight=1.5) for p in lamps]
    return size, objects


def nested_scene(size=(600, 600)):
    """Concentric shapes, each a different kernel, width or weight; the
    hexagon's negative weight takes its density away from the rest."""
    c = (300, 300)
    star = [p for outer, inner in zip(regular(5, *c, 200), regular(5, *c, 80, turn=0.5)) for p in (outer, inner)]
    objects = [
        thing("polygon", [(40, 40), (560, 40), (560, 560), (40, 560)], kernel="gauss", sigma=2),
        thing("arc", [(60, 300), (540, 300)], sigma=1.5),
        thing("polygon", regular(8, *c, 220, turn=0.5), fuzziness=10, weight=0.8),
        thing("polygon", star, kernel="gauss", sigma=1, weight=1.2),
        thing("polygon", regular(6, *c, 120), kernel="gauss", sigma=6, weight=-0.6),
        thing("triangle", regular(3, *c, 70), sigma=1),
        thing("arc", [(260, 300), (340, 300)], degrees=270, sigma=0.8),
        thing("point", [c], kernel="gauss", sigma=3, weight=2),
    ]
    return size, objects


def main(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for name, scene in [("word.json", word_scene), ("filled_word.json", filled_word_scene),
                        ("streets.json", streets_scene), ("nested.json", nested_scene)]:
        write_scene(folder, name, *scene())


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE)
