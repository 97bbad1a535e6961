"""Region densities and their functions against mpmath.

The oracle of a region is independent of Owen's T: along each edge, the
kernel's radial mass inside the distance rho (Gauss 1 - exp(-rho^2/2 s^2),
Cauchy 1 - s/sqrt(rho^2 + s^2)) times the angle element the edge subtends,
integrated by mpmath's quadrature and summed with each ring's sign (the
first ring's interior +1, the holes' -1). Rectangles have closed forms too:
a product of two normal differences (Gauss) and the solid angle by its
corners (Cauchy). Every density must be within 1e-14 of the oracle.
"""

import os
import pathlib
import shlex
import subprocess

import mpmath
import pytest

mpmath.mp.dps = 40
VALUES = os.environ.get("VORMWAAS_REGION_VALUES",
                        str(pathlib.Path(__file__).resolve().parents[2] / "build" / "tests" / "region_values"))
TOLERANCE = 1e-14


def run(lines):
    command = shlex.split(os.environ.get("VORMWAAS_EMULATOR", "")) + [VALUES]
    out = subprocess.run(command, input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True, timeout=300).stdout
    return [[float.fromhex(v) for v in row.split()] for row in out.splitlines()]


def area(ring):
    return sum(mpmath.mpf(a[0]) * b[1] - mpmath.mpf(b[0]) * a[1] for a, b in zip(ring, ring[1:] + ring[:1]))


def radial_mass(kernel, rho2, s):
    if kernel == "gauss":
        return -mpmath.expm1(-rho2 / (2 * s * s))
    return 1 - s / mpmath.sqrt(rho2 + s * s)


def edge_integral(kernel, s, A, B, P):
    ax, ay = mpmath.mpf(A[0]) - P[0], mpmath.mpf(A[1]) - P[1]
    dx, dy = mpmath.mpf(B[0]) - A[0], mpmath.mpf(B[1]) - A[1]
    cross = ax * dy - ay * dx
    if cross == 0:
        return mpmath.mpf(0)

    def f(t):
        qx, qy = ax + t * dx, ay + t * dy
        rho2 = qx * qx + qy * qy
        return radial_mass(kernel, rho2, s) * cross / rho2

    foot = -(ax * dx + ay * dy) / (dx * dx + dy * dy)
    cuts = [0] + [c for c in (foot - 1e-3, foot, foot + 1e-3) if 0 < c < 1] + [1]
    return mpmath.quad(f, cuts) / (2 * mpmath.pi)


def oracle(kernel, s, rings, P):
    s = mpmath.mpf(s)
    P = (mpmath.mpf(P[0]), mpmath.mpf(P[1]))
    total = mpmath.mpf(0)
    for i, ring in enumerate(rings):
        sign = 1 if area(ring) >= 0 else -1
        if i:
            sign = -sign
        total += sign * sum(edge_integral(kernel, s, a, b, P) for a, b in zip(ring, ring[1:] + ring[:1]))
    return total


def line(kernel, s, rings, points):
    parts = [kernel, repr(float(s)), str(len(rings))]
    for ring in rings:
        parts.append(str(len(ring)))
        parts += [f"{x!r} {y!r}" for x, y in ring]
    parts.append(str(len(points)))
    parts += [f"{x!r} {y!r}" for x, y in points]
    return " ".join(parts)


SQUARE = [(0, 0), (20, 0), (20, 20), (0, 20)]
L_SHAPE = [(0, 0), (30, 0), (30, 10), (10, 10), (10, 40), (0, 40)]
TRIANGLE = [(0.5, 0.25), (13.75, 3.5), (4.125, 11.0)]
FRAME = [[(0, 0), (40, 0), (40, 40), (0, 40)], [(10, 10), (10, 30), (30, 30), (30, 10)]]
NEAR_CORNER = [(1e-9, 1e-9), (1e-6, -1e-6), (-1e-9, 0), (0.1, 0.1), (0, 0)]

# (name, rings, sigma, points): on edges, at vertices, on edges' lines,
# near vertices, inside and outside, in holes, tiny and huge against sigma.
CASES = [
    ("square", [SQUARE], 2, [(10, 10), (10, 0), (0, 0), (20, 20), (0, 10), (-3, 0), (30, 0), (25, 25),
                            (10, 2.5), (10, -2.5), (0, 40), (2, 30)] + NEAR_CORNER),
    ("L shape", [L_SHAPE], 2, [(10, 10), (12, 12), (9.5, 10.5), (5, 20), (30, 10), (10, 40), (20, 20), (35, 5)]),
    ("triangle", [TRIANGLE], 1.5, [(0.5, 0.25), (13.75, 3.5), (4.125, 11), (6, 5), (7.125, 1.875), (20, 20)]),
    ("hole", FRAME, 3, [(20, 20), (10, 10), (10, 20), (5, 5), (0, 0), (35, 20), (12, 12), (-5, 20)]),
    ("tiny square", [[(0, 0), (0.01, 0), (0.01, 0.01), (0, 0.01)]], 2, [(0, 0), (0.005, 0.005), (3, 1)]),
    ("wide sigma", [SQUARE], 500, [(10, 10), (0, 0), (-1000, 40)]),
    ("narrow sigma", [[(0, 0), (4000, 0), (4000, 3000), (0, 3000)]], 0.5,
     [(2000, 0), (0, 0), (2000, 0.25), (4000, 3000), (4000.5, 1500), (1.5, 1.5), (1234.5678, 0.3), (3999.1, 2999.3)]),
    ("long sliver", [[(0.3, 0.7), (2999.9, 401.3), (1500.2, 200.9)]], 0.7, [(1000.1, 134.2), (2000.3, 267.5), (0.3, 0.7)]),
]


def rect_gauss(x1, y1, x2, y2, s, P):
    ncdf = lambda v: mpmath.ncdf(mpmath.mpf(v) / s)
    return (ncdf(x2 - P[0]) - ncdf(x1 - P[0])) * (ncdf(y2 - P[1]) - ncdf(y1 - P[1]))


def rect_cauchy(x1, y1, x2, y2, s, P):
    def corner(x, y):
        x, y = mpmath.mpf(x) - P[0], mpmath.mpf(y) - P[1]
        return mpmath.atan(x * y / (s * mpmath.sqrt(x * x + y * y + s * s))) / (2 * mpmath.pi)
    return corner(x2, y2) - corner(x1, y2) - corner(x2, y1) + corner(x1, y1)


@pytest.mark.parametrize("kernel", ["gauss", "cauchy"])
@pytest.mark.parametrize("name, rings, sigma, points", CASES, ids=[c[0] for c in CASES])
def test_density_is_within_1e_14_of_edge_quadrature(kernel, name, rings, sigma, points):
    (got,) = run([line(kernel, sigma, rings, points)])
    for P, value in zip(points, got):
        want = oracle(kernel, sigma, rings, P)
        assert abs(value - want) <= TOLERANCE, (P, value, mpmath.nstr(want, 20))


RECTANGLES = [((0, 0, 20, 10), 2), ((-3.5, 1.25, 7, 2), 0.75), ((0, 0, 1, 1), 10), ((0, 0, 600, 400), 1)]
RECT_POINTS = [(0, 0), (5, 5), (20, 10), (10, -1), (-4, 12), (0.5, 0.5), (600, 200), (1e-7, 3)]


@pytest.mark.parametrize("kernel, closed", [("gauss", rect_gauss), ("cauchy", rect_cauchy)])
@pytest.mark.parametrize("rect, sigma", RECTANGLES)
def test_rectangle_matches_its_closed_form(kernel, closed, rect, sigma):
    x1, y1, x2, y2 = rect
    rings = [[(x1, y1), (x2, y1), (x2, y2), (x1, y2)]]
    (got,) = run([line(kernel, sigma, rings, RECT_POINTS)])
    for P, value in zip(RECT_POINTS, got):
        want = closed(x1, y1, x2, y2, mpmath.mpf(sigma), (mpmath.mpf(P[0]), mpmath.mpf(P[1])))
        assert abs(value - want) <= TOLERANCE, (P, value, mpmath.nstr(want, 20))


def test_normal_probability_erfc_owen_t_and_atan2():
    xs = [0, 1e-300, 1e-12, 0.3, 0.5, 0.75, 1.5, 2.2, 2.5, 4.4, 4.5, 6, 9, 20, 27.9, 28, 40]
    xs += [-x for x in xs]
    owen = [(h, a) for h in (0, 1e-9, 0.1, 0.9, 2.5, 5, 9) for a in (0, 1e-6, 0.3, 1, 4, 1e6)]
    atan2 = [(0, 0), (1, 0), (0, -1), (-2, -3), (3, -1e-20), (1e-300, 1), (-5, 2)]
    lines = [f"phi {x!r}" for x in xs] + [f"erfc {x!r}" for x in xs]
    lines += [f"owen {h!r} {a!r}" for h, a in owen] + [f"atan2 {y!r} {x!r}" for y, x in atan2]
    got = [row[0] for row in run(lines)]
    n = len(xs)
    for x, v in zip(xs, got[:n]):
        want = mpmath.ncdf(x)
        assert abs(v - want) <= 1e-16 + 4e-16 * want, (x, v)
    for x, v in zip(xs, got[n:2 * n]):
        want = mpmath.erfc(x)
        assert abs(v - want) <= 4e-16 * want or (want < 1e-300 and v == 0), (x, v)
    for (h, a), v in zip(owen, got[2 * n:2 * n + len(owen)]):
        want = mpmath.quad(lambda t: mpmath.exp(-mpmath.mpf(h) ** 2 * (1 + t * t) / 2) / (1 + t * t),
                           [0, min(a, 1), a]) / (2 * mpmath.pi)
        assert abs(v - want) <= 1e-16, (h, a, v)
    for (y, x), v in zip(atan2, got[2 * n + len(owen):]):
        want = 0 if x == 0 and y == 0 else mpmath.atan2(y, x)
        assert abs(v - want) <= 2.3e-16 * max(1, abs(want)), (y, x, v)
