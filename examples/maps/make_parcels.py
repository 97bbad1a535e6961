"""Writes parcels.geojson: made-up land parcels and building footprints in
UTM zone 31N (EPSG:32631), metres, drawn as areas: a row of plots along a
street, an L-shaped corner plot, a block with a courtyard (a Polygon with a
hole), a farm of two separate fields (a MultiPolygon) and rotated
footprints. Each feature's "fill": true makes it an area without
--polygons area; its sigma is the survey's positional error (metres).

    /usr/bin/python3 examples/maps/make_parcels.py [examples/maps/parcels.geojson]
"""

import json
import math
import sys

X0, Y0 = 628000.0, 5804000.0  # the plots' south-west corner


def ring(points):
    closed = [[round(X0 + x, 2), round(Y0 + y, 2)] for x, y in points]
    return closed + [closed[0]]


def box(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def rotated(cx, cy, w, h, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + c * u - s * v, cy + s * u + c * v) for u, v in
            ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2))]


def parcel(name, sigma, geometry):
    return {"type": "Feature", "properties": {"name": name, "sigma": sigma, "kernel": "gauss", "fill": True},
            "geometry": geometry}


def features():
    out = []
    for i in range(5):  # plots along the street, surveyed to 1.5 m
        out.append(parcel("plot %d" % (i + 1), 1.5, {"type": "Polygon", "coordinates": [ring(box(10 + 22 * i, 10, 20, 34))]}))
    corner = [(125, 10), (175, 10), (175, 70), (150, 70), (150, 35), (125, 35)]
    out.append(parcel("corner plot", 2.5, {"type": "Polygon", "coordinates": [ring(corner)]}))
    out.append(parcel("courtyard block", 2, {"type": "Polygon",
                                             "coordinates": [ring(box(10, 60, 70, 50)), ring(box(28, 75, 30, 22))]}))
    fields = [[ring([(95, 60), (140, 80), (130, 115), (92, 105)])], [ring(box(150, 85, 30, 30))]]
    out.append(parcel("farm", 4, {"type": "MultiPolygon", "coordinates": fields}))
    for k, (cx, cy, w, h, deg) in enumerate([(40, 130, 14, 9, 20), (70, 133, 18, 10, -15), (105, 135, 10, 10, 45),
                                             (140, 132, 22, 8, 5)]):
        out.append(parcel("house %d" % (k + 1), 1, {"type": "Polygon", "coordinates": [ring(rotated(cx, cy, w, h, deg))]}))
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "examples/maps/parcels.geojson"
    collection = {"type": "FeatureCollection",
                  "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
                  "features": features()}
    with open(path, "w") as out:
        json.dump(collection, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
