"""Writes streets.geojson: a made-up quarter of a town in UTM zone 31N
(EPSG:32631), metres: main roads, residential streets and footpaths as
LineStrings, a canal as a MultiLineString, a park with a pond as a Polygon
with a hole, building blocks as a MultiPolygon, and trees as a MultiPoint.
Each feature's properties give its class and its width (sigma, metres).

    /usr/bin/python3 examples/maps/make_streets.py [examples/maps/streets.geojson]
"""

import json
import math
import sys

X0, Y0 = 628000.0, 5804000.0  # the quarter's south-west corner


def at(x, y):
    return [round(X0 + x, 2), round(Y0 + y, 2)]


def feature(kind, sigma, geometry, kernel="gauss", weight=None):
    properties = {"class": kind, "sigma": sigma, "kernel": kernel}
    if weight is not None:
        properties["weight"] = weight
    return {"type": "Feature", "properties": properties, "geometry": geometry}


def line(points):
    return {"type": "LineString", "coordinates": [at(x, y) for x, y in points]}


def ring(points):
    closed = [at(x, y) for x, y in points]
    return closed + [closed[0]]


def main(path):
    features = [
        feature("primary", 4.0, line([(0, 180), (150, 200), (320, 230), (600, 240)])),
        feature("primary", 4.0, line([(300, 0), (310, 120), (320, 230), (335, 400)])),
    ]
    for y in (60, 110, 300, 350):
        features.append(feature("residential", 2.0, line([(330, y), (600, y + 8)])))
    for x in (40, 100, 160, 220):
        features.append(feature("residential", 2.0, line([(x, 0), (x + 6, 180 + x / 10)])))
    features.append(feature("footway", 1.0, line([(20, 260), (80, 300), (140, 290), (200, 340), (260, 330)]),
                            weight=0.6))
    canal = [[at(i * 10, 385 + 10 * math.sin(i / 3)) for i in range(61)]]
    features.append(feature("canal", 3.0, {"type": "MultiLineString",
                                          "coordinates": canal + [[at(0, 395), at(600, 395)]]}, weight=0.8))
    park = ring([(30, 220), (250, 215), (260, 360), (40, 370)])
    pond = ring([(110, 260), (170, 255), (180, 300), (120, 310)])
    features.append(feature("park", 1.5, {"type": "Polygon", "coordinates": [park, pond]}, weight=0.7))
    blocks = []
    for bx in (350, 420, 490):
        for by in (130, 180):
            blocks.append([ring([(bx, by), (bx + 55, by + 1), (bx + 55, by + 38), (bx, by + 37)])])
    features.append(feature("buildings", 1.0, {"type": "MultiPolygon", "coordinates": blocks}, kernel="cauchy",
                            weight=0.5))
    trees = [at(60 + 25 * (i % 8), 235 + 14 * (i // 8) + (i % 3)) for i in range(24) if i % 5 != 2]
    features.append(feature("tree", 3.0, {"type": "MultiPoint", "coordinates": trees}, weight=30))
    collection = {"type": "FeatureCollection", "name": "streets",
                  "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
                  "features": features}
    with open(path, "w") as out:
        out.write('{"type": "FeatureCollection", "name": "streets",\n')
        out.write(' "crs": ' + json.dumps(collection["crs"]) + ',\n "features": [\n')
        out.write(",\n".join("  " + json.dumps(f) for f in features))
        out.write("\n]}\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "examples/maps/streets.geojson")
