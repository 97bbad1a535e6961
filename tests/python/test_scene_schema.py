"""The scene file's JSON Schema (docs/scene.schema.json) against the example
scenes, the script that makes them, and scenes it must refuse or accept.
Reads files only: no build is needed."""

import json
import pathlib
import subprocess
import sys

import jsonschema
import pytest

TOP = pathlib.Path(__file__).resolve().parents[2]
SCHEMA = json.loads((TOP / "docs" / "scene.schema.json").read_text(encoding="utf-8"))
SCENES = TOP / "examples" / "scenes"
EXAMPLES = sorted(SCENES.glob("*.json"))
DEFAULT_SIZE = [322, 248]


@pytest.fixture(scope="module")
def validator():
    jsonschema.Draft202012Validator.check_schema(SCHEMA)
    return jsonschema.Draft202012Validator(SCHEMA)


def faults(validator, scene):
    """Each error as (JSON path, the keyword that refused it)."""
    return {("/".join(map(str, e.absolute_path)), e.validator) for e in validator.iter_errors(scene)}


def test_the_examples_are_there():
    assert [p.name for p in EXAMPLES] == ["filled_word.json", "nested.json", "streets.json", "word.json"]


@pytest.mark.parametrize("path", EXAMPLES, ids=lambda p: p.name)
def test_example_is_a_valid_scene_inside_its_picture(validator, path):
    scene = json.loads(path.read_text(encoding="utf-8"))
    assert faults(validator, scene) == set()
    width, height = scene.get("size", DEFAULT_SIZE)
    outside = [
        (i, point)
        for i, item in enumerate(scene["objects"])
        for point in item.get("points") or [p for ring in item["rings"] for p in ring]
        if not (0 <= point[0] <= width - 1 and 0 <= point[1] <= height - 1)
    ]
    assert outside == []


def test_examples_are_what_their_script_makes(tmp_path):
    subprocess.run([sys.executable, str(SCENES / "make_scenes.py"), str(tmp_path)], check=True)
    made = sorted(tmp_path.iterdir())
    assert [p.name for p in made] == [p.name for p in EXAMPLES]
    for new, committed in zip(made, EXAMPLES):
        assert new.read_bytes() == committed.read_bytes(), f"{committed.name} is stale: run make_scenes.py"


SEGMENT = {"shape": "segment", "points": [[0, 0], [10, 5]]}
ARC = {"shape": "arc", "points": [[10, 20], [50, 20]]}

# Each scene has one fault; the errors it must give, as (JSON path, keyword),
# and nothing else. A sigma of 0 breaks both of the lower bounds.
REFUSED = [
    ("segment of 3 points", {"objects": [{**SEGMENT, "points": [[0, 0], [1, 1], [2, 2]]}]}, {("objects/0/points", "maxItems")}),
    ("polygon of 2 points", {"objects": [{"shape": "polygon", "points": [[0, 0], [5, 5]]}]}, {("objects/0/points", "minItems")}),
    ("triangle of 4 points", {"objects": [{"shape": "triangle", "points": [[0, 0], [5, 5], [9, 0], [3, 3]]}]}, {("objects/0/points", "maxItems")}),
    ("point of 2 points", {"objects": [{"shape": "point", "points": [[0, 0], [5, 5]]}]}, {("objects/0/points", "maxItems")}),
    ("point with 3 coordinates", {"objects": [{"shape": "point", "points": [[0, 0, 1]]}]}, {("objects/0/points/0", "maxItems")}),
    ("gauss on an arc", {"objects": [{**ARC, "kernel": "gauss"}]}, {("objects/0/kernel", "const")}),
    ("gauss on a skewed", {"objects": [{**ARC, "shape": "skewed", "kernel": "gauss"}]}, {("objects/0/kernel", "const")}),
    ("sigma with fuzziness", {"objects": [{**SEGMENT, "sigma": 2, "fuzziness": 20}]}, {("objects/0", "not")}),
    ("unknown object field", {"objects": [{**SEGMENT, "width": 2}]}, {("objects/0", "additionalProperties")}),
    ("unknown top field", {"objects": [], "scale": 2}, {("", "additionalProperties")}),
    ("no objects", {"size": [10, 10]}, {("", "required")}),
    ("unknown shape", {"objects": [{**SEGMENT, "shape": "circle"}]}, {("objects/0/shape", "enum")}),
    ("size of 0", {"size": [0, 10], "objects": []}, {("size/0", "minimum")}),
    ("size above 65536", {"size": [10, 65537], "objects": []}, {("size/1", "maximum")}),
    ("size not whole", {"size": [10.5, 10], "objects": []}, {("size/0", "type")}),
    ("degrees on a segment", {"objects": [{**SEGMENT, "degrees": 90}]}, {("objects/0/shape", "const")}),
    ("degrees above 360", {"objects": [{**ARC, "degrees": 361}]}, {("objects/0/degrees", "maximum")}),
    ("sigma of 0", {"objects": [{**SEGMENT, "sigma": 0}]}, {("objects/0/sigma", "exclusiveMinimum"), ("objects/0/sigma", "minimum")}),
    ("sigma below 1e-50", {"objects": [{**SEGMENT, "sigma": 1e-51}]}, {("objects/0/sigma", "minimum")}),
    ("sigma above 1e50", {"objects": [{**SEGMENT, "sigma": 1e51}]}, {("objects/0/sigma", "maximum")}),
    ("fuzziness 51", {"objects": [{**SEGMENT, "fuzziness": 51}]}, {("objects/0/fuzziness", "maximum")}),
    ("fuzziness not whole", {"objects": [{**SEGMENT, "fuzziness": 2.5}]}, {("objects/0/fuzziness", "type")}),
    ("weight as text", {"objects": [{**SEGMENT, "weight": "2"}]}, {("objects/0/weight", "type")}),
]


@pytest.mark.parametrize("scene, errors", [case[1:] for case in REFUSED], ids=[case[0] for case in REFUSED])
def test_schema_refuses(validator, scene, errors):
    assert faults(validator, scene) == errors


ACCEPTED = [
    ("empty objects", {"objects": []}),
    ("$schema and the largest size", {"$schema": "../../docs/scene.schema.json", "size": [65536, 1], "objects": []}),
    ("negative weight", {"objects": [{**SEGMENT, "weight": -2.5}]}),
    ("cauchy named on an arc and a skewed", {"objects": [{**ARC, "kernel": "cauchy"}, {**ARC, "shape": "skewed", "kernel": "cauchy"}]}),
    ("degrees at both ends", {"objects": [{**ARC, "degrees": 0}, {**ARC, "degrees": 360}]}),
    ("sigma at both ends", {"objects": [{**SEGMENT, "sigma": 1e-50}, {**SEGMENT, "sigma": 1e50}]}),
    ("fuzziness at both ends", {"objects": [{**ARC, "shape": "skewed", "fuzziness": 1}, {**SEGMENT, "fuzziness": 50}]}),
    ("shortest polyline and polygon", {"objects": [{"shape": "polyline", "points": [[0, 0], [1, 1]]}, {"shape": "polygon", "points": [[0, 0], [4, 0], [0, 3]]}]}),
    ("gauss point and triangle", {"objects": [{"shape": "point", "points": [[3, 4]], "kernel": "gauss"}, {"shape": "triangle", "points": [[0, 0], [5, 5], [9, 0]], "kernel": "gauss"}]}),
]


@pytest.mark.parametrize("scene", [case[1] for case in ACCEPTED], ids=[case[0] for case in ACCEPTED])
def test_schema_accepts(validator, scene):
    assert faults(validator, scene) == set()
