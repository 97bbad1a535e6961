"""A scene whose points need more memory than the process may have raises
MemoryError naming them: how many, about how much memory, and the largest
object (the message the command line gives too)."""

import os
import pathlib
import subprocess
import sys
import textwrap

import vormwaas

# The folder this run imports vormwaas from, for the child.
PACKAGE_PARENT = str(pathlib.Path(vormwaas.__file__).resolve().parents[1])


def test_scene_too_big_for_memory_names_its_points(tmp_path):
    points = ",".join(f"[{i % 300}.5,{i % 200}]" for i in range(1_000_000))
    (tmp_path / "many.json").write_text(
        '{"size": [8, 8], "objects": [{"shape": "point", "points": [[1, 1]]}, '
        '{"shape": "polygon", "sigma": 1, "points": [' + points + "]}]}")
    # The interpreter with NumPy and the module takes about 300 MB of address
    # space, reading the scene about 150 more, rendering it about 200 more.
    child = textwrap.dedent("""
        import resource, vormwaas
        limit = 450 << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            vormwaas.scene("many.json", threads=1)
        except MemoryError as e:
            print(e)
    """)
    environment = {**os.environ, "PYTHONPATH": PACKAGE_PARENT}
    result = subprocess.run([sys.executable, "-c", child], cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout == (
        "'many.json': the scene's 1000001 points need about 400 MB to read and render (about 400 bytes each), "
        "more than this machine could give; the largest object is objects[1] 'polygon', of 1000000 points\n")
