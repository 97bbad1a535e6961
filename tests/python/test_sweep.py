"""A sweep gives the same files serially, on a Dask cluster and as Slurm array tasks."""

import os
import subprocess
import sys

import pathlib

import numpy as np
import pytest

import vormwaas
from vormwaas import sweep

# The folder this run imports vormwaas from, for a task started elsewhere.
PACKAGE_PARENT = str(pathlib.Path(vormwaas.__file__).resolve().parents[1])

TABLE = """output,shape,points,sigma,kernel,degrees,width,height
seg.npy,segment,20 30 300 200,2.5,gauss,,,
tri.npy,triangle,10 10 300 40 150 230,1,,,160,120
arc.npy,arc,61 124 261 124,1,,270,,
same.npy,segment,20 30 300 200,2.5,gauss,,,
skew.npy,skewed,40 200 280 60,10,,,64,48
"""


def rows_into(folder, table_path):
    rows = sweep.read_table(table_path)
    for row in rows:
        row["output"] = str(folder / row["output"])
    return rows


def contents(folder):
    return {path.name: path.read_bytes() for path in sorted(folder.iterdir())}


@pytest.fixture
def table(tmp_path):
    path = tmp_path / "table.csv"
    path.write_text(TABLE)
    return path


@pytest.fixture
def serial(tmp_path, table):
    folder = tmp_path / "serial"
    folder.mkdir()
    sweep.run(sweep.render_row, rows_into(folder, table))
    return folder


def test_read_table_types_the_cells(table):
    rows = sweep.read_table(table)
    assert rows[1] == {"output": "tri.npy", "shape": "triangle", "points": [(10.0, 10.0), (300.0, 40.0), (150.0, 230.0)],
                       "sigma": 1.0, "width": 160, "height": 120}
    assert rows[2]["degrees"] == 270.0


@pytest.mark.parametrize("output", ["table.csv", "link.npy"])
def test_read_table_refuses_a_row_that_would_replace_the_table(tmp_path, monkeypatch, output):
    (tmp_path / "link.npy").symlink_to("table.csv")
    text = TABLE + f"{output},point,5 5,1,,,,\n"
    (tmp_path / "table.csv").write_text(text)
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match=f"row 5: output '{output}' is the table itself"):
        sweep.read_table("table.csv")
    assert (tmp_path / "table.csv").read_text() == text


def test_serial_sweep_writes_each_rows_picture(serial):
    files = contents(serial)
    assert sorted(files) == ["arc.npy", "same.npy", "seg.npy", "skew.npy", "tri.npy"]
    assert np.load(serial / "tri.npy").shape == (120, 160)
    assert files["same.npy"] == files["seg.npy"]


def test_sweep_on_a_local_cluster_gives_the_serial_files(tmp_path, table, serial):
    distributed = pytest.importorskip("distributed")
    folder = tmp_path / "cluster"
    folder.mkdir()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            written = sweep.run(sweep.render_row, rows_into(folder, table), client=client)
            workers = client.run(os.getpid)
    assert written == [str(folder / name) for name in ["seg.npy", "tri.npy", "arc.npy", "same.npy", "skew.npy"]]
    assert len(workers) == 2 and os.getpid() not in workers.values()
    assert contents(folder) == contents(serial)


@pytest.mark.parametrize("task, name", [("1", "tri.npy"), ("4", "skew.npy")])
def test_slurm_array_task_writes_exactly_its_own_row(tmp_path, table, serial, task, name):
    folder = tmp_path / f"task{task}"
    folder.mkdir()
    environment = dict(os.environ, SLURM_ARRAY_TASK_ID=task, PYTHONPATH=PACKAGE_PARENT)
    result = subprocess.run([sys.executable, "-m", "vormwaas.sweep", table], cwd=folder, env=environment,
                            capture_output=True, text=True, check=True)
    assert result.stdout.strip() == name
    assert contents(folder) == {name: (serial / name).read_bytes()}


@pytest.mark.parametrize("environment, error", [({}, RuntimeError), ({"SLURM_ARRAY_TASK_ID": "5"}, IndexError)])
def test_slurm_entry_refuses_a_missing_or_outside_task(table, environment, error):
    with pytest.raises(error):
        sweep.run_row_from_environment(table, environ=environment)
