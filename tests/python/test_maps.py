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
    picture, geotransform = vw.scene(collection, source_crs="EPSG:32632", pixel_size=1, sigma=1.5, kernel="gauss")
    same, _ = vw.scene(collection, source_crs=32632, pixel_size=1, sigma=1.5, kernel="gauss")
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
    ({"pixel_size": 1, "crs": 4326}, ValueError,
     "crs: EPSG:4326 (WGS 84) is geographic, in degrees, and a width in degrees is no width on the ground: give the "
     "grid a projected CRS in metres or feet (a UTM zone, for instance)"),
    ({"pixel_size": 1, "crs": "no such CRS"}, ValueError,
     "crs: 'no such CRS' is not a CRS PROJ knows (EPSG:N, ESRI:N, urn:ogc:def:crs:EPSG::N, WKT or PROJJSON)"),
    ({"pixel_size": 1, "source_crs": 2.5}, TypeError,
     "source_crs: expected a CRS as 'EPSG:N', WKT or PROJJSON, the code N, or an object with to_wkt(), got float"),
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
    with pytest.raises(ValueError, match="go with a map"):
        vw.scene(ROOT / "examples" / "scenes" / "word.json", pixel_size=1)


def test_a_file_without_a_crs_is_refused_for_its_degrees(tmp_path):
    """Without a crs member the numbers are longitude and latitude (RFC
    7946); projected numbers are refused with the hint, and taken with
    source_crs."""
    plain = json.loads(STREETS.read_text())
    del plain["crs"]
    (tmp_path / "lonlat.geojson").write_text(json.dumps(plain))
    with pytest.raises(ValueError, match=r"features\[0\]\.geometry\.coordinates\[0\]: \(628000, 5804180\) is no "
                                         r"longitude and latitude of OGC:CRS84 .* --source-crs \(source_crs=\)"):
        vw.scene(tmp_path / "lonlat.geojson", pixel_size=1)
    given = vw.scene(tmp_path / "lonlat.geojson", pixel_size=1, source_crs="EPSG:32631")
    assert np.array_equal(given.array, vw.scene(STREETS, pixel_size=1).array)


def point_map(properties):
    return {"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
            "features": [{"type": "Feature", "properties": properties,
                          "geometry": {"type": "Point", "coordinates": [0, 0]}}]}


@pytest.mark.parametrize("pixel_size, sigma, feature, says", [
    # A width's bounds hold for it in pixels, sigma / pixel_size, as on the
    # command line.
    (1e-55, 1e-54, None, None),
    (1e-55, None, 1e-54, None),
    (1, 1e-51, None, "sigma: 1e-51 pixels is below 1e-50"),
    (1, None, 1e-51, "features[0].properties.sigma: 1e-51 pixels is below 1e-50"),
])
def test_a_width_is_bounded_in_pixels(pixel_size, sigma, feature, says):
    collection = point_map({} if feature is None else {"sigma": feature})
    if says is None:
        picture, _ = vw.scene(collection, pixel_size=pixel_size, sigma=sigma)
        assert picture.shape == (80, 80)  # 4 sigma each side, in pixels of sigma / 10
    else:
        with pytest.raises(ValueError) as raised:
            vw.scene(collection, pixel_size=pixel_size, sigma=sigma)
        assert str(raised.value).startswith(says)


def test_nulls_in_a_dict_are_read_as_the_same_file_reads_them(tmp_path):
    """"properties": null, which GeoJSON allows, and a null weight, as
    geopandas writes for NaN: a dict is taken as its JSON file is."""
    collection = point_map(None)
    collection["features"].append({"type": "Feature", "properties": {"weight": None, "sigma": 2},
                                   "geometry": {"type": "Point", "coordinates": [10, 0]}})
    (tmp_path / "nulls.geojson").write_text(json.dumps(collection))
    from_dict, g = vw.scene(collection, pixel_size=1, sigma=1)
    from_file, _ = vw.scene(tmp_path / "nulls.geojson", pixel_size=1, sigma=1)
    assert np.array_equal(from_dict, from_file)
    # Both points weigh 1: the sum of the Cauchy points sigma / (2 pi (r^2 +
    # sigma^2)^(3/2)), per square metre, at every pixel centre.
    rows, columns = np.indices(from_dict.shape)
    x, y = g[0] + (columns + 0.5) * g[1], g[3] + (rows + 0.5) * g[5]
    cauchy = lambda px, s: s / (2 * np.pi * ((x - px) ** 2 + y ** 2 + s * s) ** 1.5)
    np.testing.assert_allclose(from_dict, cauchy(0, 1) + cauchy(10, 2), rtol=1e-12)


def test_a_geodataframe_is_mapped_with_its_crs():
    """geopandas reads the streets through GDAL: the frame, its CRS taken
    from it, gives the file's densities; the result unpacks as before and
    says its CRS (WKT) and affine transform."""
    import geopandas
    from affine import Affine
    from pyproj import CRS

    frame = geopandas.read_file(STREETS)
    grid = {"pixel_size": 2, "extent": (627990, 5803996, 628610, 5804406)}
    with pytest.warns(UserWarning, match="null or missing"):  # the frame's absent kernels and weights are null
        mapped = vw.scene(frame, **grid)
    want = vw.scene(STREETS, **grid)
    assert np.array_equal(mapped.array, want.array)
    array, geotransform = mapped
    assert geotransform == mapped.geotransform == (627990.0, 2.0, 0.0, 5804406.0, 0.0, -2.0)
    assert mapped.transform == Affine.from_gdal(*geotransform)
    assert CRS.from_wkt(mapped.crs).to_epsg() == 32631


def test_degrees_of_a_geoseries_go_to_their_utm_zone_and_agree():
    import geopandas
    from pyproj import CRS

    frame = geopandas.read_file(STREETS)
    lines = frame[frame.geometry.geom_type == "LineString"]
    grid = {"pixel_size": 2, "extent": (627990, 5803996, 628610, 5804406), "sigma": 3}
    projected = vw.scene(lines.geometry, **grid)
    with pytest.warns(UserWarning, match=r"the grid is in EPSG:32631 \(WGS 84 / UTM zone 31N\), the UTM zone"):
        degrees = vw.scene(lines.geometry.to_crs(4326), **grid)
    assert CRS.from_wkt(degrees.crs).to_epsg() == 32631
    np.testing.assert_allclose(degrees.array, projected.array, rtol=1e-6, atol=1e-9 * projected.array.max())


def test_a_shapely_geometry_and_any_path_ogr_reads(tmp_path):
    from shapely.geometry import LineString

    line = LineString([(500010, 6000010), (500090, 6000030)])
    mapped = vw.scene(line, source_crs="EPSG:32632", pixel_size=1, sigma=1.5)
    collection = {"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": list(line.coords)}}]}
    assert np.array_equal(mapped.array, vw.scene(collection, source_crs=32632, pixel_size=1, sigma=1.5).array)
    subprocess.run(["ogr2ogr", "-f", "GPKG", "streets.gpkg", str(STREETS)], cwd=tmp_path, check=True)
    subprocess.run([RENDER, "--scene", "streets.gpkg", "--pixel-size", "2", "-o", "cli.npy"], cwd=tmp_path,
                   check=True, capture_output=True)
    with pytest.warns(UserWarning):
        from_path = vw.scene(tmp_path / "streets.gpkg", pixel_size=2)
    assert np.array_equal(from_path.array, np.load(tmp_path / "cli.npy"))


def test_scene_array_takes_maps_lazily_with_their_georeference(tmp_path):
    """A map's Dask array has scene()'s values bit for bit, whatever its
    blocks, writes with to_zarr, and carries its georeference to xarray."""
    import zarr

    grid = {"pixel_size": 2, "extent": (627990, 5803996, 628610, 5804406)}
    whole = vw.scene(STREETS, **grid)
    lazy = vw.scene_array(STREETS, chunks=(50, 70), **grid)
    assert lazy.geotransform == whole.geotransform and lazy.crs == whole.crs
    assert lazy.array.chunksize == (50, 70)
    assert np.array_equal(lazy.array[60:130, 100:250].compute(), whole.array[60:130, 100:250])
    lazy.array.to_zarr(str(tmp_path / "map.zarr"))
    assert np.array_equal(zarr.open(str(tmp_path / "map.zarr"))[:], whole.array)
    with pytest.raises(ValueError, match="^size: a map's size follows from its extent and pixel_size$"):
        vw.scene_array(STREETS, size=(10, 10), **grid)
    frame = lazy.to_xarray()
    assert frame.dims == ("y", "x") and frame.attrs["crs"] == whole.crs
    # The centre of pixel (0, 0), and of the last.
    assert (float(frame.x[0]), float(frame.y[0])) == (627991.0, 5804405.0)
    assert (float(frame.x[-1]), float(frame.y[-1])) == (628609.0, 5803997.0)
    assert np.array_equal(frame.sel(x=628001.0, y=5804395.0).values, whole.array[5, 5])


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


PARCELS = ROOT / "examples" / "maps" / "parcels.geojson"


def test_polygons_as_areas_in_every_function_that_takes_maps(tmp_path):
    """polygons="area" is the command line's --polygons area: scene(),
    scene_array() and contours() draw the parcels' areas alike."""
    bare = json.loads(PARCELS.read_text())
    for feature in bare["features"]:
        del feature["properties"]["fill"]
    grid = {"pixel_size": 1, "extent": (628000, 5804000, 628100, 5804080)}
    args = ["--pixel-size", "1", "--extent", "628000,5804000,628100,5804080", "--polygons", "area"]
    (tmp_path / "bare.geojson").write_text(json.dumps(bare))
    subprocess.run([RENDER, "--scene", "bare.geojson", *args, "-o", "m.npy"], cwd=tmp_path, check=True)
    areas = vw.scene(bare, polygons="area", **grid)
    assert np.array_equal(areas.array, np.load(tmp_path / "m.npy"))
    assert not np.array_equal(areas.array, vw.scene(bare, **grid).array)
    lazy = vw.scene_array(bare, polygons="area", chunks=(30, 40), **grid)
    assert np.array_equal(lazy.array.compute(), areas.array)
    # The level line at one half of a parcel's probability is its outline,
    # blurred: it lies in the parcel's box, give or take the blur.
    lines = vw.contours(bare, levels=[0.5], polygons="area", geojson=True, **grid)
    xs = [x for f in lines["features"] for line in f["geometry"]["coordinates"] for x, _ in line]
    assert lines["features"] and 628000 < min(xs) < 628015 and max(xs) < 628100
    with pytest.raises(ValueError, match="^polygons: 'fill' is not outline or area$"):
        vw.scene(bare, polygons="fill", **grid)
    with pytest.raises(TypeError, match="^polygons: expected a str, got int$"):
        vw.scene(bare, polygons=1, **grid)
