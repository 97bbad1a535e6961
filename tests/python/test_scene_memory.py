"""A scene whose points need more memory than the process may have raises
MemoryError naming them: how many, about how much memory, and the largest
object (the message the command line gives too)."""

import json
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import vormwaas

# The folder this run imports vormwaas from, for the child.
PACKAGE_PARENT = str(pathlib.Path(vormwaas.__file__).resolve().parents[1])


def scene_file(points):
    return json.dumps({"size": [8, 8], "objects": [{"shape": "point", "points": [[1, 1]]},
                                                   {"shape": "polygon", "sigma": 1, "points": points}]})


def map_file(points):
    # The same points as a map's line in metres, beside a point feature.
    return json.dumps({"type": "FeatureCollection",
                       "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
                       "features": [{"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [0, 0]}},
                                    {"type": "Feature", "properties": None,
                                     "geometry": {"type": "LineString", "coordinates": points}}]})


CASES = {
    # The interpreter with NumPy and the module takes about 300 MB of address
    # space, reading the scene about 150 more, rendering it about 200 more.
    "scene": ("many.json", scene_file, "", 450, "objects[1] 'polygon'"),
    # A map's tree is held while its features are read, GDAL's libraries are
    # mapped: the limit is higher, and the object is named by its feature.
    "map": ("many.geojson", map_file, ", pixel_size=10, sigma=20", 550,
            "features[1].geometry.coordinates 'polyline'"),
}


@pytest.mark.parametrize("case", CASES)
def test_scene_too_big_for_memory_names_its_points(tmp_path, case):
    name, write, arguments, megabytes, largest = CASES[case]
    points = [[i % 300 + 0.5, i % 200] for i in range(1_000_000)]
    (tmp_path / name).write_text(write(points))
    child = textwrap.dedent(f"""
        import resource, vormwaas
        limit = {megabytes} << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            vormwaas.scene("{name}"{arguments}, threads=1)
        except MemoryError as e:
            print(e)
    """)
    environment = {**os.environ, "PYTHONPATH": PACKAGE_PARENT}
    result = subprocess.run([sys.executable, "-c", child], cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout == (
        f"'{name}': the scene's 1000001 points need about 400 MB to read and render (about 400 bytes each), "
        f"more than this machine could give; the largest object is {largest}, of 1000000 points\n")
