"""The module's Gauss segment picture against the same formula vectorised in
NumPy, both measured in one run.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--repeat N]

Prints a Markdown table for docs/BENCHMARKS.md: the median time of each and
how many times faster the module is, once as processor time on one thread
and once as wall-clock time with the module on every core. NumPy's version
runs on one core either way: its element-wise operations have no threads.
"""

import argparse
import math
import os
import statistics
import time

import numpy as np

import vormwaas as vw

# The first random segment of a run, at the panel's default width.
A = (7.497146725654602e-08, 7.782225001603365)
B = (277.25760644627735, 50.24007935076952)
SIGMA = 1.0
SIZES = [(322, 248), (2048, 2048)]


def normal_cdf(x):
    """Abramowitz and Stegun 26.2.17 with the constants of NormalDist."""
    t = 1.0 / (1.0 + 0.2316419 * np.abs(x))
    density = 0.3989423 * np.exp(-x * x / 2)
    poly = (((1.330274 * t - 1.821256) * t + 1.781478) * t - 0.3565638) * t + 0.3193815
    c = 1.0 - (density * t) * poly
    return np.where(x < 0, 1.0 - c, c)


def numpy_gauss_segment(a, b, sigma, width, height):
    """GaussSegment at every pixel (x, y), vectorised; shape (height, width)."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.sqrt(dx * dx + dy * dy)
    ex, ey = dx / length, dy / length
    vx = np.arange(width, dtype=np.float64)[np.newaxis, :] - a[0]
    vy = np.arange(height, dtype=np.float64)[:, np.newaxis] - a[1]
    along = (ex * vx + ey * vy) / sigma
    across = (-ey * vx + ex * vy) / sigma
    result = (normal_cdf(length / sigma - along) - normal_cdf(-along)) * np.exp(-across * across / 2)
    result *= 1.0 / (math.sqrt(2 * math.pi) * sigma)
    result[np.abs(across) >= 2 * math.pi] = 0.0
    return result


def median_seconds(function, repeat, clock):
    function()  # warm the caches and the thread start-up once
    times = []
    for _ in range(repeat):
        start = clock()
        function()
        times.append(clock() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=15)
    repeat = parser.parse_args().repeat
    print(f"vormwaas {vw.__version__}, NumPy {np.__version__}, {os.cpu_count()} cores, "
          f"load average {os.getloadavg()[0]:.1f}, median of {repeat} runs\n")
    print("| size | NumPy, ms | module, 1 thread, ms | faster | NumPy, wall ms | module, every core, wall ms | faster |")
    print("|---|---|---|---|---|---|---|")
    for width, height in SIZES:
        size = (width, height)
        reference = numpy_gauss_segment(A, B, SIGMA, width, height)
        picture = vw.segment(A, B, sigma=SIGMA, kernel="gauss", size=size)
        worst = np.max(np.abs(reference - picture))
        assert worst < 1e-12, f"NumPy's version is off by {worst}"

        def numpy_version():
            return numpy_gauss_segment(A, B, SIGMA, width, height)

        def module(threads):
            return lambda: vw.segment(A, B, sigma=SIGMA, kernel="gauss", size=size, threads=threads)

        # One thread on either side: the time this thread spent on a core,
        # so other programs on a shared machine do not count.
        numpy_cpu = median_seconds(numpy_version, repeat, time.thread_time)
        module_cpu = median_seconds(module(1), repeat, time.thread_time)
        numpy_wall = median_seconds(numpy_version, repeat, time.perf_counter)
        module_wall = median_seconds(module(0), repeat, time.perf_counter)
        print(f"| {width} × {height} | {numpy_cpu * 1e3:.2f} | {module_cpu * 1e3:.2f} | {numpy_cpu / module_cpu:.1f} "
              f"| {numpy_wall * 1e3:.2f} | {module_wall * 1e3:.2f} | {numpy_wall / module_wall:.1f} |")


if __name__ == "__main__":
    main()
