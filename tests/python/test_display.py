"""colorize and contours against the command line: the same bytes as its
PNG and BMP, the same lines as its GeoJSON, and refusals that name the
argument."""
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest
from PIL import Image

import vormwaas

ROOT = pathlib.Path(__file__).resolve().parents[2]
RENDER = pathlib.Path(os.environ.get("VORMWAAS_RENDER", ROOT / "build" / "vormwaas-render"))
SCENE = {"size": [120, 90], "objects": [
    {"shape": "segment", "points": [[15, 20], [100, 70]], "kernel": "gauss", "sigma": 4},
    {"shape": "polygon", "points": [[70, 10], [110, 15], [95, 40]], "kernel": "cauchy", "sigma": 2, "weight": 0.5}]}


# Each density fits a double; their sum does not.
OVERFLOWING_MASS = {"size": [60, 40], "objects": [
    {"shape": "point", "points": [[x, 20]], "kernel": "gauss", "sigma": 2, "weight": 1e308} for x in (30, 31)]}
TOO_BIG_TO_COPY = np.broadcast_to(np.uint8(1), (2**31, 2**31))


def render(*args, cwd):
    done = subprocess.run([str(RENDER), *map(str, args)], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done


@pytest.mark.parametrize("colormap, lo, hi", [("gray", 0, 1), ("gray", 0, 0.03), ("viridis", 0, 0.05),
                                              ("magma", 0.001, 0.02), ("inferno", 0, 1), ("cividis", -0.01, 0.04)])
def test_colorize_has_the_bytes_of_the_command_lines_pictures(tmp_path, colormap, lo, hi):
    (tmp_path / "s.json").write_text(json.dumps(SCENE))
    render("--scene", "s.json", "--colormap", colormap, "--range", f"{lo},{hi}", "-o", "c.png", "-o", "c.bmp",
           "-o", "d.npy", cwd=tmp_path)
    ours = vormwaas.colorize(vormwaas.scene(SCENE), colormap=colormap, range=(lo, hi))
    assert ours.shape == (90, 120, 3) and ours.dtype == np.uint8
    for picture in ("c.png", "c.bmp"):
        assert np.array_equal(np.asarray(Image.open(tmp_path / picture).convert("RGB")), ours), picture
    assert np.array_equal(vormwaas.colorize(np.load(tmp_path / "d.npy"), colormap=colormap, range=(lo, hi)), ours)
    if colormap == "gray" and (lo, hi) == (0, 1):
        assert np.array_equal(ours[..., 0], vormwaas.gray(vormwaas.scene(SCENE)))


def test_contours_are_the_command_lines_lines(tmp_path):
    (tmp_path / "s.json").write_text(json.dumps(SCENE))
    render("--scene", "s.json", "-o", "l.geojson", "--contours", "0.005,0.02", "--mass-contours", "0.5,0.9",
           cwd=tmp_path)
    written = json.loads((tmp_path / "l.geojson").read_text())
    assert vormwaas.contours(SCENE, levels=[0.005, 0.02], mass=[0.5, 0.9], geojson=True) == written
    arrays = vormwaas.contours(SCENE, levels=[0.005, 0.02], mass=[0.5, 0.9])
    assert [a["level"] for a in arrays] == [f["properties"]["level"] for f in written["features"]]
    assert [a["mass_share"] for a in arrays] == [None, None, 0.5, 0.9]
    for a, f in zip(arrays, written["features"]):
        assert [line.tolist() for line in a["lines"]] == f["geometry"]["coordinates"]
        assert sum(a["closed"]) == f["properties"]["rings"]
        for line, closed in zip(a["lines"], a["closed"]):
            assert line.shape[1] == 2 and closed == bool((line[0] == line[-1]).all())


@pytest.mark.parametrize("call, error, message", [
    (lambda: vormwaas.colorize([0.1], colormap="jet"), ValueError, "colormap: 'jet' is not gray"),
    (lambda: vormwaas.colorize([0.1], colormap=None), TypeError, "colormap: expected a str"),
    (lambda: vormwaas.colorize([0.1], range=(0.2, 0.1)), ValueError, "range: 0.2 is not below 0.1"),
    (lambda: vormwaas.colorize([0.1], range=(0, float("inf"))), ValueError, "range[1]"),
    (lambda: vormwaas.colorize([np.nan]), ValueError, "densities: holds a NaN"),
    (lambda: vormwaas.colorize(["a"]), TypeError, "densities: expected real numbers"),
    # A view whose float64 copy is too big to exist: the copy's failure is
    # raised, not read as an array (it crashed the interpreter).
    (lambda: vormwaas.colorize(TOO_BIG_TO_COPY), ValueError, "array is too big"),
    (lambda: vormwaas.gray(TOO_BIG_TO_COPY), ValueError, "array is too big"),
    (lambda: vormwaas.density("point", TOO_BIG_TO_COPY, 0.0, points=[(0, 0)], sigma=1), ValueError,
     "array is too big"),
    (lambda: vormwaas.contours(SCENE), ValueError, "levels, mass: give at least one"),
    (lambda: vormwaas.contours(SCENE, levels=[0.1, "a"]), TypeError, "levels[1]"),
    (lambda: vormwaas.contours(SCENE, mass=[0.5, 1]), ValueError, "mass[1]: 1.0 is not a share"),
    (lambda: vormwaas.contours(OVERFLOWING_MASS, mass=[0.1, 0.9]), ValueError,
     "mass: the picture's densities sum past the largest double"),
    (lambda: vormwaas.contours(SCENE, levels=0.1), TypeError, "levels: expected a sequence"),
    (lambda: vormwaas.contours(SCENE, levels=[0.1], geojson="yes"), TypeError, "geojson: expected a bool"),
])
def test_bad_arguments_are_named(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_a_maps_contours_are_the_command_lines_in_map_coordinates(tmp_path):
    streets = ROOT / "examples" / "maps" / "streets.geojson"
    render("--scene", streets, "--pixel-size", 2, "-o", "m.geojson", "--mass-contours", "0.5", cwd=tmp_path)
    written = json.loads((tmp_path / "m.geojson").read_text())
    assert vormwaas.contours(str(streets), mass=[0.5], pixel_size=2, geojson=True) == written
    [level] = vormwaas.contours(str(streets), mass=[0.5], pixel_size=2)
    assert [line.tolist() for line in level["lines"]] == written["features"][0]["geometry"]["coordinates"]
    assert written["crs"]["properties"]["name"] == "urn:ogc:def:crs:EPSG::32631"
    with pytest.raises(ValueError, match="size: a map's size follows"):
        vormwaas.contours(str(streets), levels=[0.1], pixel_size=2, size=(10, 10))
    with pytest.raises(ValueError, match="pixel_size, extent, crs, source_crs, sigma, kernel, layer and the fields go "
                                         "with a map"):
        vormwaas.contours(SCENE, levels=[0.1], pixel_size=2)
