"""Scenes of many segments against the peers a user would pick, all in one
run: the module's exact picture, NumPy splatting plus SciPy's Gaussian
filter, OpenCV's lines plus GaussianBlur, and librsvg's feGaussianBlur, each
peer's error against the exact picture; on 1, 2, 4 and all cores; whole
processes as a user starts them; the thread pool's small and large cases.

    PYTHONPATH=build/python /usr/bin/python3 bench/peers_bench.py [--repeat N] [--render build/vormwaas-render]

Needs tools/install-deps.sh --bench. Prints Markdown for docs/BENCHMARKS.md:
best of N wall-clock seconds.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import cv2
import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import scene_bench as sb  # noqa: E402  (the segments and the splat peer)

import vormwaas as vw  # noqa: E402

ALL = len(os.sched_getaffinity(0))
CORES = sorted({n for n in (1, 2, 4) if n <= ALL} | {ALL})


def best(repeat, run):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def on_cores(n):
    """This process, and the threads it starts, on the first n cores it may use."""
    os.sched_setaffinity(0, sorted(FULL)[:n])


FULL = os.sched_getaffinity(0)


def opencv_lines(a, b, threads):
    """One-pixel lines of value 1 on a float canvas, blurred by OpenCV's Gaussian."""
    cv2.setNumThreads(threads)
    canvas = np.zeros((sb.SIZE, sb.SIZE), np.float64)
    for p, q in zip(np.rint(a).astype(int), np.rint(b).astype(int)):
        cv2.line(canvas, tuple(int(v) for v in p), tuple(int(v) for v in q), 1.0, 1, cv2.LINE_AA)
    return cv2.GaussianBlur(canvas, (0, 0), sb.SIGMA, borderType=cv2.BORDER_CONSTANT)


def svg_of(a, b):
    lines = "".join(f'<line x1="{p[0]:.3f}" y1="{p[1]:.3f}" x2="{q[0]:.3f}" y2="{q[1]:.3f}"/>' for p, q in zip(a, b))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{sb.SIZE}" height="{sb.SIZE}">'
            f'<filter id="f" x="0" y="0" width="1" height="1"><feGaussianBlur stdDeviation="{sb.SIGMA}"/></filter>'
            f'<g filter="url(#f)" stroke="black" stroke-width="1">{lines}</g></svg>')


def librsvg(svg_path, png_path, cores):
    """rsvg-convert as a whole process; the density is the PNG's alpha."""
    subprocess.run(["taskset", "-c", ",".join(map(str, sorted(FULL)[:cores])), "rsvg-convert", "-o", png_path,
                    svg_path], check=True)


def alpha_of(png_path):
    return cv2.imread(png_path, cv2.IMREAD_UNCHANGED)[:, :, 3] / 255.0


def errors(peer, exact):
    near = exact > 0.01 * exact.max()
    relative = np.abs(peer - exact)[near] / exact[near]
    return f"{np.median(relative) * 100:.1f} %", f"{np.percentile(relative, 99) * 100:.0f} %"


def peers_table(count, repeat, folder):
    a, b = sb.segments(count)
    scene = sb.scene_of(a, b, "gauss")
    exact = vw.scene(scene, threads=1)
    rows = []
    for n in CORES:
        on_cores(n)
        rows.append((f"`vormwaas.scene(..., threads={n})`", n, best(repeat, lambda: vw.scene(scene, threads=n)),
                     "0 (exact)", "0"))
    on_cores(ALL)
    splat = sb.splat_and_filter(a, b)
    rows.append(("NumPy splat (0.25 px) + `scipy.ndimage.gaussian_filter`", 1,
                 best(repeat, lambda: sb.splat_and_filter(a, b)), *errors(splat, exact)))
    lines = opencv_lines(a, b, 1)
    for n in CORES:
        on_cores(n)
        rows.append((f"OpenCV `line(LINE_AA)` + `GaussianBlur`, {n} threads", n,
                     best(repeat, lambda: opencv_lines(a, b, n)), *errors(lines, exact)))
    on_cores(ALL)
    svg, png = str(Path(folder) / "scene.svg"), str(Path(folder) / "scene.png")
    Path(svg).write_text(svg_of(a, b))
    librsvg(svg, png, ALL)
    rsvg_errors = errors(alpha_of(png), exact)
    for n in (1, ALL):
        rows.append((f"`rsvg-convert` feGaussianBlur (whole process, 8-bit alpha), {n} cores", n,
                     best(1 if count > 10_000 else repeat, lambda: librsvg(svg, png, n)), *rsvg_errors))
    one = rows[0][2]
    print(f"| {count:,} Gauss segments, sigma {sb.SIGMA:g}, {sb.SIZE}^2 | cores | seconds | vs splat + SciPy "
          f"| median error | 99th percentile |")
    print("|---|---|---|---|---|---|")
    splat_seconds = rows[len(CORES)][2]
    for name, n, seconds, median, p99 in rows:
        print(f"| {name} | {n} | {seconds:.3f} | {splat_seconds / seconds:.1f}x | {median} | {p99} |")
    print()
    return one, splat_seconds


def cauchy_scene(count, size, seed=2):
    """`count` Cauchy segments of length 10 to 100 on a size x size picture."""
    a, b = sb.segments(count, seed=seed)
    scene = sb.scene_of(a * (size / sb.SIZE), b * (size / sb.SIZE), "cauchy")
    scene["size"] = [size, size]
    return scene


def pool_table(repeat):
    print("| thread pool | 1 core | 2 | 4 | all | default threads / 1 thread |")
    print("|---|---|---|---|---|---|")
    small = lambda threads: vw.segment((40, 50), (280, 200), sigma=10, kernel="gauss", size=(322, 248),
                                      threads=threads)
    def many(threads):
        for _ in range(200):
            small(threads)

    times = [best(repeat * 3, lambda: many(1)) / 200]
    for n in CORES[1:]:
        on_cores(n)
        times.append(best(repeat * 3, lambda: many(n)) / 200)
    on_cores(ALL)
    default = best(repeat * 3, lambda: many(0)) / 200
    print("| Gauss segment 322 x 248, ms a picture | " + " | ".join(f"{t * 1e3:.3f}" for t in times) +
          f" | {default / times[0]:.2f} ({default * 1e3:.3f} ms) |")
    scene = cauchy_scene(20, 2048)
    times = []
    for n in CORES:
        on_cores(n)
        times.append(best(repeat, lambda: vw.scene(scene, threads=n)))
    on_cores(ALL)
    print("| 20 Cauchy segments 2048^2, seconds | " + " | ".join(f"{t:.3f}" for t in times) +
          f" | {CORES[-2 if len(CORES) > 2 else -1]} cores {times[0] / times[-2 if len(CORES) > 2 else -1]:.2f}x "
          "faster than 1 |")
    print()
    # The divider's floor, as near as a picture comes to it: one Cauchy
    # segment's picture, whose row is the divisions and roots alone.
    on_cores(1)
    single = best(repeat, lambda: vw.segment((500, 600), (560, 650), sigma=2, kernel="cauchy", size=(2048, 2048),
                                             threads=1)) / 2048**2
    heavy = cauchy_scene(100, 2048)
    per_object = best(repeat, lambda: vw.scene(heavy, threads=1)) / (2048**2 * 100)
    on_cores(ALL)
    print(f"Cauchy on one thread, ns a pixel and object: one segment's picture {single * 1e9:.3f}, "
          f"a scene of 100 segments {per_object * 1e9:.3f} ({per_object / single:.2f} times the single shape's).")
    print()


def processes(render, repeat, folder):
    print("| whole processes as a user starts them | threads | seconds | peak memory |")
    print("|---|---|---|---|")
    for label, scene in [("10,000 Gauss segments, 4096^2", sb.scene_of(*sb.segments(10_000), "gauss")),
                         ("100 Cauchy segments, 2048^2", cauchy_scene(100, 2048))]:
        path = Path(folder) / "scene.json"
        path.write_text(json.dumps(scene))
        for threads in ("1", "0"):
            timed = []
            for _ in range(repeat):
                done = subprocess.run(["/usr/bin/time", "-f", "%e %M", render, "--scene", str(path), "--threads",
                                       threads, "-o", str(Path(folder) / "d.npy")],
                                      check=True, capture_output=True, text=True)
                timed.append(tuple(done.stderr.split()[-2:]))
            seconds, peak = min(timed, key=lambda t: float(t[0]))
            print(f"| `vormwaas-render --scene` {label} to .npy | {threads if threads != '0' else 'default'} "
                  f"| {float(seconds):.2f} | {int(peak) / 1024:.0f} MB |")
        for threads in ("1", "0"):
            code = f"import json, sys, vormwaas; vormwaas.scene(json.load(open(sys.argv[1])), threads={threads})"
            timed = []
            for _ in range(repeat):
                done = subprocess.run(["/usr/bin/time", "-f", "%e %M", sys.executable, "-c", code, str(path)],
                                      check=True, capture_output=True, text=True, env=os.environ)
                timed.append(tuple(done.stderr.split()[-2:]))
            seconds, peak = min(timed, key=lambda t: float(t[0]))
            print(f"| `python3 -c 'vormwaas.scene(...)'` {label} | {threads if threads != '0' else 'default'} "
                  f"| {float(seconds):.2f} | {int(peak) / 1024:.0f} MB |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--render", default="build/vormwaas-render")
    parser.add_argument("--counts", default="10000,100000")
    args = parser.parse_args()
    print(f"{ALL} cores; best of {args.repeat}.")
    print()
    with tempfile.TemporaryDirectory() as folder:
        for count in map(int, args.counts.split(",")):
            peers_table(count, args.repeat, folder)
        pool_table(args.repeat)
        processes(args.render, args.repeat, folder)


if __name__ == "__main__":
    main()
