"""Parameter sweeps: one output file per row of a parameter table.

A sweep maps a pure function, parameters in and an output file out, over the
rows of a table. The same table runs three ways: serially, on a Dask cluster,
or as a Slurm job array with one task per row; each gives the same files.

The table is a CSV file with a header; an empty cell takes the default:

    output,shape,points,sigma,kernel,degrees,width,height
    seg.npy,segment,20 30 300 200,2.5,gauss,,,
    tri.npy,triangle,10 10 300 40 150 230,1,,,1024,768
    arc.npy,arc,61 124 261 124,1,,270,,

On one machine, with Dask's LocalCluster (python3-distributed):

    from dask.distributed import Client, LocalCluster
    from vormwaas import sweep

    rows = sweep.read_table("table.csv")
    with LocalCluster(n_workers=2, threads_per_worker=1) as cluster, Client(cluster) as client:
        files = sweep.run(sweep.render_row, rows, client=client)

Any cluster Dask reaches (dask-jobqueue, an SSH cluster) takes the same call
with its own Client. The function must be importable by the workers (defined
in a module, not in __main__), since Dask sends it by name.

As a Slurm job array, each task renders the row numbered by its
SLURM_ARRAY_TASK_ID, counted from 0 after the header:

    #!/bin/bash
    #SBATCH --array=0-2
    #SBATCH --cpus-per-task=1
    export PYTHONPATH=/path/to/build/python
    /usr/bin/python3 -m vormwaas.sweep table.csv

Every file is written under a temporary name and renamed into place, so a task
that is killed leaves no half-written output behind.
"""

from __future__ import annotations

import argparse
import csv
import functools
import inspect
import os
from collections.abc import Callable, Iterable, Mapping, Sequence
from typing import Any

import numpy as np
import numpy.typing as npt

import vormwaas

__all__ = ["main", "read_table", "render_row", "run", "run_row_from_environment"]

Row = dict[str, Any]

# Column name -> how a CSV cell becomes the function's argument.
_COLUMN_TYPES: dict[str, Callable[[str], Any]] = {
    "sigma": float,
    "degrees": float,
    "width": int,
    "height": int,
}


def _points(cell: str) -> list[tuple[float, float]]:
    numbers = [float(word) for word in cell.split()]
    if len(numbers) % 2:
        raise ValueError(f"points: {cell!r} is not pairs of x y numbers")
    return list(zip(numbers[0::2], numbers[1::2]))


def read_table(path: str | os.PathLike[str]) -> list[Row]:
    """The rows of a CSV parameter table, as keyword arguments of render_row.

    A row whose output is the table itself (by name or through a link) is
    refused with ValueError, as it would replace the table.
    """
    with open(path, newline="") as table:
        rows = [_typed_row(row) for row in csv.DictReader(table)]
    for number, row in enumerate(rows):
        output = row.get("output")
        if isinstance(output, str) and os.path.exists(output) and os.path.samefile(output, path):
            raise ValueError(f"row {number}: output {output!r} is the table itself, which it would replace")
    return rows


def _typed_row(row: Mapping[str, str]) -> Row:
    typed: Row = {}
    for column, cell in row.items():
        if cell is None or cell.strip() == "":
            continue
        convert = _points if column == "points" else _COLUMN_TYPES.get(column, str)
        typed[column] = convert(cell.strip())
    return typed


# The picture functions' own default size, (width, height).
_WIDTH, _HEIGHT = inspect.signature(vormwaas.picture).parameters["size"].default


def render_row(
    *,
    output: str,
    shape: str,
    points: Sequence[Sequence[float]],
    sigma: float,
    kernel: str = "cauchy",
    degrees: float = 360,
    width: int = _WIDTH,
    height: int = _HEIGHT,
) -> str:
    """Renders one shape and writes its float64 densities to `output` (.npy).

    shape is any of vormwaas.picture's shapes, named and with its points as
    there; points are (x, y) in picture coordinates; the picture has shape
    (height, width), indexed [y, x]. One thread per render: a sweep's
    parallelism is its tasks. Returns the output's path.
    """
    picture = vormwaas.picture(
        shape, points=points, sigma=sigma, kernel=kernel, degrees=degrees, size=(width, height), threads=1
    )
    _save_atomically(output, picture)
    return output


def _save_atomically(path: str, array: npt.NDArray[np.float64]) -> None:
    partial = f"{path}.part{os.getpid()}"
    with open(partial, "wb") as file:
        np.save(file, array)
    os.replace(partial, path)


def _call(function: Callable[..., str], row: Row) -> str:
    return function(**row)


def run(function: Callable[..., str], rows: Iterable[Row], *, client: Any = None) -> list[str]:
    """Calls function(**row) for every row and returns the results in order.

    With a dask.distributed Client the rows run as tasks on its workers;
    without one they run here, one after the other. Every row is its own task,
    even when two rows are equal.
    """
    rows = list(rows)
    if client is None:
        return [_call(function, row) for row in rows]
    futures = client.map(functools.partial(_call, function), rows, pure=False)
    return list(client.gather(futures))


def run_row_from_environment(
    table: str | os.PathLike[str],
    function: Callable[..., str] = render_row,
    environ: Mapping[str, str] = os.environ,
) -> str:
    """Runs the one row of `table` that SLURM_ARRAY_TASK_ID numbers (from 0)."""
    task = environ.get("SLURM_ARRAY_TASK_ID")
    if task is None:
        raise RuntimeError("SLURM_ARRAY_TASK_ID is not set: run this as a task of a Slurm job array")
    rows = read_table(table)
    index = int(task)
    if not 0 <= index < len(rows):
        raise IndexError(f"SLURM_ARRAY_TASK_ID {index} is outside the table's rows 0-{len(rows) - 1}")
    return _call(function, rows[index])


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m vormwaas.sweep",
        description="Renders the row of a parameter table that SLURM_ARRAY_TASK_ID numbers (from 0).",
    )
    parser.add_argument("table", help="CSV table: output,shape,points,sigma[,kernel,degrees,width,height]")
    arguments = parser.parse_args(argv)
    print(run_row_from_environment(arguments.table))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
