"""The committed tables of exp, log and atan, and the colour maps, are what
their generators make.

Each generator (tools/make-*.py) is run afresh, with mpmath or decimal
arithmetic far beyond a double's precision, and its output must be the
committed header byte for byte: a hand edit of a table, a changed generator
that was not run again, or a header made by another mpmath that rounds
differently all show here, with the first line that differs. Log's and Atan's
bit tables for the vector units (ElementaryTableBits.h) are computed from
ElementaryTables.h by the compiler and so follow it. The colour maps are
matplotlib's own, read from the installed matplotlib.
"""

import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

TABLES = [
    ("make-exp-table.py", "wiskunde/ExpTable.h"),
    ("make-elementary-tables.py", "wiskunde/ElementaryTables.h"),
    ("make-colormaps.py", "raster/ColorMapTables.h"),
    ("make-region-tables.py", "wiskunde/RegionTables.h"),
]


@pytest.mark.parametrize("generator, header", TABLES)
def test_committed_table_is_regenerated_exactly(generator, header):
    made = subprocess.run([sys.executable, str(ROOT / "tools" / generator)], check=True,
                          capture_output=True, text=True, timeout=120).stdout
    committed = (ROOT / "src" / header).read_text()
    made_lines, committed_lines = made.splitlines(), committed.splitlines()
    for number, (new, old) in enumerate(zip(made_lines, committed_lines), start=1):
        assert new == old, f"{header}:{number}: committed\n  {old}\nbut {generator} makes\n  {new}"
    assert len(made_lines) == len(committed_lines), \
        f"{header} has {len(committed_lines)} lines, {generator} makes {len(made_lines)}"
    assert made == committed  # the line ends too
