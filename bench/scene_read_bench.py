"""How reading a scene grows with its size: whole vormwaas-render --scene
processes (wall clock and peak memory by /usr/bin/time -v) and the Python
module's scene() of the same scene as a dict (the call alone, and the whole
process's peak memory, the dict included), for 100,000 and 1,000,000
segments on a small picture, so that reading, not drawing, is measured.
With --dask, scene_array() of the same scene on a two-process Dask cluster:
the first compute (each worker reads the scene) and a warm one.

    PYTHONPATH=build/python /usr/bin/python3 bench/scene_read_bench.py [--render build/vormwaas-render]
        [--counts 100000 1000000] [--no-python] [--no-cli] [--dask]

Prints Markdown for docs/BENCHMARKS.md.
"""

import argparse
import json
import math
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np


def scene(count, seed=1):
    """`count` Gauss segments of length 10 to 100 pixels in a 4096-pixel square."""
    rng = np.random.default_rng(seed)
    a = np.round(rng.uniform(100, 3996, (count, 2)), 3)
    length = rng.uniform(10, 100, count)
    angle = rng.uniform(0, 2 * math.pi, count)
    b = np.round(a + length[:, None] * np.stack([np.cos(angle), np.sin(angle)], axis=1), 3)
    objects = [{"shape": "segment", "points": [[float(p[0]), float(p[1])], [float(q[0]), float(q[1])]],
                "kernel": "gauss", "sigma": 2} for p, q in zip(a, b)]
    return {"size": [64, 64], "objects": objects}


def measured_process(command):
    """Wall seconds and peak resident megabytes of one process."""
    run = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"{command} failed: {run.stderr}")
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", run.stderr)
    hours, minutes, seconds = wall.groups()
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
    return int(hours or 0) * 3600 + int(minutes) * 60 + float(seconds), peak / 1024


def python_child(count):
    """In a process of its own: the seconds of vormwaas.scene() of the dict."""
    import vormwaas as vw

    s = scene(count)
    start = time.perf_counter()
    vw.scene(s, threads=1)
    print(time.perf_counter() - start)


def dask_runs(count, blocks=64):
    """Seconds of the first and of a warm compute of an 8 x 8-block scene_array."""
    import distributed

    import vormwaas as vw

    s = scene(count)
    s["size"] = [1024, 1024]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            times = []
            for _ in range(2):
                lazy = vw.scene_array(s, chunks=1024 // int(math.sqrt(blocks)))
                start = time.perf_counter()
                lazy.compute(scheduler=client)
                times.append(time.perf_counter() - start)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--python-child", type=int)
    parser.add_argument("--dask", action="store_true")
    parser.add_argument("--render", default="build/vormwaas-render")
    parser.add_argument("--counts", type=int, nargs="+", default=[100_000, 1_000_000])
    parser.add_argument("--no-python", action="store_true")
    parser.add_argument("--no-cli", action="store_true")
    args = parser.parse_args()
    if args.python_child:
        python_child(args.python_child)
        return
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for count in args.counts:
            s = scene(count)
            path = Path(folder) / f"scene{count}.json"
            path.write_text(json.dumps(s))
            out = Path(folder) / "out.npy"
            wall = peak = float("nan")
            if not args.no_cli:
                wall, peak = measured_process([args.render, "--scene", str(path), "--threads", "1", "-o", str(out)])
            python = python_peak = None
            if not args.no_python:
                run = subprocess.run(["/usr/bin/time", "-v", sys.executable, __file__, "--python-child", str(count)],
                                     capture_output=True, text=True, check=True)
                python = float(run.stdout.split()[-1])
                python_peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1)) / 1024
            rows.append((count, path.stat().st_size / 2**20, wall, peak, python, python_peak))
    print("| segments | file MB | `vormwaas-render --scene` s | peak MB | `vormwaas.scene(dict)` s | its process's peak MB |")
    print("|---|---|---|---|---|---|")
    for count, size, wall, peak, python, python_peak in rows:
        shown = "" if python is None else f"{python:.2f} | {python_peak:.0f}"
        print(f"| {count:,} | {size:.0f} | {wall:.2f} | {peak:.0f} | {shown} |")
    if len(rows) >= 2:
        first, last = rows[0], rows[-1]
        print(f"\n{last[0]:,} against {first[0]:,}: the command line {last[2] / first[2]:.1f} times as long", end="")
        if first[4] and last[4]:
            print(f", Python {last[4] / first[4]:.1f} times", end="")
        print(".")
    if args.dask:
        print("\n| segments, 1024^2 in 64 blocks, 2 workers | first compute s | warm compute s |")
        print("|---|---|---|")
        for count in args.counts:
            first, warm = dask_runs(count)
            print(f"| {count:,} | {first:.2f} | {warm:.2f} |")


if __name__ == "__main__":
    main()
