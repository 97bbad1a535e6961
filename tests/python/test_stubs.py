"""The hand-written stubs against the compiled module (mypy's stubtest reads
its signatures from the docstrings), and the package's own typing."""

import os
import pathlib
import re
import subprocess
import sys

import vormwaas

# sweep.py and scenes.py are their own stubs; the typing names they import
# (scenes.py's dask Array for type checkers only) are not their API.
IMPORTED_TYPING_NAMES = r"vormwaas\.(sweep|scenes)\.(Array|Callable|Iterable|Mapping|Sequence)(\..*)?"


def run_mypy(*arguments, cwd):
    environment = dict(os.environ, MYPY_CACHE_DIR=os.devnull)
    return subprocess.run([sys.executable, "-m", *arguments], capture_output=True, text=True, env=environment, cwd=cwd)


def test_stubs_match_the_module(tmp_path):
    allowlist = tmp_path / "allowlist.txt"
    allowlist.write_text(IMPORTED_TYPING_NAMES + "\n")
    result = run_mypy("mypy.stubtest", "vormwaas", "--allowlist", str(allowlist), cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_package_type_checks_strictly_against_its_stubs(tmp_path):
    result = run_mypy("mypy", "--strict", "-p", "vormwaas", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_version_is_the_headless_renderers(render_program):
    signature = subprocess.run([render_program, "--version"], capture_output=True, text=True, check=True).stdout
    assert signature.split() == ["vormwaas-render", vormwaas.__version__]


def refused_names(call):
    """The names a refusal of an unknown shape or kernel lists: "... is not a, b or c"."""
    try:
        call()
    except (ValueError, TypeError) as e:
        listed = str(e).split(" is not ", 1)[1]
        return [name.strip(" '") for name in listed.replace(" or ", ", ").split(", ")]
    raise AssertionError("not refused")


def test_docstrings_name_what_the_readers_take():
    # The readers' own lists are the oracle: a docstring that restated a list
    # of its own would miss a shape or kernel added to the table.
    shapes = refused_names(lambda: vormwaas.picture("circle", points=[], sigma=1))
    scene_shapes = refused_names(lambda: vormwaas.scene({"objects": [{"shape": "circle", "points": []}]}))
    kernels = refused_names(lambda: vormwaas.segment((0, 0), (1, 1), sigma=1, kernel="laplace"))
    assert set(shapes) < set(scene_shapes) and "point" in shapes and "polygon" in scene_shapes
    assert kernels == ["cauchy", "gauss"]
    for function in (vormwaas.picture, vormwaas.density):
        assert [s for s in shapes if f"'{s}'" not in function.__doc__] == [], function.__name__
    assert [s for s in scene_shapes if f"'{s}'" not in vormwaas.scene.__doc__] == []
    for function in (vormwaas.segment, vormwaas.triangle, vormwaas.density, vormwaas.scene):
        assert [k for k in kernels if f"'{k}'" not in function.__doc__] == [], function.__name__


def test_stub_names_the_kernels_the_module_takes():
    kernels = refused_names(lambda: vormwaas.segment((0, 0), (1, 1), sigma=1, kernel="laplace"))
    stub = (pathlib.Path(vormwaas.__file__).parent / "__init__.pyi").read_text(encoding="utf-8")
    named = re.findall(r"kernel: Literal\[([^\]]*)\]", stub)
    assert named, "the stub names no kernels"
    assert {tuple(re.findall(r'"(\w+)"', group)) for group in named} == {tuple(kernels)}
