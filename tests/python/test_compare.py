"""vormwaas.compare against vormwaas-render --compare, to the bit, and the
shapes it refuses."""

import json
import subprocess

import numpy as np
import pytest

import vormwaas as vw


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float64).view(np.uint64)


@pytest.mark.parametrize("flags, shape, points, options", [
    (["--segment", "60,200,233.2,100"], "segment", [(60, 200), (233.2, 100)], {}),
    (["--triangle", "40,30,290,60,120,220"], "triangle", [(40, 30), (290, 60), (120, 220)], {}),
    (["--arc", "61,124,261,124,270"], "arc", [(61, 124), (261, 124)], {"degrees": 270}),
], ids=["segment", "triangle", "arc"])
def test_compare_equals_the_headless_renderers_files(flags, shape, points, options, render_program, tmp_path):
    difference, report = tmp_path / "d.npy", tmp_path / "r.json"
    subprocess.run([render_program, "--compare", *flags, "--sigma", "1.5", "--size", "300x240", "-o", difference,
                    "--report", report], check=True, stdout=subprocess.DEVNULL)
    result = vw.compare(shape, points=points, sigma=1.5, size=(300, 240), **options)
    assert result["difference"].shape == (240, 300)
    assert np.array_equal(bits(result["difference"]), bits(np.load(difference)))
    assert np.array_equal(result["difference"], result["brute_force"] - result["closed_form"])
    assert result["report"] == json.loads(report.read_text())


def test_the_closed_form_is_the_gauss_picture():
    result = vw.compare("segment", points=[(10, 20), (200, 90)], sigma=2)
    picture = vw.segment((10, 20), (200, 90), sigma=2, kernel="gauss")
    assert np.array_equal(bits(result["closed_form"]), bits(picture))


@pytest.mark.parametrize("shape, points, kernel, message", [
    ("segment", [(1, 2), (30, 40)], "cauchy", "kernel: a Cauchy kernel has no brute-force counterpart"),
    ("triangle", [(1, 2), (30, 40), (5, 60)], "cauchy", "kernel: a Cauchy kernel has no brute-force counterpart"),
    ("skewed", [(1, 2), (30, 40)], "gauss", "shape: the skewed Gaussian has no brute-force counterpart"),
])
def test_shapes_without_a_counterpart_are_refused(shape, points, kernel, message):
    with pytest.raises(ValueError, match=message):
        vw.compare(shape, points=points, sigma=1, kernel=kernel)
