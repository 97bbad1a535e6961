"""Maps from any vector format GDAL's OGR reads: the same roads as GeoJSON,
GeoPackage, Shapefile and FlatGeobuf (each written by ogr2ogr, which shares
no code with the program) give the same densities; a layer is chosen by name;
the style fields by name; a null value takes the default and is said once;
the refusals keep their places."""
import json
import os
import pathlib
import subprocess

import numpy as np
import pytest
from osgeo import gdal

gdal.UseExceptions()

ROOT = pathlib.Path(__file__).resolve().parents[2]
RENDER = pathlib.Path(os.environ.get("VORMWAAS_RENDER", ROOT / "build" / "vormwaas-render"))
STREETS = ROOT / "examples" / "maps" / "streets.geojson"
GRID = ["--pixel-size", "2", "--extent", "627990,5803996,628610,5804406"]
UTM31 = {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}}


def render(*args, cwd, status=0):
    done = subprocess.run([str(RENDER), *map(str, args)], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == status, done.stderr
    return done


def collection(features):
    return {"type": "FeatureCollection", "crs": UTM31, "features": features}


def features_of(kind):
    return [f for f in json.loads(STREETS.read_text())["features"] if f["geometry"]["type"] == kind]


def ogr2ogr(folder, source, target, driver, *extra):
    subprocess.run(["ogr2ogr", "-f", driver, target, source, *extra], cwd=folder, check=True, capture_output=True)


def test_the_same_roads_in_every_format_give_the_same_densities(tmp_path):
    (tmp_path / "roads.geojson").write_text(json.dumps(collection(features_of("LineString"))))
    for target, driver in [("roads.gpkg", "GPKG"), ("roads.shp", "ESRI Shapefile"), ("roads.fgb", "FlatGeobuf")]:
        ogr2ogr(tmp_path, "roads.geojson", target, driver)
    render("--scene", "roads.geojson", *GRID, "-o", "roads.geojson.npy", cwd=tmp_path)
    want = np.load(tmp_path / "roads.geojson.npy")
    assert want.max() > 0.1
    for source in ["roads.gpkg", "roads.shp", "roads.fgb"]:
        render("--scene", source, *GRID, "-o", source + ".npy", cwd=tmp_path)
        assert np.array_equal(np.load(tmp_path / (source + ".npy")), want), source


def test_a_layer_is_chosen_by_name(tmp_path):
    (tmp_path / "roads.geojson").write_text(json.dumps(collection(features_of("LineString"))))
    (tmp_path / "trees.geojson").write_text(json.dumps(collection(features_of("MultiPoint"))))
    ogr2ogr(tmp_path, "roads.geojson", "town.gpkg", "GPKG", "-nln", "roads")
    ogr2ogr(tmp_path, "trees.geojson", "town.gpkg", "GPKG", "-nln", "trees", "-update")
    done = render("--scene", "town.gpkg", *GRID, "-o", "x.npy", cwd=tmp_path, status=2)
    assert "--layer: the source has 2 layers: name one with --layer (layer=): 'roads', 'trees'" in done.stderr
    done = render("--scene", "town.gpkg", "--layer", "lamps", *GRID, "-o", "x.npy", cwd=tmp_path, status=2)
    assert "--layer: 'lamps' is not a layer of the source; its layers: 'roads', 'trees'" in done.stderr
    render("--scene", "town.gpkg", "--layer", "trees", *GRID, "-o", "layer.npy", cwd=tmp_path)
    render("--scene", "trees.geojson", *GRID, "-o", "trees.npy", cwd=tmp_path)
    assert np.array_equal(np.load(tmp_path / "layer.npy"), np.load(tmp_path / "trees.npy"))
    assert not (tmp_path / "x.npy").exists()


def test_style_fields_are_chosen_and_a_null_takes_the_default_once(tmp_path):
    line = lambda y, props: {"type": "Feature", "properties": props,
                             "geometry": {"type": "LineString", "coordinates": [[628100, y], [628500, y + 30]]}}
    chosen = collection([line(5804100, {"w": 3, "s": 2.5, "k": "gauss"}), line(5804200, {"w": None, "s": 4}),
                         line(5804300, {"w": None, "s": 1})])
    usual = collection([line(5804100, {"weight": 3, "sigma": 2.5, "kernel": "gauss"}),
                        line(5804200, {"sigma": 4}), line(5804300, {"sigma": 1})])
    (tmp_path / "chosen.geojson").write_text(json.dumps(chosen))
    (tmp_path / "usual.geojson").write_text(json.dumps(usual))
    ogr2ogr(tmp_path, "chosen.geojson", "chosen.gpkg", "GPKG")
    fields = ["--weight-field", "w", "--sigma-field", "s", "--kernel-field", "k"]
    render("--scene", "usual.geojson", *GRID, "-o", "usual.npy", cwd=tmp_path)
    want = np.load(tmp_path / "usual.npy")
    for source in ["chosen.geojson", "chosen.gpkg"]:
        done = render("--scene", source, *GRID, *fields, "-o", "chosen.npy", cwd=tmp_path)
        assert np.array_equal(np.load(tmp_path / "chosen.npy"), want), source
        notes = [line for line in done.stderr.splitlines() if "null or missing" in line]
        assert notes == [f"vormwaas-render: --scene '{source}': w: null or missing at features[1].properties.w "
                         "and 1 more features, taken as 1",
                         f"vormwaas-render: --scene '{source}': k: null or missing at features[1].properties.k "
                         "and 1 more features, taken as cauchy"], done.stderr


@pytest.mark.parametrize("geometry, says", [
    ("GEOMETRYCOLLECTION (POINT (628100 5804100))",
     "features[1].geometry.type: 'GeometryCollection' is not Point, MultiPoint, LineString"),
    ("POLYGON ((628100 5804100, 628200 5804100, 628200 5804200, 628100 5804200))",
     "features[1].geometry.coordinates[0]: the ring is not closed"),
])
def test_refusals_keep_their_places(tmp_path, geometry, says):
    (tmp_path / "bad.csv").write_text(f'WKT,sigma\n"POINT (628000 5804000)",2\n"{geometry}",2\n')
    ogr2ogr(tmp_path, "bad.csv", "bad.gpkg", "GPKG", "-a_srs", "EPSG:32631", "-nlt", "GEOMETRY",
            "-oo", "AUTODETECT_TYPE=YES")
    done = render("--scene", "bad.gpkg", *GRID, "-o", "x.npy", cwd=tmp_path, status=2)
    assert f"--scene 'bad.gpkg': {says}" in done.stderr


def test_what_no_reader_opens_keeps_the_json_readers_message(tmp_path):
    (tmp_path / "noise.bin").write_bytes(bytes(range(1, 200)))
    done = render("--scene", "noise.bin", *GRID, "-o", "x.npy", cwd=tmp_path, status=2)
    assert "--scene 'noise.bin': line 1, column 1: syntax error" in done.stderr


def drop_shx(folder):
    (folder / "roads.shx").unlink()
    return "roads.shp", "Unable to open roads.shx or roads.SHX"


def cut_gpkg(folder):
    whole = (folder / "roads.gpkg").read_bytes()
    (folder / "roads.gpkg").write_bytes(whole[:len(whole) // 8])
    return "roads.gpkg", "database disk image is malformed"


@pytest.mark.parametrize("spoil", [drop_shx, cut_gpkg])
def test_a_known_format_that_cannot_be_read_says_why(tmp_path, spoil):
    (tmp_path / "roads.geojson").write_text(json.dumps(collection(features_of("LineString"))))
    ogr2ogr(tmp_path, "roads.geojson", "roads.shp", "ESRI Shapefile")
    ogr2ogr(tmp_path, "roads.geojson", "roads.gpkg", "GPKG")
    name, reason = spoil(tmp_path)
    done = render("--scene", name, *GRID, "--sigma", "2", "-o", "x.npy", cwd=tmp_path, status=2)
    assert f"--scene '{name}': GDAL's OGR knows the format but cannot read it: {reason}" in done.stderr
    assert not (tmp_path / "x.npy").exists()


def gdalinfo(path):
    return json.loads(subprocess.run(["gdalinfo", "-json", str(path)], capture_output=True, text=True,
                                     check=True).stdout)


def test_longitude_and_latitude_reprojected_to_utm_agree_with_the_projected_data(tmp_path):
    """ogr2ogr reprojects the streets to longitude and latitude (RFC 7946, no
    crs member, 15 digits); mapped into their UTM zone again they give the
    projected file's densities, and without --crs they go to that zone by
    themselves, which the message and the file say."""
    ogr2ogr(tmp_path, str(STREETS), "ll.geojson", "GeoJSON", "-t_srs", "EPSG:4326", "-lco", "RFC7946=YES",
            "-lco", "COORDINATE_PRECISION=15")
    assert "crs" not in json.loads((tmp_path / "ll.geojson").read_text())
    render("--scene", STREETS, *GRID, "-o", "utm.npy", cwd=tmp_path)
    render("--scene", "ll.geojson", "--crs", "EPSG:32631", *GRID, "-o", "ll.npy", cwd=tmp_path)
    want = np.load(tmp_path / "utm.npy")
    np.testing.assert_allclose(np.load(tmp_path / "ll.npy"), want, rtol=1e-6, atol=1e-9 * want.max())
    done = render("--scene", "ll.geojson", *GRID, "-o", "auto.tif", cwd=tmp_path)
    assert ("the features are in degrees (OGC:CRS84), so the grid is in EPSG:32631 (WGS 84 / UTM zone 31N), the "
            "UTM zone of their centre") in done.stderr
    info = gdalinfo(tmp_path / "auto.tif")
    assert 'ID["EPSG",32631]' in info["coordinateSystem"]["wkt"].splitlines()[-1]
    assert "EPSG:32631" in info["metadata"][""]["TIFFTAG_IMAGEDESCRIPTION"]


def test_the_source_crs_overrides_and_degrees_out_of_range_are_refused(tmp_path):
    plain = json.loads(STREETS.read_text())
    del plain["crs"]
    (tmp_path / "plain.geojson").write_text(json.dumps(plain))
    done = render("--scene", "plain.geojson", *GRID, "-o", "x.npy", cwd=tmp_path, status=2)
    assert ("features[0].geometry.coordinates[0]: (628000, 5804180) is no longitude and latitude of OGC:CRS84 "
            "(-180 to 180, -90 to 90): if these are projected coordinates, name their CRS in the file's crs member "
            "or as --source-crs") in done.stderr
    render("--scene", "plain.geojson", "--source-crs", "EPSG:32631", *GRID, "-o", "given.npy", cwd=tmp_path)
    render("--scene", STREETS, *GRID, "-o", "own.npy", cwd=tmp_path)
    assert np.array_equal(np.load(tmp_path / "given.npy"), np.load(tmp_path / "own.npy"))


@pytest.mark.parametrize("crs, says", [
    ("EPSG:4326", "--crs: EPSG:4326 (WGS 84) is geographic, in degrees"),
    ("not a crs", "--crs: 'not a crs' is not a CRS PROJ knows"),
    ("EPSG:4978", "--crs: EPSG:4978 (WGS 84) is not a projected CRS"),
])
def test_a_grid_crs_must_be_projected_in_metres_or_feet(tmp_path, crs, says):
    done = render("--scene", STREETS, "--crs", crs, "--pixel-size", 2, "-o", "x.npy", cwd=tmp_path, status=2)
    assert says in done.stderr


def test_any_crs_proj_knows_places_the_features_where_gdal_does(tmp_path):
    """An ESRI code (Mollweide) as the grid: the point lands on the pixel that
    gdaltransform puts it in, and the file's CRS is Mollweide, its unit
    metres."""
    x, y = 628300.0, 5804200.0
    (tmp_path / "p.geojson").write_text(json.dumps(collection([
        {"type": "Feature", "properties": {"sigma": 10, "kernel": "gauss"},
         "geometry": {"type": "Point", "coordinates": [x, y]}}])))
    render("--scene", "p.geojson", "--crs", "ESRI:54009", "--pixel-size", 5, "-o", "m.tif", cwd=tmp_path)
    moved = subprocess.run(["gdaltransform", "-s_srs", "EPSG:32631", "-t_srs", "ESRI:54009", "-output_xy"],
                           input=f"{x} {y}\n", capture_output=True, text=True, check=True).stdout.split()
    mx, my = map(float, moved)
    info = gdalinfo(tmp_path / "m.tif")
    assert "Mollweide" in info["coordinateSystem"]["wkt"]
    assert info["bands"][0]["unit"] == "1/m2"
    g = info["geoTransform"]
    values = gdal.Open(str(tmp_path / "m.tif")).ReadAsArray()
    row, column = np.unravel_index(values.argmax(), values.shape)
    assert (column, row) == (int((mx - g[0]) // g[1]), int((my - g[3]) // g[5]))
