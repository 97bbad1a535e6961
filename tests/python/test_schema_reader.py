"""The scene schema's own cases (test_scene_schema.py) run through the reader:
every scene the schema refuses, vormwaas.scene() and vormwaas-render --scene
refuse with the same message; every scene it accepts, both render. So the
schema and the reader cannot part."""

import json
import subprocess

import numpy as np
import pytest

import vormwaas
from test_scene_schema import ACCEPTED, REFUSED, SCHEMA

SMALL = (4, 3)


def render_file(render_program, tmp_path, scene):
    path = tmp_path / "scene.json"
    path.write_text(json.dumps(scene), encoding="utf-8")
    out = tmp_path / "out.npy"
    run = subprocess.run(
        [str(render_program), "--scene", str(path), "--size", f"{SMALL[0]}x{SMALL[1]}", "-o", str(out)],
        capture_output=True, text=True, cwd=tmp_path)
    return run, path, out


@pytest.mark.parametrize("scene", [case[1] for case in REFUSED], ids=[case[0] for case in REFUSED])
def test_reader_refuses_what_the_schema_refuses(render_program, tmp_path, scene):
    with pytest.raises(ValueError) as refused:
        vormwaas.scene(scene, size=SMALL)
    message = str(refused.value)
    run, path, out = render_file(render_program, tmp_path, scene)
    assert run.returncode == 2
    assert f"--scene '{path}': {message} (see --help)" in run.stderr
    assert not out.exists()


@pytest.mark.parametrize("scene", [case[1] for case in ACCEPTED], ids=[case[0] for case in ACCEPTED])
def test_reader_accepts_what_the_schema_accepts(render_program, tmp_path, scene):
    picture = vormwaas.scene(scene, size=SMALL)
    run, _, out = render_file(render_program, tmp_path, scene)
    assert run.returncode == 0, run.stderr
    assert np.array_equal(np.load(out), picture)


@pytest.mark.parametrize("scene, schema_fields", [
    ({"objects": [{"shape": "point", "points": [[0, 0]], "width": 1}]}, SCHEMA["$defs"]["object"]["properties"]),
    ({"objects": [], "scale": 1}, SCHEMA["properties"]),
], ids=["object", "scene"])
def test_reader_and_schema_name_the_same_fields(scene, schema_fields):
    with pytest.raises(ValueError, match="unknown field") as refused:
        vormwaas.scene(scene, size=SMALL)
    listed = str(refused.value).split(" has ", 1)[1].split(", ")
    assert sorted(listed) == sorted(schema_fields)
