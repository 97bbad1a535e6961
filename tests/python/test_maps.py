"""Maps from Python: vormwaas.scene() of a GeoJSON gives vormwaas-render's
densities and the geotransform GDAL reads from its GeoTIFF; the map's
arguments are refused with their names."""
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest
from osgeo import gdal

import vormwaas as vw

ROOT = pathlib.Path(__file__).resolve().parents[2]
RENDER = os.environ.get("VORMWAAS_RENDER", str(ROOT / "build" / "vormwaas-render"))
STREETS = ROOT / "examples" / "maps" / "streets.geojson"
gdal.UseExceptions()


def test_a_map_is_the_command_lines_with_gdals_geotransform(tmp_path):
    args = ["--pixel-size", "2", "--extent", "627990,5803996,628610,5804406", "--sigma", "3"]
    subprocess.run([RENDER, "--scene", str(STREETS), *args, "-o", "m.npy", "-o", "m.tif"], cwd=tmp_path, check=True)
    picture, geotransform = vw.scene(STREETS, pixel_size=2, extent=(627990, 5803996, 628610, 5804406), sigma=3,
                                     threads=2)
    assert np.array_equal(picture, np.load(tmp_path / "m.npy"))
    assert geotransform == gdal.Open(str(tmp_path / "m.tif")).GetGeoTransform()
    assert geotransform == (627990.0, 2.0, 0.0, 5804406.0, 0.0, -2.0)


def test_a_dict_takes_the_crs_and_defaults_from_the_arguments():
    line = {"type": "Feature", "properties": {"name": "a road"},
            "geometry": {"type": "LineString", "coordinates": [[500010, 6000010], [500090, 6000030]]}}
    collection = {"type": "FeatureCollection", "features": [line]}
    picture, geotransform = vw.scene(collection, crs="EPSG:32632", pixel_size=1, sigma=1.5, kernel="gauss")
    same, _ = vw.scene(collection, crs=32632, pixel_size=1, sigma=1.5, kernel="gauss")
    assert np.array_equal(picture, same)
    # The box grown by 4 sigma = 6 m, out to whole metres.
    assert geotransform == (500004.0, 1.0, 0.0, 6000036.0, 0.0, -1.0)
    assert picture.shape == (32, 92)
    # The pixel-coordinate scene of the same line, by the grid's rule.
    pixels = {"size": [92, 32], "objects": [{"shape": "polyline", "kernel": "gauss", "sigma": 1.5, "points": [
        [(x - 500004) / 1 - 0.5, (6000036 - y) / 1 - 0.5] for x, y in line["geometry"]["coordinates"]]}]}
    assert np.array_equal(picture, vw.scene(pixels))


@pytest.mark.parametrize("arguments, error, message", [
    ({}, ValueError, "pixel_size: a map needs the side of its pixels, in map units"),
    ({"pixel_size": 1, "crs": 4326}, ValueError, "crs: EPSG:4326 is not the file's own crs, EPSG:32631"),
    ({"pixel_size": 1, "crs": "UTM31"}, ValueError, "crs: expected 'EPSG:N' or the code N, got 'UTM31'"),
    ({"pixel_size": 1, "extent": (0, 0, 1)}, TypeError, "extent: expected (minx, miny, maxx, maxy), got tuple"),
    ({"pixel_size": 1, "extent": (0, 0, 10.5, 10)}, ValueError,
     "extent: the extent is 10.5 map units wide, 10.5 pixels of 1: not a whole number of pixels"),
    ({"pixel_size": 1, "extent": (0, 0, float("nan"), 10)}, ValueError, "extent[2]: nan is not a finite number"),
    ({"pixel_size": True}, TypeError, "pixel_size: expected a real number, got bool"),
    ({"pixel_size": 1, "size": (5, 5)}, ValueError, "size: a map's size follows from its extent and pixel_size"),
])
def test_map_arguments_are_refused_by_name(arguments, error, message):
    with pytest.raises(error) as raised:
        vw.scene(STREETS, **arguments)
    assert str(raised.value) == message


def test_map_arguments_are_refused_for_a_scene_file():
    with pytest.raises(ValueError, match="go with a GeoJSON map"):
        vw.scene(ROOT / "examples" / "scenes" / "word.json", pixel_size=1)


def test_a_file_without_a_crs_is_refused_for_its_degrees(tmp_path):
    plain = json.loads(STREETS.read_text())
    del plain["crs"]
    (tmp_path / "lonlat.geojson").write_text(json.dumps(plain))
    with pytest.raises(ValueError, match=r"^crs: the file names no crs, so its coordinates are longitude and latitude"):
        vw.scene(tmp_path / "lonlat.geojson", pixel_size=1)


@pytest.mark.parametrize("kind, message", [
    # Escaped as every outside text is, and without the JSON library's own
    # refusal of text that is not UTF-8.
    ("Feature\ud800", '"Feature\\xed\\xa0\\x80"'),
    ("Feature\x1b", '"Feature\\x1b"'),
    # A long value: its first 100 bytes.
    (list(range(100_000)), json.dumps(list(range(100_000)), separators=(",", ":"))[:100] + "..."),
])
def test_a_maps_type_is_echoed_escaped_and_cut(kind, message):
    with pytest.raises(ValueError) as raised:
        vw.scene({"type": kind, "features": []}, pixel_size=1)
    assert str(raised.value) == f"type: {message} is not \"FeatureCollection\": give the features in a FeatureCollection"
