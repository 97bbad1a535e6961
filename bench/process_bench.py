#!/usr/bin/python3
"""vormwaas-render as a user starts it, against the arithmetic it must do.

Runs, in one go on one machine: the core's benchmarks of the same pictures
(the kernel rows or the blur alone, bench/RenderBench.cpp), then each
whole process several times, and prints a Markdown table of median wall
times, peak resident memory (/usr/bin/time -v) and their ratios. The
machine's load before and after is printed too: on a shared machine only
the ratios of one run are worth comparing.

    bench/process_bench.py BUILD [--before OLD-RENDER] [--repeat 5] [--only REGEX]

BUILD holds vormwaas-render and bench/vormwaas_render_bench (tools/bench.sh
builds both in build-bench). With --before, an older vormwaas-render runs
the same cases for comparison; BUILD/bench/vormwaas_render_scalar_rows is the
same program with the scalar rows instead of the vector rows. --only keeps
the cases whose name matches (for instance 'FuzzyArc'). --least gives the
least of the runs instead of their median: on a loaded machine the run that
waited least. Needs the Python module in BUILD/python for
the blur's input picture.
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

SIDE = 4096
# The shapes of bench/RenderBench.cpp's ShapeFor at these sizes, sigma 1.
TRIANGLE = [0.02 * SIDE, 0.03 * SIDE, 0.86 * SIDE, 0.2 * SIDE, 0.27 * SIDE, 0.67 * SIDE]
SEGMENT = [0.31 * 8192, 0.24 * 8192, 0.68 * 8192, 0.77 * 8192]
ARC = [0.19 * SIDE, 0.5 * SIDE, 0.81 * SIDE, 0.5 * SIDE, 360]


def numbers(values: list[float]) -> str:
    return ",".join(repr(v) for v in values)


def cases() -> list[dict]:
    """(name, arguments, compute benchmark) of every whole-process case."""
    out = []
    for kernel, kind in (("gauss", "GaussTriangle"), ("cauchy", "CauchyTriangle")):
        for extension in ("pgm", "npy", "png"):
            for threads in (1, 2):
                out.append({
                    "name": f"{kind} {SIDE}² .{extension}",
                    "threads": threads,
                    "args": ["--triangle", numbers(TRIANGLE), "--kernel", kernel, "--sigma", "1",
                             "--size", f"{SIDE}x{SIDE}", "-o", f"out.{extension}"],
                    "compute": f"Picture/{kind}/{SIDE}/{threads}/real_time",
                })
    for extension in ("npy", "pgm"):
        for threads in (1, 2):
            out.append({
                "name": f"FuzzyArc {SIDE}² .{extension}",
                "threads": threads,
                "args": ["--arc", numbers(ARC), "--sigma", "1", "--size", f"{SIDE}x{SIDE}", "-o", f"out.{extension}"],
                "compute": f"Picture/FuzzyArc/{SIDE}/{threads}/real_time",
            })
    for threads in (1, 2):
        out.append({
            "name": "GaussSegment 8192² .png",
            "threads": threads,
            "args": ["--segment", numbers(SEGMENT), "--kernel", "gauss", "--sigma", "1", "--size", "8192x8192",
                     "-o", "out.png"],
            "compute": f"Picture/GaussSegment/8192/{threads}/real_time",
        })
    out.append({
        "name": f"--fuzz {SIDE}² .pgm",
        "threads": 1,
        "args": ["--fuzz", "squares.pgm", "--sigma", "1", "-o", "out.pgm"],
        "compute": f"Blur/{SIDE}/20000/5/real_time",
    })
    return out


def load() -> str:
    return pathlib.Path("/proc/loadavg").read_text().split(" ")[0]


def compute_times(build: pathlib.Path, repeat: int, names: list[str], least: bool) -> dict[str, float]:
    """Median (or least) milliseconds of each core benchmark in names."""
    wanted = "|".join(re.escape(name.removesuffix("/real_time")) for name in names)
    result = subprocess.run(
        [str(build / "bench" / "vormwaas_render_bench"), f"--benchmark_filter=^({wanted})",
         f"--benchmark_repetitions={repeat}",
         f"--benchmark_report_aggregates_only={'false' if least else 'true'}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True)
    times: dict[str, float] = {}
    for b in json.loads(result.stdout)["benchmarks"]:
        name = b["run_name"]
        if least:
            if b["run_type"] == "iteration":
                times[name] = min(times.get(name, b["real_time"]), b["real_time"])
        # One repetition has no aggregates, only its own run.
        elif b.get("aggregate_name") == "median" or (repeat == 1 and b["run_type"] == "iteration"):
            times[name] = b["real_time"]
    return times


def run_process(render: str, case: dict, folder: pathlib.Path, repeat: int, least: bool) -> tuple[float, float, int]:
    """Median (or least) wall and CPU (user + system) milliseconds, and the
    largest peak resident set in MB. On a shared machine the wall time includes waiting
    for a core; the CPU time does not."""
    walls, cpus, peaks = [], [], []
    for _ in range(repeat):
        command = ["/usr/bin/time", "-v", render, *case["args"], "--threads", str(case["threads"])]
        start = time.perf_counter()
        result = subprocess.run(command, cwd=folder, capture_output=True, text=True)
        walls.append((time.perf_counter() - start) * 1000)
        if result.returncode != 0:
            sys.exit(f"{case['name']}: {result.stderr}")
        cpu = 0.0
        for line in result.stderr.splitlines():
            if "Maximum resident set size" in line:
                peaks.append(int(line.split(":")[1]) // 1024)
            if "User time (seconds)" in line or "System time (seconds)" in line:
                cpu += float(line.split(":")[1]) * 1000
        cpus.append(cpu)
        for output in folder.glob("out.*"):
            output.unlink()
    pick = min if least else statistics.median
    return pick(walls), pick(cpus), max(peaks)


def write_squares(build: pathlib.Path, path: pathlib.Path) -> None:
    """The picture of the blur benchmark: vormwaas.throw_pixels from state 0."""
    sys.path.insert(0, str(build / "python"))
    import numpy as np
    import vormwaas

    black, _ = vormwaas.throw_pixels(count=20000, pixel_size=5, size=(SIDE, SIDE), state=0)
    levels = np.where(black, 0, 255).astype(np.uint8)
    path.write_bytes(f"P5\n{SIDE} {SIDE}\n255\n".encode() + levels.tobytes())


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--before", help="an older vormwaas-render to run the same cases")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--only", default="", help="the cases whose name matches this regular expression")
    parser.add_argument("--least", action="store_true", help="the least of the runs instead of their median")
    options = parser.parse_args()
    chosen = [case for case in cases() if re.search(options.only, case["name"])]
    build = options.build.resolve()
    render = str(build / "vormwaas-render")
    print(f"load average before: {load()}", file=sys.stderr)
    compute = compute_times(build, options.repeat, [case["compute"] for case in chosen], options.least)
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as scratch:
        folder = pathlib.Path(scratch)
        if any(case["args"][0] == "--fuzz" for case in chosen):
            write_squares(build, folder / "squares.pgm")
        header = ("| Picture | threads | compute, ms | process, ms | process / compute | process CPU, ms "
                  "| peak RSS, MB |")
        rule = "|---|---|---|---|---|---|---|"
        if options.before:
            header += " before, ms | before, MB |"
            rule += "---|---|"
        print(header)
        print(rule)
        for case in chosen:
            c = compute[case["compute"]]
            wall, cpu, peak = run_process(render, case, folder, options.repeat, options.least)
            row = f"| {case['name']} | {case['threads']} | {c:.1f} | {wall:.0f} | {wall / c:.2f} | {cpu:.0f} | {peak} |"
            if options.before:
                old_wall, _, old_peak = run_process(options.before, case, folder, options.repeat, options.least)
                row += f" {old_wall:.0f} | {old_peak} |"
            print(row, flush=True)
    print(f"load average after: {load()}", file=sys.stderr)


if __name__ == "__main__":
    main()
