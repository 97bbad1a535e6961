"""One table of bad scene inputs (tests/frontends/bad_inputs.json) through every
front end that has a form of the input: vormwaas-render's command line, a
replayed script line and the Python module. Each must refuse it, name the
same field in its own spelling and say the same thing about it."""

import json
import pathlib
import subprocess

import numpy as np
import pytest

import vormwaas as vw

TABLE = json.loads((pathlib.Path(__file__).parent.parent / "frontends" / "bad_inputs.json").read_text())["cases"]
FRONT_ENDS = ("cli", "script", "python")
SHAPE_FLAGS = ("--segment", "--triangle", "--arc", "--skewed")

# Each front end's name of a field; the command line names a shape's points
# by the shape's own flag.
CLI_NAMES = {"sigma": "--sigma", "fuzziness": "--fuzziness", "degrees": "--arc", "kernel": "--kernel",
             "size": "--size", "threads": "--threads", "png-level": "--png-level", "report": "--report",
             "output": "-o", "script": "--script", "fuzz": "--fuzz"}
SCRIPT_NAMES = {"fuzziness": "fuzziness", "degrees": "angle", "kernel": "kind"}
PYTHON_NAMES = {"sigma": ("sigma",), "degrees": ("degrees",), "kernel": ("kernel",), "size": ("size",),
                "threads": ("threads",), "points": ("a", "b", "p1", "p2", "p3", "points"), "shape": ("shape",),
                "density": ("density",), "out": ("out",)}
FIELD_NAMES = {"cli": CLI_NAMES, "script": SCRIPT_NAMES, "python": PYTHON_NAMES}


def case_id(case):
    return f"{case['field']}: {case['says']}"


def cli_name(case):
    if case["field"] == "points":
        return next(a for a in case["cli"] if a in SHAPE_FLAGS)
    return CLI_NAMES[case["field"]]


def names_then_says(message, names, says):
    """The message opens with one of the field's names and says `says`."""
    return any(message.startswith(name + ":") or message.startswith(name + " ") for name in names) and says in message


def run_render(program, arguments, folder, stdin=""):
    return subprocess.run([str(program), *arguments], input=stdin, capture_output=True, text=True, cwd=folder)


@pytest.fixture
def folder(tmp_path):
    # A two-pixel picture for --fuzz: one dark, one white.
    (tmp_path / "dots.pgm").write_bytes(b"P5\n2 1\n255\n" + bytes([0, 255]))
    return tmp_path


def test_every_case_reaches_at_least_two_front_ends():
    # ... unless it says why only one front end has a form of it.
    for case in TABLE:
        fronts = [front for front in FRONT_ENDS if front in case]
        assert len(fronts) >= 2 or (len(fronts) == 1 and case.get("only")), case_id(case)
        for front in fronts:
            assert case["field"] in FIELD_NAMES[front] or (front == "cli" and case["field"] == "points"), case_id(case)


def refused(case):
    return case.get("status", 2) == 2


def python_value(value):
    """A JSON value as a Python argument: {"ndarray": [shape, dtype]} is an array of zeros."""
    if isinstance(value, dict) and set(value) == {"ndarray"}:
        shape, dtype = value["ndarray"]
        return np.zeros(shape, dtype)
    if isinstance(value, dict):
        return {key: python_value(v) for key, v in value.items()}
    if isinstance(value, list):
        return [python_value(v) for v in value]
    return value


@pytest.mark.parametrize("case", [c for c in TABLE if "cli" in c and refused(c)], ids=case_id)
def test_command_line_refuses_naming_the_field(render_program, folder, case):
    arguments = [a.replace("{picture}", str(folder / "dots.pgm")) for a in case["cli"]]
    result = run_render(render_program, arguments, folder)
    assert result.returncode == 2, result.stderr
    prefix = "vormwaas-render: "
    assert result.stderr.startswith(prefix) and result.stderr.endswith(" (see --help)\n")
    assert names_then_says(result.stderr[len(prefix):], (cli_name(case),), case["says"]), result.stderr
    assert sorted(p.name for p in folder.iterdir()) == ["dots.pgm"]


@pytest.mark.parametrize("case", [c for c in TABLE if "script" in c], ids=case_id)
def test_script_line_refuses_naming_the_field(render_program, folder, case):
    result = run_render(render_program, ["--script", "-"], folder, stdin=case["script"] + "\nsave x.png\n")
    assert result.returncode == 2, result.stderr
    prefix = "vormwaas-render: line 1: "
    assert result.stderr.startswith(prefix), result.stderr
    assert names_then_says(result.stderr[len(prefix):], (SCRIPT_NAMES[case["field"]],), case["says"]), result.stderr
    assert sorted(p.name for p in folder.iterdir()) == ["dots.pgm"]


@pytest.mark.parametrize("case", [c for c in TABLE if "python" in c and refused(c)], ids=case_id)
def test_python_refuses_naming_the_field(case):
    function, arguments, keywords = python_value(case["python"])
    with pytest.raises((ValueError, TypeError)) as raised:
        getattr(vw, function)(*arguments, **keywords)
    assert names_then_says(str(raised.value), PYTHON_NAMES[case["field"]], case["says"]), str(raised.value)


# A kernel's fault is no refusal: exit 1, and the shape's flag before the
# fault's text and its reason; Python's KernelFault carries the same words.
@pytest.mark.parametrize("case", [c for c in TABLE if "cli" in c and not refused(c)], ids=case_id)
def test_command_line_fault_gives_its_reason(render_program, folder, case):
    result = run_render(render_program, case["cli"], folder)
    assert result.returncode == 1, result.stderr
    assert result.stderr == f"vormwaas-render: {cli_name(case)}: {case['says']}\n"
    assert sorted(p.name for p in folder.iterdir()) == ["dots.pgm"]


@pytest.mark.parametrize("case", [c for c in TABLE if "python" in c and not refused(c)], ids=case_id)
def test_python_fault_gives_its_reason(case):
    function, arguments, keywords = python_value(case["python"])
    with pytest.raises(vw.KernelFault) as raised:
        getattr(vw, function)(*arguments, **keywords)
    assert str(raised.value) == case["says"]
