"""What the page's module hands the page about shapes and controls, held
against the native readers: every shape's point counts and kernels as
vormwaas-render --scene takes and refuses them, every control's range as
--script takes and refuses it."""
import json
import pathlib
import subprocess

import pytest

from test_node import site_folder


@pytest.fixture(scope="module")
def exports():
    done = subprocess.run(["node", "--no-experimental-fetch", str(pathlib.Path(__file__).with_name("exports.cjs")),
                           str(site_folder())], capture_output=True, text=True, timeout=120, check=True)
    return json.loads(done.stdout)


def scene_status(render_program, tmp_path, obj):
    path = tmp_path / "scene.json"
    path.write_text(json.dumps({"size": [4, 3], "objects": [obj]}), encoding="utf-8")
    return subprocess.run([str(render_program), "--scene", str(path), "-o", str(tmp_path / "out.npy")],
                          capture_output=True, text=True).returncode


def test_shapes_are_the_readers(exports, render_program, tmp_path):
    shapes = exports["shapes"]
    assert [s["name"] for s in shapes] == ["segment", "polyline", "polygon", "triangle", "arc", "skewed", "point",
                                           "region"]
    for shape in shapes:
        least, most = shape["leastPoints"], shape["mostPoints"]
        points = lambda n: [[i, (i * i) % 3] for i in range(n)]  # noqa: E731 -- no two equal, no three in line
        # A shape with rings takes its points as one ring, and refuses them as points; the others the other way.
        given, other = ("rings", "points") if shape["rings"] else ("points", "rings")
        field = lambda n, key=given: {key: [points(n)] if key == "rings" else points(n)}  # noqa: E731
        obj = {"shape": shape["name"], "sigma": 1}
        assert scene_status(render_program, tmp_path, {**obj, **field(least)}) == 0, shape
        assert scene_status(render_program, tmp_path, {**obj, **field(least, other)}) == 2, shape
        assert scene_status(render_program, tmp_path, {**obj, **field(least - 1)}) == 2, shape
        more = (most or least + 5) + 1
        assert scene_status(render_program, tmp_path, {**obj, **field(more)}) == (2 if most else 0), shape
        for kernel in ("cauchy", "gauss"):
            status = scene_status(render_program, tmp_path, {**obj, **field(least), "kernel": kernel})
            assert status == (0 if kernel in shape["kernels"] else 2), (shape, kernel)
        degrees = scene_status(render_program, tmp_path, {**obj, **field(least), "degrees": 90})
        assert degrees == (0 if shape["degrees"] else 2), shape


def test_controls_are_the_scripts(exports, render_program, tmp_path):
    controls = exports["controls"]
    assert [c["word"] for c in controls] == ["fuzziness", "kind", "angle", "pixels", "pixel-size"]
    for control in controls:
        if "items" in control:
            values, refused = [item["word"] for item in control["items"]], ["laplace"]
            assert [item["caption"] for item in control["items"]] == ["Cauchy", "Gauss"]
        else:
            values, refused = [control["min"], control["max"]], [control["min"] - 1, control["max"] + 1]
            assert control["min"] <= control["start"] <= control["max"]
        for value, status in [(v, 0) for v in values] + [(v, 2) for v in refused]:
            done = subprocess.run([str(render_program), "--script", "-"], input=f"{control['word']} {value}\n",
                                  capture_output=True, text=True, cwd=tmp_path)
            assert done.returncode == status, (control, value, done.stderr)
