"""Pictures a person reads, checked against oracles that share no code with
the program: matplotlib's colour maps of the decoded densities, the 80-bit
gray level worked out by NumPy's long double, the closed form of a Cauchy
point's level circles, scikit-image's marching squares, and the XML of a QGIS style and what QGIS
itself draws through it."""
import json
import math
import os
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ET

import matplotlib
import numpy as np
import pytest
from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parents[2]
RENDER = pathlib.Path(os.environ.get("VORMWAAS_RENDER", ROOT / "build" / "vormwaas-render"))
STREETS = ROOT / "examples" / "maps" / "streets.geojson"
SEGMENT = ["--segment", "40,60,280,180", "--kernel", "gauss", "--sigma", "8"]


def render(*args, cwd, status=0):
    done = subprocess.run([str(RENDER), *map(str, args)], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == status, done.stderr
    return done


def rgb(path):
    return np.asarray(Image.open(path).convert("RGB"))


@pytest.mark.parametrize("name", ["viridis", "magma", "inferno", "cividis"])
@pytest.mark.parametrize("lo, hi", [(0, 1), (0, 0.05), (0.01, 0.02)])
def test_colour_pictures_are_matplotlibs_map_of_the_densities(tmp_path, name, lo, hi):
    render(*SEGMENT, "--colormap", name, "--range", f"{lo},{hi}", "-o", "c.png", "-o", "c.bmp", "-o", "d.npy",
           cwd=tmp_path)
    densities = np.load(tmp_path / "d.npy")
    expected = matplotlib.colormaps[name](matplotlib.colors.Normalize(lo, hi)(densities), bytes=True)[..., :3]
    assert Image.open(tmp_path / "c.png").mode == "RGB"
    for picture in ("c.png", "c.bmp"):
        assert np.array_equal(rgb(tmp_path / picture), expected), picture


def test_a_gray_range_is_the_windows_level_of_the_fraction(tmp_path):
    render(*SEGMENT, "--range", "0.005,0.045", "-o", "g.png", "-o", "g.pgm", "-o", "d.npy", cwd=tmp_path)
    t = (np.load(tmp_path / "d.npy") - 0.005) / (0.045 - 0.005)
    # (1 - t) * 255 in the x87's 80 bits, rounded half to even.
    level = np.rint((1 - np.clip(t, 0, 1).astype(np.longdouble)) * 255).astype(np.uint8)
    for picture in ("g.png", "g.pgm"):
        assert np.array_equal(np.asarray(Image.open(tmp_path / picture)), level), picture
    assert len(np.unique(level)) > 200  # the range spreads the levels, as 0,1 would not


def test_gray_over_0_1_is_the_picture_without_options(tmp_path):
    render(*SEGMENT, "-o", "plain.png", "-o", "plain.bmp", cwd=tmp_path)
    render(*SEGMENT, "--colormap", "gray", "--range", "0,1", "-o", "g.png", "-o", "g.bmp", cwd=tmp_path)
    for suffix in ("png", "bmp"):
        assert (tmp_path / f"plain.{suffix}").read_bytes() == (tmp_path / f"g.{suffix}").read_bytes()


def test_the_legend_is_a_bar_of_the_map_with_labels_beside_the_picture(tmp_path):
    render(*SEGMENT, "--colormap", "magma", "--range", "0,0.05", "-o", "p.png", cwd=tmp_path)
    render(*SEGMENT, "--colormap", "magma", "--range", "0,0.05", "--legend", "-o", "l.png", cwd=tmp_path)
    plain, legend = rgb(tmp_path / "p.png"), rgb(tmp_path / "l.png")
    assert legend.shape[0] == plain.shape[0] and legend.shape[1] > plain.shape[1] + 40
    assert np.array_equal(legend[:, :plain.shape[1]], plain)
    table = matplotlib.colormaps["magma"](np.arange(256), bytes=True)[:, :3].astype(int)
    # The bar's middle column: magma's entries from the last at the top down
    # to the first at the bottom, every pixel one of its entries.
    bar = legend[:, plain.shape[1] + 13].astype(int)
    entries = [int(np.argmin(np.abs(table - p).sum(axis=1))) for p in bar[20:-20]]
    assert all(np.abs(table[e] - p).sum() == 0 for e, p in zip(entries, bar[20:-20]))
    assert entries == sorted(entries, reverse=True) and entries[0] > 240 and entries[-1] < 15
    labels = legend[:, plain.shape[1] + 26:]
    assert (labels.sum(axis=2) == 0).sum() > 200  # black glyphs of five values


def cauchy_radius(level, sigma):
    # sigma / (2 pi (r^2 + sigma^2)^(3/2)) = level
    return math.sqrt((sigma / (2 * math.pi * level)) ** (2 / 3) - sigma * sigma)


def test_level_line_vertices_lie_on_the_exact_circles_of_a_cauchy_point(tmp_path):
    sigma, levels = 3, [0.002, 0.0005, 0.0001]
    render("--point", "100.25,80.5", "--sigma", sigma, "--size", "200x160", "-o", "l.geojson",
           "--contours", ",".join(map(str, levels)), cwd=tmp_path)
    collection = json.loads((tmp_path / "l.geojson").read_text())
    assert collection["vertex_tolerance_pixels"] <= 1e-9
    for feature, level in zip(collection["features"], levels):
        assert feature["properties"]["level"] == level
        lines = feature["geometry"]["coordinates"]
        radius = cauchy_radius(level, sigma)
        if radius < 79:  # the circle inside the picture: one closed ring
            assert len(lines) == 1 and lines[0][0] == lines[0][-1] and feature["properties"]["rings"] == 1
        else:  # cut by the top and bottom borders: open lines ending on them
            assert feature["properties"]["rings"] == 0 and len(lines) == 2
            assert all(line[0][1] in (0, 159) and line[-1][1] in (0, 159) for line in lines)
        distances = np.array([math.hypot(x - 100.25, y - 80.5) for line in lines for x, y in line])
        assert np.abs(distances - radius).max() < 1e-8 * radius
        # Each vertex sits on a cell edge: one coordinate whole.
        assert all(x == round(x) or y == round(y) for line in lines for x, y in line)


def test_level_line_vertices_of_a_gauss_rectangle_lie_on_its_closed_form(tmp_path):
    """A region's lines, on the rectangle's probability: a product of two
    normal differences, worked out with the C library's erf."""
    sigma, (x0, y0, x1, y1) = 2.5, (10, 12, 50.5, 38)
    scene = {"size": [64, 50], "objects": [{"shape": "region", "kernel": "gauss", "sigma": sigma,
                                            "rings": [[[x0, y0], [x1, y0], [x1, y1], [x0, y1]]]}]}
    (tmp_path / "r.json").write_text(json.dumps(scene))
    render("--scene", "r.json", "-o", "l.geojson", "--contours", "0.9,0.5,0.01", cwd=tmp_path)
    phi = lambda t: 0.5 * math.erfc(-t / (sigma * math.sqrt(2)))  # noqa: E731
    exact = lambda x, y: (phi(x - x0) - phi(x - x1)) * (phi(y - y0) - phi(y - y1))  # noqa: E731
    for feature in json.loads((tmp_path / "l.geojson").read_text())["features"]:
        level, lines = feature["properties"]["level"], feature["geometry"]["coordinates"]
        assert len(lines) == 1 and lines[0][0] == lines[0][-1], level  # one ring around the rectangle
        assert max(abs(exact(x, y) - level) for x, y in lines[0]) < 1e-9, level


def test_level_lines_follow_marching_squares_of_the_pixels(tmp_path):
    skimage = pytest.importorskip("skimage.measure")
    scene = {"size": [160, 120], "objects": [
        {"shape": "segment", "points": [[20, 30], [130, 90]], "kernel": "gauss", "sigma": 5},
        {"shape": "point", "points": [[120, 25]], "kernel": "gauss", "sigma": 4, "weight": 2}]}
    (tmp_path / "s.json").write_text(json.dumps(scene))
    render("--scene", "s.json", "-o", "d.npy", "-o", "l.geojson", "--contours", "0.004,0.02", cwd=tmp_path)
    densities = np.load(tmp_path / "d.npy")
    for feature in json.loads((tmp_path / "l.geojson").read_text())["features"]:
        ours = feature["geometry"]["coordinates"]
        theirs = skimage.find_contours(densities, feature["properties"]["level"])
        assert len(ours) == len(theirs)
        # The same lines, vertex for vertex; linear interpolation between the
        # pixels lands up to 0.07 pixels off the exact crossing near the point's
        # peak. skimage gives (row, column), these (x, y).
        for line in theirs:
            line = line[:, ::-1]
            nearest = np.array(min(ours, key=lambda o: np.hypot(*(np.mean(o, axis=0) - line.mean(axis=0)))))
            assert len(nearest) == len(line)
            gaps = np.hypot(*(line[:, None, :] - nearest[None, :, :]).transpose(2, 0, 1)).min(axis=1)
            assert gaps.max() < 0.1


def test_mass_levels_enclose_their_share_of_the_pictures_mass(tmp_path):
    render(*SEGMENT, "-o", "d.npy", "-o", "m.geojson", "--mass-contours", "0.5,0.9,0.95", cwd=tmp_path)
    d = np.load(tmp_path / "d.npy")
    total = d.sum()
    for feature in json.loads((tmp_path / "m.geojson").read_text())["features"]:
        level, share = feature["properties"]["level"], feature["properties"]["mass_share"]
        assert d[d >= level].sum() >= share * total * (1 - 1e-12)
        assert d[d > level].sum() < share * total
        assert feature["properties"]["rings"] == 1


def test_a_map_has_its_lines_in_map_coordinates_and_its_style_beside_the_tiff(tmp_path):
    render("--scene", STREETS, "--pixel-size", 2, "--colormap", "viridis", "--range", "0,0.02", "-o", "m.tif",
           "-o", "m.geojson", "--contours", "0.05", cwd=tmp_path)
    collection = json.loads((tmp_path / "m.geojson").read_text())
    assert collection["crs"]["properties"]["name"] == "urn:ogc:def:crs:EPSG::32631"
    points = np.array([p for f in collection["features"] for line in f["geometry"]["coordinates"] for p in line])
    # The map's extent (gdalinfo's geotransform in the GeoTIFF test).
    assert points[:, 0].min() > 627984 and points[:, 0].max() < 627984 + 2 * 316
    assert points[:, 1].max() < 5804416 and points[:, 1].min() > 5804416 - 2 * 216
    style = ET.parse(tmp_path / "m.qml").getroot()
    renderer = style.find("pipe/rasterrenderer")
    assert style.tag == "qgis" and renderer.get("type") == "singlebandpseudocolor" and renderer.get("band") == "1"
    shader = renderer.find("rastershader/colorrampshader")
    assert shader.get("colorRampType") == "INTERPOLATED"
    assert (float(shader.get("minimumValue")), float(shader.get("maximumValue"))) == (0, 0.02)
    items = shader.findall("item")
    table = matplotlib.colormaps["viridis"](np.arange(256), bytes=True)[:, :3]
    assert [i.get("color") for i in items] == ["#%02x%02x%02x" % tuple(c) for c in table]
    values = [float(i.get("value")) for i in items]
    assert values[0] == 0 and values[-1] == 0.02 and values == sorted(values)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["m.geojson", "m.qml", "m.tif"]


QGIS_RENDER = """
import os, sys
os.environ["QT_QPA_PLATFORM"] = "offscreen"
from qgis.core import QgsApplication, QgsMapRendererParallelJob, QgsMapSettings, QgsRasterLayer
from qgis.PyQt.QtCore import QSize
app = QgsApplication([], False)
app.initQgis()
layer = QgsRasterLayer("m.tif", "m")
message, loaded = layer.loadDefaultStyle()
assert layer.isValid() and loaded, message
settings = QgsMapSettings()
settings.setLayers([layer])
settings.setDestinationCrs(layer.crs())
settings.setExtent(layer.extent())
settings.setOutputSize(QSize(layer.width(), layer.height()))
job = QgsMapRendererParallelJob(settings)
job.start()
job.waitForFinished()
job.renderedImage().save("qgis.png")
"""


@pytest.mark.parametrize("name, lo, hi", [("viridis", 0, 0.3), ("gray", 0, 0.3), ("magma", 0.05, 0.2)])
def test_qgis_shows_a_map_through_its_style_as_the_png_shows_it(tmp_path, name, lo, hi):
    pytest.importorskip("qgis.core")
    render("--scene", STREETS, "--pixel-size", 2, "--colormap", name, "--range", f"{lo},{hi}", "-o", "m.tif",
           "-o", "m.png", cwd=tmp_path)
    subprocess.run([sys.executable, "-c", QGIS_RENDER], cwd=tmp_path, check=True, capture_output=True, timeout=120)
    ours, theirs = rgb(tmp_path / "m.png").astype(int), rgb(tmp_path / "qgis.png").astype(int)
    assert ours.shape == theirs.shape
    # QGIS interpolates between the 256 stops where the picture takes the
    # entry below: they differ by at most the step between two entries.
    assert np.abs(ours - theirs).max() <= 3
    assert len(np.unique(ours.reshape(-1, 3), axis=0)) > 50  # a picture of many colours, not a blank one


@pytest.mark.parametrize("args, message", [
    (["--colormap", "jet", "-o", "x.png"], "--colormap: 'jet' is not gray, viridis, magma, inferno or cividis"),
    (["--range", "0.5", "-o", "x.png"], "--range: '0.5' is not LO,HI"),
    (["--range", "1,0", "-o", "x.png"], "--range: '1,0': 1 is not below 0"),
    (["--range", "0,nan", "-o", "x.png"], "--range: 'nan' is not a finite number"),
    (["--range", "0,y", "-o", "x.png"], "--range: 'y' is not a number"),
    (["--colormap", "viridis", "-o", "x.pgm"], "--colormap: viridis is in colour, which 'x.pgm' cannot hold"),
    (["--legend", "-o", "x.bmp"], "--legend: the colour bar goes on a .png output"),
    (["--contours", "0.1,a", "-o", "x.geojson"], "--contours: 'a' is not a number"),
    (["--contours", "0.1", "-o", "x.png"], "--contours: no .geojson output"),
    (["--mass-contours", "1", "-o", "x.geojson"], "--mass-contours: 1 is not a share above 0 and below 1"),
    (["-o", "x.geojson"], "-o: 'x.geojson' takes level lines: give --contours or --mass-contours"),
])
def test_bad_display_options_name_the_flag_and_the_value(tmp_path, args, message):
    done = render("--segment", "10,10,100,50", *args, cwd=tmp_path, status=2)
    assert message in done.stderr
    assert list(tmp_path.iterdir()) == []
