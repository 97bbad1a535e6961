"""The module's numbers against the headless renderer's files and the windows'
replayed pictures, to the bit."""

import subprocess

import numpy as np
import pytest

import vormwaas as vw

# The first random segment of a run, as the windows draw it.
FIRST_A = (7.497146725654602e-08, 7.782225001603365)
FIRST_B = (277.25760644627735, 50.24007935076952)

SCENES = [
    # (id, the renderer's flags, the module's call)
    ("gauss segment", ["--segment", "20,30,300,200", "--kernel", "gauss", "--sigma", "2.5"],
     lambda size: vw.segment((20, 30), (300, 200), sigma=2.5, kernel="gauss", size=size)),
    ("cauchy triangle", ["--triangle", "10,10,300,40,150,230", "--sigma", "0.7"],
     lambda size: vw.triangle((10, 10), (300, 40), (150, 230), sigma=0.7, size=size)),
    ("gauss triangle", ["--triangle", "10.5,10,90,40,50,70", "--kernel", "gauss", "--sigma", "3"],
     lambda size: vw.triangle((10.5, 10), (90, 40), (50, 70), sigma=3, kernel="gauss", size=size)),
    ("three-quarter arc", ["--arc", "61,124,261,124,270", "--sigma", "1"],
     lambda size: vw.arc((61, 124), (261, 124), degrees=270, sigma=1, size=size)),
    ("arc of 33.3 degrees", ["--arc", "30,20,100,90,33.3", "--sigma", "4.25"],
     lambda size: vw.arc((30, 20), (100, 90), degrees=33.3, sigma=4.25, size=size)),
    ("skewed", ["--skewed", "40,200,280,60", "--sigma", "10"],
     lambda size: vw.skewed((40, 200), (280, 60), sigma=10, size=size)),
    ("gauss point", ["--point", "120.5,80.25", "--kernel", "gauss", "--sigma", "6"],
     lambda size: vw.picture("point", points=[(120.5, 80.25)], kernel="gauss", sigma=6, size=size)),
    ("cauchy point", ["--point", "120,80", "--sigma", "0.3"],
     lambda size: vw.picture("point", points=[(120, 80)], sigma=0.3, size=size)),
]


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float64).view(np.uint64)


@pytest.mark.parametrize("flags, render", [s[1:] for s in SCENES], ids=[s[0] for s in SCENES])
def test_pictures_equal_the_headless_renderers_files(flags, render, render_program, tmp_path):
    out = tmp_path / "picture.npy"
    subprocess.run([render_program, *flags, "--size", "331x207", "-o", out], check=True)
    expected = np.load(out)
    picture = render((331, 207))
    assert picture.shape == expected.shape == (207, 331)
    assert np.array_equal(bits(picture), bits(expected))


@pytest.mark.parametrize("shape, points, options", [
    ("segment", [(20, 30), (300, 200)], {"kernel": "gauss"}),
    ("triangle", [(10, 10), (300, 40), (150, 230)], {}),
    ("arc", [(61, 124), (261, 124)], {"degrees": 270}),
    ("skewed", [(40, 200), (280, 60)], {}),
    ("point", [(41, 30.5)], {"kernel": "gauss"}),
])
def test_density_on_the_pixel_grid_is_the_picture(shape, points, options):
    picture = vw.picture(shape, points=points, sigma=2, size=(100, 80), **options)
    y, x = np.mgrid[0:80, 0:100]
    assert np.array_equal(bits(vw.density(shape, x, y, points=points, sigma=2, **options)), bits(picture))


def test_every_thread_count_gives_the_same_bits():
    one = vw.triangle((10, 10), (300, 40), (150, 230), sigma=1, threads=1, size=(500, 300))
    for threads in (0, 2, 7):
        again = vw.triangle((10, 10), (300, 40), (150, 230), sigma=1, threads=threads, size=(500, 300))
        assert np.array_equal(bits(again), bits(one))


REPLAYS = [
    # (id, script, the module's densities at the panel's default widths)
    ("first random segment, gauss", "new-segment\nkind gauss\noptics",
     lambda: vw.segment(FIRST_A, FIRST_B, sigma=1.0, kernel="gauss")),
    ("first random segment, cauchy, fuzziness 23", "new-segment\nfuzziness 23\noptics",
     lambda: vw.segment(FIRST_A, FIRST_B, sigma=23 * 0.1)),
    ("arc by two clicks", "define-circle 61 124 261 124\nangle 270\ncircle",
     lambda: vw.arc((61, 124), (261, 124), degrees=270, sigma=1.0)),
    ("skewed axis", "define-skewed 40 200 280 60\nskewed",
     lambda: vw.skewed((40, 200), (280, 60), sigma=10.0)),
]


@pytest.mark.parametrize("script, render", [r[1:] for r in REPLAYS], ids=[r[0] for r in REPLAYS])
def test_replayed_pictures_equal_the_modules(script, render):
    saved = vw.run_script(script + "\nsave shown.bmp\nsave shown.npy")
    [(gray_name, levels), (density_name, densities)] = saved
    assert (gray_name, density_name) == ("shown.bmp", "shown.npy")
    assert levels.dtype == np.uint8 and densities.dtype == np.float64
    picture = render()
    assert np.array_equal(bits(densities), bits(picture))
    assert np.array_equal(levels, vw.gray(picture))


def test_first_throw_and_its_fuzz_equal_the_windows():
    [(_, thrown), (_, fuzzed)] = vw.run_script("throw\nsave thrown.png\nfuzz\nsave fuzzed.tif")
    picture, _ = vw.throw_pixels()
    assert np.array_equal(thrown == 0, picture)
    assert set(np.unique(thrown)) == {0, 255}
    assert np.array_equal(bits(fuzzed), bits(vw.pixel_fuzz(picture, sigma=1.0)))


def test_fuzz_equals_the_headless_renderers_file(render_program, tmp_path):
    picture, _ = vw.throw_pixels(count=40, pixel_size=3, size=(120, 90))
    source = tmp_path / "squares.pgm"
    height, width = picture.shape
    source.write_bytes(b"P5\n%d %d\n255\n" % (width, height) + np.where(picture, 0, 255).astype(np.uint8).tobytes())
    out = tmp_path / "fuzzed.npy"
    subprocess.run([render_program, "--fuzz", source, "--sigma", "2.2", "-o", out], check=True)
    assert np.array_equal(bits(vw.pixel_fuzz(picture, sigma=2.2)), bits(np.load(out)))
