"""Polygons drawn as areas on a map: the value is the probability that a
point with a Gaussian position error around the pixel's centre lies inside
the feature. Checked against points thrown and counted by a hand
point-in-polygon test, against the rectangle's closed form in map units, and
as GDAL reads the GeoTIFF; GeoPackage and GeoJSON give the same bits, and
pixel sizes 1 and 3 agree where their centres coincide."""
import json
import math
import os
import pathlib
import subprocess

import numpy as np
import pytest
from osgeo import gdal

ROOT = pathlib.Path(__file__).resolve().parents[2]
RENDER = pathlib.Path(os.environ.get("VORMWAAS_RENDER", ROOT / "build" / "vormwaas-render"))
PARCELS = ROOT / "examples" / "maps" / "parcels.geojson"
CRS = {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}}
X0, Y0 = 500000.0, 5700000.0
gdal.UseExceptions()


def run(*args, cwd):
    return subprocess.run([str(RENDER), *map(str, args)], cwd=cwd, capture_output=True, text=True)


def render(*args, cwd):
    done = run(*args, cwd=cwd)
    assert done.returncode == 0, done.stderr
    return done


def write(path, geometries, properties=None):
    features = [{"type": "Feature", "properties": dict(properties or {}), "geometry": g} for g in geometries]
    path.write_text(json.dumps({"type": "FeatureCollection", "crs": CRS, "features": features}))
    return path


def polygon(*rings):
    return {"type": "Polygon", "coordinates": [[[X0 + x, Y0 + y] for x, y in r + r[:1]] for r in rings]}


def centres(minx, maxy, p, shape):
    rows, columns = shape
    return minx + (np.arange(columns) + 0.5) * p, maxy - (np.arange(rows) + 0.5) * p


def normal_difference(a, b):
    """P(a < Z < b) for a standard normal Z, accurate in both tails."""
    a, b = np.broadcast_arrays(a, b)
    upper = np.vectorize(math.erfc)
    return np.where(a >= 0, 0.5 * (upper(a / math.sqrt(2)) - upper(b / math.sqrt(2))),
                    0.5 * (upper(-b / math.sqrt(2)) - upper(-a / math.sqrt(2))))


def inside(px, py, rings):
    """Even-odd crossing count over every ring: the polygon with its holes."""
    count = np.zeros(px.shape, dtype=bool)
    for ring in rings:
        for (x1, y1), (x2, y2) in zip(ring, ring[1:] + ring[:1]):
            crosses = (y1 > py) != (y2 > py)
            with np.errstate(divide="ignore", invalid="ignore"):
                at = x1 + (py - y1) * (x2 - x1) / (y2 - y1)
            count ^= crosses & (px < at)
    return count


def thrown(rng, kernel, n):
    """Position errors of sigma 1: a normal pair, or the Cauchy (Poisson)
    kernel's, whose distance has P(r < R) = 1 - 1 / sqrt(R^2 + 1)."""
    if kernel == "gauss":
        return rng.normal(0, 1, n), rng.normal(0, 1, n)
    r = np.sqrt(1 / (1 - rng.random(n)) ** 2 - 1)
    angle = rng.random(n) * 2 * math.pi
    return r * np.cos(angle), r * np.sin(angle)


@pytest.mark.parametrize("kernel", ["gauss", "cauchy"])
def test_the_value_is_the_probability_of_lying_inside_by_monte_carlo(tmp_path, kernel):
    # An L-shaped parcel with a courtyard, edges at every angle the error
    # crosses; pixel 2 m, sigma 5 m.
    outer = [(0, 0), (60, 0), (60, 25), (35, 50), (35, 70), (0, 70)]
    hole = [(10, 10), (25, 10), (25, 30), (10, 30)]
    write(tmp_path / "l.geojson", [polygon(outer, hole)], {"sigma": 5, "kernel": kernel})
    extent = (X0 - 20, Y0 - 20, X0 + 80, Y0 + 90)
    render("--scene", "l.geojson", "--polygons", "area", "--pixel-size", 2, "--extent", ",".join(map(str, extent)),
           "-o", "l.npy", cwd=tmp_path)
    density = np.load(tmp_path / "l.npy")
    xs, ys = centres(extent[0], extent[3], 2, density.shape)
    rng = np.random.default_rng(35)
    n = 40000
    picked = [(int(i), int(j)) for i, j in zip(rng.integers(0, density.shape[0], 40), rng.integers(0, density.shape[1], 40))]
    # And pixels on the courtyard's edge, near a corner and in the hole.
    picked += [(int((extent[3] - (Y0 + y)) / 2), int((X0 + x - extent[0]) / 2)) for x, y in
               ((10, 20), (25, 29), (17, 20), (35, 50), (60, 25), (47, 0), (0, 70))]
    worst = 0.0
    for i, j in picked:
        p = density[i, j]
        dx, dy = thrown(rng, kernel, n)
        px, py = xs[j] - X0 + 5 * dx, ys[i] - Y0 + 5 * dy
        share = inside(px, py, [outer, hole]).mean()
        error = math.sqrt(max(p * (1 - p), 1 / n) / n)
        worst = max(worst, abs(share - p) / error)
    assert worst < 4.5, worst
    # Gauss: 1 deep inside and +0 far out; Cauchy's tails reach everywhere.
    highest, lowest = (0.999, 1e-9) if kernel == "gauss" else (0.8, 0.05)
    assert density.max() > highest and density.min() < lowest


def test_a_rectangle_is_the_product_of_two_normal_differences(tmp_path):
    # Corners off the pixel grid; sigma 4 m, pixels of 1 m; the GeoTIFF and
    # its unit as GDAL reads them.
    x0, x1, y0, y1 = 3.3, 41.7, 2.1, 19.6
    write(tmp_path / "r.geojson", [polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])],
          {"sigma": 4, "kernel": "gauss", "fill": True, "weight": 0.75})
    extent = (X0 - 20, Y0 - 20, X0 + 70, Y0 + 40)
    render("--scene", "r.geojson", "--pixel-size", 1, "--extent", ",".join(map(str, extent)), "-o", "r.tif",
           "-o", "r.npy", cwd=tmp_path)
    density = np.load(tmp_path / "r.npy")
    xs, ys = centres(extent[0], extent[3], 1, density.shape)
    u, v = xs - X0, ys - Y0
    # The corners the file holds: X0 + 3.3 is a double 500003.3 off by up
    # to 6e-11 m, which at sigma 4 moves the value by 1e-11.
    x0, x1, y0, y1 = ((X0 + x0) - X0, (X0 + x1) - X0, (Y0 + y0) - Y0, (Y0 + y1) - Y0)
    exact = 0.75 * np.outer(normal_difference((y0 - v) / 4, (y1 - v) / 4), normal_difference((x0 - u) / 4, (x1 - u) / 4))
    assert np.max(np.abs(density - exact)) < 1e-14
    tif = gdal.Open(str(tmp_path / "r.tif"))
    band = tif.GetRasterBand(1)
    assert band.GetUnitType() == "1"
    assert np.array_equal(band.ReadAsArray(), density.astype(np.float32))
    info = subprocess.run(["gdalinfo", str(tmp_path / "r.tif")], capture_output=True, text=True, check=True).stdout
    assert "values in 1 (a probability)" in info and "Unit Type: 1" in info
    # gdallocationinfo at a map point: the pixel holding it, the closed form
    # at that pixel's centre.
    for x, y in ((X0 + 3.6, Y0 + 10.2), (X0 + 20.5, Y0 + 18.9), (X0 - 5.2, Y0 + 1.1)):
        read = subprocess.run(["gdallocationinfo", "-valonly", "-geoloc", str(tmp_path / "r.tif"), str(x), str(y)],
                              capture_output=True, text=True, check=True).stdout
        j, i = int(x - extent[0]), int(extent[3] - y)
        assert float(read) == pytest.approx(exact[i, j], rel=1e-7, abs=1e-12)


def test_pixel_sizes_1_and_3_agree_where_their_centres_coincide(tmp_path):
    render("--scene", PARCELS, "--pixel-size", 1, "--extent", "627990,5803990,628200,5804170", "-o", "p1.npy",
           cwd=tmp_path)
    render("--scene", PARCELS, "--pixel-size", 3, "--extent", "627990,5803990,628200,5804170", "-o", "p3.npy",
           "-o", "p3.tif", cwd=tmp_path)
    one, three = np.load(tmp_path / "p1.npy"), np.load(tmp_path / "p3.npy")
    # Pixel (i, j) of 3 m has its centre on pixel (3i + 1, 3j + 1) of 1 m.
    assert three.shape == (one.shape[0] // 3, one.shape[1] // 3)
    assert np.max(np.abs(one[1::3, 1::3] - three)) < 1e-14
    assert three.max() > 0.999
    read = subprocess.run(["gdallocationinfo", "-valonly", "-geoloc", str(tmp_path / "p3.tif"), "628020.5", "5804030.5"],
                          capture_output=True, text=True, check=True).stdout
    assert float(read) == pytest.approx(one[5804170 - 5804031, 628020 - 627990], rel=1e-7)


def test_the_fill_property_decides_and_geopackage_and_shapefile_give_the_same_bits(tmp_path):
    pieces = json.loads(PARCELS.read_text())
    for feature in pieces["features"]:
        del feature["properties"]["fill"]
    (tmp_path / "bare.geojson").write_text(json.dumps(pieces))
    for feature in pieces["features"]:
        feature["properties"]["fill"] = False
    (tmp_path / "lines.geojson").write_text(json.dumps(pieces))
    for driver, name in (("GPKG", "parcels.gpkg"), ("ESRI Shapefile", "parcels.shp")):
        subprocess.run(["ogr2ogr", "-f", driver, str(tmp_path / name), str(PARCELS)], check=True, capture_output=True)
    grid = ("--pixel-size", 0.5, "--extent", "628000,5804000,628100,5804080")
    for name, source, polygons in [("filled", PARCELS, None), ("flag", "bare.geojson", "area"),
                                   ("gpkg", "parcels.gpkg", None), ("shp", "parcels.shp", None),
                                   ("outline", "lines.geojson", "area"),
                                   ("default", "bare.geojson", None)]:
        render("--scene", source, *grid, *(("--polygons", polygons) if polygons else ()), "-o", name + ".npy",
               cwd=tmp_path)
    read = {name: np.load(tmp_path / (name + ".npy")) for name in ("filled", "flag", "gpkg", "shp", "outline", "default")}
    # GeoPackage keeps "fill" a boolean; a Shapefile holds it as an integer
    # 0 or 1.
    for same in ("flag", "gpkg", "shp"):
        assert np.array_equal(read["filled"], read[same]), same
    # "fill": false keeps outlines whatever --polygons says.
    assert np.array_equal(read["outline"], read["default"])
    assert not np.array_equal(read["filled"], read["default"])


def test_a_multipolygon_of_touching_parts_is_the_probability_of_their_union(tmp_path):
    # Two squares sharing an edge are one rectangle: the shared edge neither
    # counts twice nor leaves a seam.
    left, right = [(0, 0), (20, 0), (20, 20), (0, 20)], [(20, 0), (45, 0), (45, 20), (20, 20)]
    multi = {"type": "MultiPolygon", "coordinates": [polygon(left)["coordinates"], polygon(right)["coordinates"]]}
    write(tmp_path / "two.geojson", [multi], {"sigma": 3, "kernel": "gauss"})
    write(tmp_path / "one.geojson", [polygon([(0, 0), (45, 0), (45, 20), (0, 20)])], {"sigma": 3, "kernel": "gauss"})
    grid = ("--polygons", "area", "--pixel-size", 1, "--extent", f"{X0 - 15},{Y0 - 15},{X0 + 60},{Y0 + 35}")
    for name in ("two", "one"):
        render("--scene", name + ".geojson", *grid, "-o", name + ".npy", cwd=tmp_path)
    two, one = np.load(tmp_path / "two.npy"), np.load(tmp_path / "one.npy")
    assert np.max(np.abs(two - one)) < 1e-14 and one.max() > 0.99


@pytest.mark.parametrize("args, geometry, properties, message", [
    (("--polygons", "fill"), None, {}, "vormwaas-render: --polygons: 'fill' is not outline or area (see --help)"),
    ((), None, {"fill": "yes"}, "features[0].properties.fill: \"yes\" is not true or false"),
    (("--polygons", "area"), {"type": "MultiPolygon", "coordinates": [
        [[[X0, Y0], [X0 + 10, Y0], [X0 + 10, Y0 + 10], [X0, Y0]]], [[[X0 + 2, Y0 + 1], [X0 + 9, Y0 + 1], [X0 + 9, Y0 + 8], [X0 + 2, Y0 + 1]]]]},
     {}, "features[0].geometry.coordinates[1]: overlaps features[0].geometry.coordinates[0] of the same MultiPolygon"),
    (("--polygons", "area"), {"type": "Polygon", "coordinates": [[[X0, Y0], [X0 + 1, Y0], [X0 + 1, Y0], [X0, Y0]]]},
     {}, "features[0].geometry.coordinates[0]: a ring needs at least 3 distinct points, not 2"),
])
def test_refusals_name_the_flag_or_the_feature(tmp_path, args, geometry, properties, message):
    square = polygon([(0, 0), (10, 0), (10, 10), (0, 10)])
    write(tmp_path / "f.geojson", [geometry or square], {"sigma": 1, **properties})
    done = run("--scene", "f.geojson", "--pixel-size", 1, *args, "-o", "f.tif", cwd=tmp_path)
    assert done.returncode == 2 and message in done.stderr, done.stderr
    assert not (tmp_path / "f.tif").exists()


def test_the_flag_goes_with_a_map_only(tmp_path):
    (tmp_path / "s.json").write_text(json.dumps({"size": [10, 10], "objects": []}))
    done = run("--scene", "s.json", "--polygons", "area", "-o", "s.npy", cwd=tmp_path)
    assert done.returncode == 2 and "--polygons goes with a GeoJSON --scene" in done.stderr, done.stderr


def test_the_half_probability_line_runs_along_the_edges(tmp_path):
    # A 40 m by 30 m rectangle at sigma 2: on its sides' middles the
    # probability is 1/2 on the edge itself (the other direction's factor
    # is 1 - 3e-14), so the level line at 0.5 passes through the edges'
    # midpoints wherever the line is refined between pixels.
    write(tmp_path / "r.geojson", [polygon([(0, 0), (40, 0), (40, 30), (0, 30)])], {"sigma": 2, "kernel": "gauss"})
    render("--scene", "r.geojson", "--polygons", "area", "--pixel-size", 0.7, "-o", "r.geojson.out.geojson",
           "--contours", 0.5, cwd=tmp_path)
    lines = json.loads((tmp_path / "r.geojson.out.geojson").read_text())
    vertices = np.array([q for f in lines["features"] for line in f["geometry"]["coordinates"] for q in line])
    u, v = vertices[:, 0] - X0, vertices[:, 1] - Y0
    middle = np.abs(v - 15) < 5
    assert middle.sum() >= 10
    assert np.max(np.minimum(np.abs(u[middle]), np.abs(u[middle] - 40))) < 1e-6


def test_areas_in_degrees_are_reprojected_as_the_projected_ones_and_refused_at_their_position(tmp_path):
    subprocess.run(["ogr2ogr", "-f", "GeoJSON", "-t_srs", "EPSG:4326", "-lco", "COORDINATE_PRECISION=12",
                    str(tmp_path / "ll.geojson"), str(PARCELS)], check=True, capture_output=True)
    grid = ("--pixel-size", 0.5, "--extent", "627990,5803990,628200,5804170")
    render("--scene", PARCELS, *grid, "-o", "utm.npy", cwd=tmp_path)
    render("--scene", "ll.geojson", "--crs", "EPSG:32631", *grid, "-o", "ll.npy", cwd=tmp_path)
    utm, ll = np.load(tmp_path / "utm.npy"), np.load(tmp_path / "ll.npy")
    # Twelve decimals of a degree are 1e-7 m; the values move by no more
    # than their slope, under 0.3 a metre at sigma 1.
    assert np.max(np.abs(utm - ll)) < 1e-6 and utm.max() > 0.999
    # Projected numbers in a file without a crs member are no degrees: the
    # refusal names the polygon, ring and position.
    pieces = json.loads(PARCELS.read_text())
    del pieces["crs"]
    (tmp_path / "nocrs.geojson").write_text(json.dumps(pieces))
    done = run("--scene", "nocrs.geojson", "--pixel-size", 1, "-o", "x.npy", cwd=tmp_path)
    assert done.returncode == 2 and "--scene 'nocrs.geojson': features[0].geometry.coordinates[0][0]: (628010, " \
        "5804010) is no longitude and latitude" in done.stderr, done.stderr
    # In a MultiPolygon in degrees, one projected position of its second
    # polygon: [1][0][2].
    farm = next(i for i, f in enumerate(pieces["features"]) if f["geometry"]["type"] == "MultiPolygon")
    for feature in pieces["features"][:farm]:
        feature["geometry"] = {"type": "Point", "coordinates": [2, 52]}
    pieces["features"][farm]["geometry"]["coordinates"][1][0][2] = [628010, 5804010]
    for polygon_ in pieces["features"][farm]["geometry"]["coordinates"]:
        for ring_ in polygon_:
            for k, q in enumerate(ring_):
                if q != [628010, 5804010]:
                    ring_[k] = [2 + (q[0] - 628000) * 1e-5, 52 + (q[1] - 5804000) * 1e-5]
    pieces["features"] = pieces["features"][:farm + 1]
    (tmp_path / "farm.geojson").write_text(json.dumps(pieces))
    done = run("--scene", "farm.geojson", "--pixel-size", 1, "-o", "x.npy", cwd=tmp_path)
    assert done.returncode == 2 and f"features[{farm}].geometry.coordinates[1][0][2]: (628010, 5804010)" in done.stderr, \
        done.stderr
