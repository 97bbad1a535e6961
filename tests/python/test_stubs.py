"""The hand-written stubs against the compiled module (mypy's stubtest reads
its signatures from the docstrings), and the package's own typing."""

import os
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
