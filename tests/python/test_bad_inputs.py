"""One table of bad scene inputs (tests/frontends/bad_inputs.json) through every
front end that has a form of the input: vormwaas-render's command line, a
replayed script line and the Python module. Each must refuse it, name the
same field in its own spelling and say the same thing about it."""

import json
import pathlib
import subprocess

import pytest

import vormwaas as vw

TABLE = json.loads((pathlib.Path(__file__).parent.parent / "frontends" / "bad_inputs.json").read_text())["cases"]
FRONT_ENDS = ("cli", "script", "python")
SHAPE_FLAGS = ("--segment", "--triangle", "--arc", "--skewed")

# Each front end's name of a field; the command line names a shape's points
# by the shape's own flag.
CLI_NAMES = {"sigma": "--sigma", "fuzziness": "--fuzziness", "degrees": "--arc", "kernel": "--kernel",
             "size": "--size", "threads": "--threads"}
SCRIPT_NAMES = {"fuzziness": "fuzziness", "degrees": "angle", "kernel": "kind"}
PYTHON_NAMES = {"sigma": ("sigma",), "degrees": ("degrees",), "kernel": ("kernel",), "size": ("size",),
                "threads": ("threads",), "points": ("a", "b", "p1", "p2", "p3", "points")}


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
    for case in TABLE:
        assert sum(front in case for front in FRONT_ENDS) >= 2, case_id(case)
        assert case["field"] in CLI_NAMES or case["field"] == "points", case_id(case)


@pytest.mark.parametrize("case", [c for c in TABLE if "cli" in c], ids=case_id)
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


@pytest.mark.parametrize("case", [c for c in TABLE if "python" in c], ids=case_id)
def test_python_refuses_naming_the_field(case):
    function, arguments, keywords = case["python"]
    with pytest.raises((ValueError, TypeError)) as raised:
        getattr(vw, function)(*arguments, **keywords)
    assert names_then_says(str(raised.value), PYTHON_NAMES[case["field"]], case["says"]), str(raised.value)
