"""Maps as GDAL sees them: vormwaas-render --scene FILE.geojson writes a
GeoTIFF whose geotransform and CRS GDAL reads back, whose float32 values are
those of the same scene given in pixel coordinates, and whose features lie
where GDAL's own rasterizer burns them. GDAL shares no code with the
program."""
import json
import math
import os
import pathlib
import subprocess

import numpy as np
import pytest
from osgeo import gdal, ogr

ROOT = pathlib.Path(__file__).resolve().parents[2]
RENDER = pathlib.Path(os.environ.get("VORMWAAS_RENDER", ROOT / "build" / "vormwaas-render"))
STREETS = ROOT / "examples" / "maps" / "streets.geojson"
gdal.UseExceptions()


def render(*args, cwd):
    done = subprocess.run([str(RENDER), *map(str, args)], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done


def test_the_geotransform_and_crs_read_back(tmp_path):
    render("--scene", STREETS, "--pixel-size", 2, "-o", "m.tif", cwd=tmp_path)
    info = json.loads(subprocess.run(["gdalinfo", "-json", str(tmp_path / "m.tif")], capture_output=True,
                                     text=True, check=True).stdout)
    # The features' box (628000, 5804000)-(628600, 5804400), grown by 4 times
    # the widest sigma (4 m) and out to multiples of 2 m.
    assert info["geoTransform"] == [627984.0, 2.0, 0.0, 5804416.0, 0.0, -2.0]
    assert info["size"] == [316, 216]
    assert 'ID["EPSG",32631]' in info["coordinateSystem"]["wkt"].splitlines()[-1]
    assert info["metadata"][""]["AREA_OR_POINT"] == "Area"
    assert info["bands"][0]["type"] == "Float32"


def pixel_scene(geojson, minx, maxy, p, sigma=None, kernel=None):
    """The same features as a scene file in pixel coordinates, by the
    documented rule: x = (X - MINX) / P - 0.5, y = (MAXY - Y) / P - 0.5."""
    def point(q):
        return [(q[0] - minx) / p - 0.5, (maxy - q[1]) / p - 0.5]

    objects = []
    for feature in geojson["features"]:
        props = feature["properties"] or {}
        common = {"sigma": props.get("sigma", sigma) / p, "kernel": props.get("kernel", kernel or "cauchy")}
        weight = props.get("weight", 1)
        geometry = feature["geometry"]
        kind, coords = geometry["type"], geometry["coordinates"]
        # Per map unit: a point's weight over P twice, a line's over P once.
        common["weight"] = weight / p / p if kind in ("Point", "MultiPoint") else weight / p
        parts = {"Point": lambda: [("point", [coords])], "MultiPoint": lambda: [("point", [c]) for c in coords],
                 "LineString": lambda: [("polyline", coords)],
                 "MultiLineString": lambda: [("polyline", c) for c in coords],
                 "Polygon": lambda: [("polygon", r[:-1]) for r in coords],
                 "MultiPolygon": lambda: [("polygon", r[:-1]) for poly in coords for r in poly]}[kind]()
        for shape, points in parts:
            objects.append({"shape": shape, "points": [point(q) for q in points], **common})
    return objects


def test_the_values_are_the_pixel_scenes(tmp_path):
    extent = (627990, 5803995, 628610, 5804405)
    render("--scene", STREETS, "--pixel-size", 2.5, "--extent", ",".join(map(str, extent)), "--threads", 2,
           "-o", "m.tif", cwd=tmp_path)
    geojson = json.loads(STREETS.read_text())
    scene = {"size": [248, 164], "objects": pixel_scene(geojson, extent[0], extent[3], 2.5)}
    (tmp_path / "pixels.json").write_text(json.dumps(scene))
    render("--scene", "pixels.json", "-o", "p.npy", cwd=tmp_path)
    tif = gdal.Open(str(tmp_path / "m.tif")).ReadAsArray()
    assert tif.dtype == np.float32 and tif.shape == (164, 248)
    assert np.array_equal(tif, np.load(tmp_path / "p.npy").astype(np.float32))
    assert tif.max() > 0.1


def test_a_point_lies_on_its_pixel(tmp_path):
    """A Gauss point at the centre of pixel (7, 3) of a 10 m grid from
    (500000, 6000000) north-west: its peak, 1 / (2 pi sigma^2) per square
    metre for sigma 20 m, is that pixel's value."""
    x, y = 500000 + (7 + 0.5) * 10, 6000000 - (3 + 0.5) * 10
    (tmp_path / "p.geojson").write_text(json.dumps({
        "type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {"sigma": 20, "kernel": "gauss"},
             "geometry": {"type": "Point", "coordinates": [x, y]}}]}))
    render("--scene", "p.geojson", "--source-crs", "EPSG:32632", "--pixel-size", 10, "--extent",
           "500000,5999800,500200,6000000", "-o", "p.tif", cwd=tmp_path)
    values = gdal.Open(str(tmp_path / "p.tif")).ReadAsArray()
    assert np.unravel_index(values.argmax(), values.shape) == (3, 7)
    assert values[3, 7] == pytest.approx(1 / (2 * math.pi * 20 ** 2), rel=1e-7)


def test_gdal_burns_the_lines_where_the_density_is(tmp_path):
    """GDAL's rasterizer, on the same grid, burns every pixel a line crosses;
    the centre of each of those lies within sqrt(1/2) pixel of the line, and
    at worst as far beyond its end, where a Gauss line of sigma 1 pixel is
    still Phi(-sqrt(1/2)) e^(-1/4) / sqrt(2 pi)."""
    lines = {"type": "FeatureCollection",
             "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
             "features": [f for f in json.loads(STREETS.read_text())["features"]
                          if f["geometry"]["type"] == "LineString"]}
    for f in lines["features"]:
        f["properties"] = {"sigma": 1, "kernel": "gauss"}
    (tmp_path / "lines.geojson").write_text(json.dumps(lines))
    render("--scene", "lines.geojson", "--pixel-size", 1, "-o", "d.tif", cwd=tmp_path)
    ours = gdal.Open(str(tmp_path / "d.tif"))
    burned = gdal.GetDriverByName("MEM").Create("", ours.RasterXSize, ours.RasterYSize, 1, gdal.GDT_Byte)
    burned.SetGeoTransform(ours.GetGeoTransform())
    source = ogr.Open(str(tmp_path / "lines.geojson"))
    gdal.RasterizeLayer(burned, [1], source.GetLayer(0), burn_values=[1])
    mask = burned.ReadAsArray() == 1
    density = ours.ReadAsArray()
    assert mask.sum() > 1000
    reach = math.sqrt(0.5)
    least = 0.5 * (1 + math.erf(-reach / math.sqrt(2))) * math.exp(-reach * reach / 2) / math.sqrt(2 * math.pi)
    assert density[mask].min() > 0.99 * least
    # And away from every line, nothing: the lines' own pixels hold the ink.
    assert density[~mask].mean() < density[mask].mean() / 10


def test_values_per_map_unit_agree_at_pixel_sizes_1_and_3(tmp_path):
    """Centre i of a 1 m grid is centre (i - 1) / 3 of a 3 m grid over the same
    extent when i is 1 modulo 3: there the lines' length per area and the
    points' count per area must agree, whatever the pixel."""
    extent = "627990,5803995,628611,5804406"  # 621 x 411 m, whole pixels of 1 and 3
    for p in (1, 3):
        render("--scene", STREETS, "--pixel-size", p, "--extent", extent, "-o", f"p{p}.tif", cwd=tmp_path)
    fine = gdal.Open(str(tmp_path / "p1.tif")).ReadAsArray()
    coarse = gdal.Open(str(tmp_path / "p3.tif")).ReadAsArray()
    assert coarse.shape == (137, 207) and fine.shape == (411, 621)
    assert coarse.max() > 0.05
    np.testing.assert_allclose(fine[1::3, 1::3], coarse, rtol=2e-6, atol=1e-12)
    # gdallocationinfo finds the same value at a map point both grids centre a
    # pixel on: (627990 + 3 * 40 + 1.5, 5804406 - 3 * 50 - 1.5).
    x, y = 627990 + 121.5, 5804406 - 151.5
    for p in (1, 3):
        said = subprocess.run(["gdallocationinfo", "-valonly", "-geoloc", str(tmp_path / f"p{p}.tif"), str(x), str(y)],
                              capture_output=True, text=True, check=True).stdout
        assert float(said) == pytest.approx(float(coarse[50, 40]), rel=2e-6)


def test_the_geotiff_is_cloud_optimized_tiled_compressed_and_min_is_black(tmp_path):
    import tifffile
    from osgeo_utils.samples import validate_cloud_optimized_geotiff as cog

    render("--scene", STREETS, "--pixel-size", 0.5, "-o", "m.tif", cwd=tmp_path)
    path = str(tmp_path / "m.tif")
    info = json.loads(subprocess.run(["gdalinfo", "-json", path], capture_output=True, text=True,
                                     check=True).stdout)
    structure = info["metadata"]["IMAGE_STRUCTURE"]
    assert (structure["LAYOUT"], structure["COMPRESSION"], structure["PREDICTOR"]) == ("COG", "DEFLATE", "3")
    band = info["bands"][0]
    assert band["block"] == [512, 512] and band["type"] == "Float32"
    # 1264 x 864 halved until it fits in one tile.
    assert [o["size"] for o in band["overviews"]] == [[632, 432], [316, 216]]
    assert band["unit"] == "m/m2 (lines), 1/m2 (points)"
    warnings, errors, _ = cog.validate(path, full_check=True)
    assert errors == [] and warnings == []
    page = tifffile.TiffFile(path).pages[0]
    assert page.photometric == tifffile.PHOTOMETRIC.MINISBLACK
    # Its tiles compressed by several threads in whatever order, and rendered
    # on one thread or many: the same bytes.
    render("--scene", STREETS, "--pixel-size", 0.5, "--threads", 1, "-o", "one.tif", cwd=tmp_path)
    assert (tmp_path / "one.tif").read_bytes() == (tmp_path / "m.tif").read_bytes()


def link_of(fd):
    try:
        return os.readlink(fd)
    except OSError:  # closed meanwhile
        return ""


def test_an_interrupted_map_leaves_no_file(tmp_path):
    """Killed once it has opened its files, the renderer leaves neither the
    output nor its tiles' scratch file, named or not."""
    import signal
    import time
    (tmp_path / "in.geojson").write_text(STREETS.read_text())
    run = subprocess.Popen([str(RENDER), "--scene", "in.geojson", "--pixel-size", "0.05", "--threads", "1",
                            "-o", "m.tif"], cwd=tmp_path, stderr=subprocess.DEVNULL)
    fds = pathlib.Path(f"/proc/{run.pid}/fd")
    for _ in range(2000):
        # The output's and the tiles' unnamed files, in the output's folder.
        unnamed = [link for link in map(link_of, fds.iterdir()) if link.startswith(f"{tmp_path}/#")]
        if len(unnamed) >= 2:
            break
        time.sleep(0.005)
    else:
        run.kill()
        pytest.fail("the renderer never opened its files")
    run.send_signal(signal.SIGKILL)
    assert run.wait() == -signal.SIGKILL
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.geojson"]


@pytest.mark.parametrize("pixel, option, feature, says", [
    # One rule for a width: its bounds hold for it in pixels, sigma / P.
    ("1e-55", "1e-54", None, None),
    ("1e-55", None, 1e-54, None),
    ("1", "1e-51", None, "--sigma: 1e-51 pixels is below 1e-50"),
    ("1", None, 1e-51, "features[0].properties.sigma: 1e-51 pixels is below 1e-50"),
])
def test_a_width_is_bounded_in_pixels(tmp_path, pixel, option, feature, says):
    properties = {} if feature is None else {"sigma": feature}
    (tmp_path / "p.geojson").write_text(json.dumps({
        "type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
        "features": [{"type": "Feature", "properties": properties,
                      "geometry": {"type": "Point", "coordinates": [0, 0]}}]}))
    args = [str(RENDER), "--scene", "p.geojson", "--pixel-size", pixel, "-o", "p.npy"]
    done = subprocess.run(args + (["--sigma", option] if option else []), cwd=tmp_path, capture_output=True,
                          text=True)
    if says is None:
        assert done.returncode == 0, done.stderr
        assert np.load(tmp_path / "p.npy").shape == (80, 80)  # 4 sigma each side, in pixels of sigma / 10
    else:
        assert done.returncode == 2 and says in done.stderr, done.stderr


QGIS_READS = """
import json, os, sys
os.environ["QT_QPA_PLATFORM"] = "offscreen"
from qgis.core import QgsApplication, QgsPointXY, QgsRaster, QgsRasterLayer
app = QgsApplication([], False)
app.initQgis()
layer = QgsRasterLayer(sys.argv[1], "map")
e = layer.extent()
value = layer.dataProvider().identify(QgsPointXY(float(sys.argv[2]), float(sys.argv[3])),
                                      QgsRaster.IdentifyFormatValue).results()[1]
print(json.dumps([layer.isValid(), layer.crs().authid(), [e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()],
                  value]))
sys.stdout.flush()
os._exit(0)  # Debian's QGIS 3.22 can crash in exitQgis; what it read is out
"""


def test_qgis_places_the_map_and_reads_gdals_values(tmp_path):
    """QGIS, offscreen, loads the Cloud Optimized GeoTIFF with its CRS and
    extent, and reads at a map point the value gdallocationinfo reads."""
    render("--scene", STREETS, "--pixel-size", 1, "-o", "m.tif", cwd=tmp_path)
    x, y = 628000.5, 5804000.5
    said = subprocess.run(["/usr/bin/python3", "-c", QGIS_READS, str(tmp_path / "m.tif"), str(x), str(y)],
                          capture_output=True, text=True, timeout=120, cwd=tmp_path)
    valid, crs, extent, value = json.loads(said.stdout.strip().splitlines()[-1])
    assert valid and crs == "EPSG:32631"
    assert extent == [627984.0, 5803984.0, 628616.0, 5804416.0]
    gdals = subprocess.run(["gdallocationinfo", "-valonly", "-geoloc", str(tmp_path / "m.tif"), str(x), str(y)],
                           capture_output=True, text=True, check=True).stdout
    assert value == pytest.approx(float(gdals), rel=1e-6) and value > 0
