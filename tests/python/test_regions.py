"""Regions through the module: the scene, picture() and density() give the
same bits at pixel centres, the command line's files hold the same values,
and a rectangle is its closed form (SciPy's ndtr for Gauss, the solid angle
for Cauchy) to 1e-14; a Monte Carlo throw agrees with the probability."""

import json
import math
import subprocess

import numpy as np
import pytest
from scipy.special import ndtr

import vormwaas as vw

L_RING = [(4.5, 6), (50, 4), (52, 20), (22, 21.5), (20, 40), (6, 41)]
HOLE = [(9, 10), (16, 10), (16, 30), (9, 30)]
SIZE = (60, 48)


@pytest.mark.parametrize("kernel, sigma", [("gauss", 1.5), ("cauchy", 0.8)])
def test_scene_picture_and_density_agree_bit_for_bit(kernel, sigma):
    rings = [L_RING, HOLE]
    scene = {"size": list(SIZE), "objects": [
        {"shape": "region", "rings": [[list(p) for p in r] for r in rings], "kernel": kernel, "sigma": sigma}]}
    from_scene = vw.scene(scene, threads=3)
    from_picture = vw.picture("region", rings=rings, sigma=sigma, kernel=kernel, size=SIZE, threads=1)
    y, x = np.mgrid[0:SIZE[1], 0:SIZE[0]]
    from_density = vw.density("region", x, y, rings=[list(reversed(L_RING)), HOLE[2:] + HOLE[:2]],
                              sigma=sigma, kernel=kernel)
    assert from_scene.tobytes() == from_picture.tobytes() == from_density.tobytes()
    assert from_scene.max() <= 1 + 1e-15 and from_scene[8, 40] > 0.5


@pytest.mark.parametrize("suffix", [".npy", ".tif"])
def test_the_command_lines_files_hold_the_scenes_values(render_program, tmp_path, suffix):
    scene = {"size": list(SIZE), "objects": [
        {"shape": "region", "rings": [[list(p) for p in L_RING], [list(p) for p in HOLE]], "kernel": "gauss",
         "sigma": 2, "weight": 0.5},
        {"shape": "region", "rings": [[[30, 30], [58, 30], [44, 46]]], "kernel": "cauchy", "sigma": 1}]}
    path = tmp_path / "regions.json"
    path.write_text(json.dumps(scene))
    out = tmp_path / ("picture" + suffix)
    subprocess.run([str(render_program), "--scene", str(path), "-o", str(out), "--threads", "4"], check=True)
    want = vw.scene(scene, threads=1)
    if suffix == ".npy":
        assert np.load(out).tobytes() == want.tobytes()
    else:
        from PIL import Image
        assert np.array_equal(np.asarray(Image.open(out), dtype=np.float32), want.astype(np.float32))


def rect_cauchy(x1, y1, x2, y2, s, px, py):
    def corner(x, y):
        x, y = x - px, y - py
        return math.atan(x * y / (s * math.sqrt(x * x + y * y + s * s))) / (2 * math.pi)
    return corner(x2, y2) - corner(x1, y2) - corner(x2, y1) + corner(x1, y1)


def test_rings_as_numpy_arrays_are_their_lists():
    # Each ring of an array is a new view: read through a borrowed handle it
    # was freed before its points were (a crash, or a nonsense message).
    rings = np.array([[(4.5, 6), (50, 4), (52, 20), (6, 41)]])
    as_lists = vw.picture("region", rings=rings.tolist(), sigma=1.5, size=SIZE)
    for density in (vw.picture("region", rings=rings, sigma=1.5, size=SIZE),
                    vw.picture("region", rings=list(rings.astype(np.float32)), sigma=1.5, size=SIZE)):
        assert density.tobytes() == as_lists.tobytes()


@pytest.mark.parametrize("rings, says", [
    (np.zeros((1, 4, 3)), "rings[0][0]: expected a point (x, y) of two numbers, got array([0., 0., 0.])"),
    (np.zeros((4, 2)), "rings[0]: expected a ring of 3 or more points (x, y), got array([0., 0.])"),
    ([np.array([["a", "b"], ["c", "d"], ["e", "f"]])], "rings[0][0] x: expected a real number, got str_"),
    ((ring for ring in [HOLE]), "rings: expected a sequence of one or more rings"),
])
def test_rings_of_the_wrong_shape_name_their_place(rings, says):
    for call in (lambda: vw.picture("region", rings=rings, sigma=1, size=SIZE),
                 lambda: vw.density("region", [1.0], [2.0], rings=rings, sigma=1)):
        with pytest.raises(TypeError) as refused:
            call()
        assert str(refused.value).startswith(says)


@pytest.mark.parametrize("rings, kernel, error, says", [
    # Far out, a Gauss fill came out 0 inside with no fault: refused.
    ([[[1e308, 0], [-1e308, 0], [0, 1e308]]], "gauss", ValueError,
     "rings[0]: point 0 lies beyond 1e150 on an axis, farther out than a region's sums hold"),
    ([[[0, 0], [10, 0], [0, -2e150]]], "cauchy", ValueError,
     "rings[0]: point 2 lies beyond 1e150 on an axis, farther out than a region's sums hold"),
    # Edges of subnormal length: a NaN density, never handed back as a number.
    ([[[5e-324, 0], [0, 5e-324], [-5e-324, 0]]], "gauss", vw.KernelFault,
     "rings: the region's density is not a finite number: its coordinates are too large, or its edges too short, "
     "for doubles (Invalid floating point operation)"),
])
def test_rings_too_extreme_for_doubles_are_refused_or_a_fault(rings, kernel, error, says):
    for call in (lambda: vw.picture("region", rings=rings, sigma=2, kernel=kernel, size=SIZE),
                 lambda: vw.density("region", [0.0, 1.0], [0.0, 1.0], rings=rings, sigma=2, kernel=kernel)):
        with pytest.raises(error) as raised:
            call()
        assert str(raised.value) == says


def test_a_rectangle_is_its_closed_form():
    x1, y1, x2, y2, s = 3.0, 5.0, 40.0, 17.0, 1.7
    rings = [[(x1, y1), (x2, y1), (x2, y2), (x1, y2)]]
    x = np.array([3.0, 10, 21.5, 40, 45, 0, 3.0000001])
    y = np.array([5.0, 5, 11, 17, 11, 0, 9])
    gauss = vw.density("region", x, y, rings=rings, sigma=s, kernel="gauss")
    want = (ndtr((x2 - x) / s) - ndtr((x1 - x) / s)) * (ndtr((y2 - y) / s) - ndtr((y1 - y) / s))
    np.testing.assert_allclose(gauss, want, rtol=0, atol=1e-14)
    cauchy = vw.density("region", x, y, rings=rings, sigma=s, kernel="cauchy")
    np.testing.assert_allclose(cauchy, [rect_cauchy(x1, y1, x2, y2, s, a, b) for a, b in zip(x, y)],
                               rtol=0, atol=1e-14)


def test_the_gauss_density_is_the_probability_of_lying_inside():
    # A point blurred by a normal error of sigma lies in the L with holes:
    # 400,000 throws, the binomial's 5-sigma band.
    rng = np.random.default_rng(3)
    sigma, n = 4.0, 400_000
    for x, y in [(12, 20), (20, 21.5), (35, 12), (2, 2)]:
        p = float(vw.density("region", x, y, rings=[L_RING, HOLE], sigma=sigma, kernel="gauss"))
        throws = rng.normal((x, y), sigma, (n, 2))
        inside = vw.density("region", throws[:, 0], throws[:, 1], rings=[L_RING, HOLE], sigma=1e-9,
                            kernel="gauss") > 0.5
        assert abs(inside.mean() - p) <= 5 * math.sqrt(p * (1 - p) / n) + 1e-9, (x, y)
