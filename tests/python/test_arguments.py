"""What the module accepts, what it refuses, and the messages it refuses with."""

import math

import numpy as np
import pytest

import vormwaas as vw

A, B = (20.0, 30.0), (300.0, 200.0)
NAN, INF = math.nan, math.inf

REFUSED = [
    # (id, call, exception, words the message must hold)
    ("sigma 0", lambda: vw.segment(A, B, sigma=0), ValueError, "sigma: 0.0 is not above 0"),
    ("sigma negative", lambda: vw.triangle(A, B, (5, 5), sigma=-1), ValueError, "sigma"),
    ("sigma NaN", lambda: vw.arc(A, B, sigma=NAN), ValueError, "sigma: nan is not a finite number"),
    ("sigma inf", lambda: vw.skewed(A, B, sigma=INF), ValueError, "sigma: inf"),
    ("sigma text", lambda: vw.segment(A, B, sigma="1"), TypeError, "sigma: expected a real number, got str"),
    ("point NaN", lambda: vw.segment((NAN, 0), B, sigma=1), ValueError, "a x: nan"),
    ("point inf", lambda: vw.triangle(A, B, (1, -INF), sigma=1), ValueError, "p3 y: -inf"),
    ("point of three", lambda: vw.segment(A, (1, 2, 3), sigma=1), TypeError, "b: expected a point (x, y)"),
    ("point of text", lambda: vw.segment("ab", B, sigma=1), TypeError, "a: expected a point"),
    ("point None", lambda: vw.skewed(A, None, sigma=1), TypeError, "b: expected a point"),
    ("size 0 wide", lambda: vw.segment(A, B, sigma=1, size=(0, 10)), ValueError, "size width: 0 is out of range"),
    ("size over 2^28", lambda: vw.segment(A, B, sigma=1, size=(2**15, 2**13 + 1)), ValueError,
     "size: 32768x8193 is more than 2^28 pixels"),
    ("size fractional", lambda: vw.segment(A, B, sigma=1, size=(10.5, 10)), TypeError, "size width"),
    ("size of one", lambda: vw.segment(A, B, sigma=1, size=(10,)), TypeError, "size: expected (width, height)"),
    ("kernel unknown", lambda: vw.segment(A, B, sigma=1, kernel="box"), ValueError,
     "kernel: 'box' is not cauchy or gauss"),
    ("kernel not text", lambda: vw.triangle(A, B, (5, 5), sigma=1, kernel=1), TypeError, "kernel"),
    ("threads negative", lambda: vw.segment(A, B, sigma=1, threads=-1), ValueError, "threads: -1 is out of range"),
    ("degrees over 360", lambda: vw.arc(A, B, degrees=361, sigma=1), ValueError, "degrees: 361.0 is out of range"),
    ("shape unknown", lambda: vw.density("circle", 0, 0, points=[A, B], sigma=1), ValueError, "shape: 'circle'"),
    ("picture of an unknown shape", lambda: vw.picture("circle", points=[A, B], sigma=1), ValueError,
     "shape: 'circle' is not segment, triangle, arc, skewed or point"),
    ("gauss arc", lambda: vw.density("arc", 0, 0, points=[A, B], sigma=1, kernel="gauss"), ValueError,
     "kernel: 'gauss' goes with segment, triangle and point"),
    ("triangle of two points", lambda: vw.density("triangle", 0, 0, points=[A, B], sigma=1), TypeError,
     "points: expected three points"),
    ("complex x", lambda: vw.density("segment", np.ones(3, complex), 0, points=[A, B], sigma=1), TypeError,
     "x: expected real numbers, got an array of complex128"),
    ("long double y", lambda: vw.density("segment", 0, np.ones(3, np.longdouble), points=[A, B], sigma=1),
     TypeError, "y: expected real numbers"),
    ("NaN x", lambda: vw.density("segment", [1.0, NAN], 0, points=[A, B], sigma=1), ValueError,
     "x: holds a NaN or infinite coordinate"),
    ("inf y", lambda: vw.density("skewed", 0, [INF], points=[A, B], sigma=1), ValueError, "y: holds a NaN"),
    ("x and y apart", lambda: vw.density("segment", np.zeros(3), np.zeros(4), points=[A, B], sigma=1), ValueError,
     "x and y: shapes (3,) and (4,) do not broadcast together"),
    ("gray of text", lambda: vw.gray(np.array(["a"])), TypeError, "density: expected real numbers"),
    ("sources float64", lambda: vw.pixel_fuzz(np.zeros((4, 4)), sigma=1), TypeError,
     "sources: expected a bool or uint8 picture, got an array of float64"),
    ("sources 3-D", lambda: vw.pixel_fuzz(np.zeros((4, 4, 3), np.uint8), sigma=1), ValueError,
     "sources: expected a 2-D picture (height, width), got 3 dimensions"),
    ("sources empty", lambda: vw.pixel_fuzz(np.zeros((0, 4), bool), sigma=1), ValueError,
     "sources: 4x0 is not 1 to 2^28 pixels"),
    # A width whose NormFactor overflows faulted once; now it is refused.
    ("width that overflows", lambda: vw.segment(A, B, sigma=1e-310), ValueError,
     "sigma: 1e-310 is below 1e-50"),
    # The sides --fuzz takes from a file.
    ("sources too wide", lambda: vw.pixel_fuzz(np.zeros((1, 65537), bool), sigma=1), ValueError,
     "sources: 65537x1 is not 1 to 65536 pixels a side"),
    ("fuzz sigma over 100", lambda: vw.pixel_fuzz(np.zeros((4, 4), bool), sigma=100.5), ValueError,
     "sigma: the brute-force blur takes widths up to 100"),
    ("state negative", lambda: vw.throw_pixels(state=-1), ValueError, "state: -1 is out of range 0-4294967295"),
    ("state over 32 bits", lambda: vw.throw_pixels(state=2**32), ValueError, "state"),
    ("count fractional", lambda: vw.throw_pixels(count=2.0), TypeError, "count: expected a whole number"),
    ("script as bytes", lambda: vw.run_script(b"throw"), TypeError, "text: expected a str, got bytes"),
    ("positional sigma", lambda: vw.segment(A, B, 1.0), TypeError, ""),
    ("out a list", lambda: vw.segment(A, B, sigma=1, size=(4, 3), out=[[0.0] * 4] * 3), TypeError,
     "out: expected a NumPy array, got list"),
    ("out float32", lambda: vw.arc(A, B, sigma=1, size=(4, 3), out=np.empty((3, 4), np.float32)), TypeError,
     "out: expected an array of float64, got float32"),
    ("out width, height", lambda: vw.skewed(A, B, sigma=1, size=(4, 3), out=np.empty((4, 3))), ValueError,
     "out: expected shape (3, 4), got (4, 3)"),
    ("out strided", lambda: vw.triangle(A, B, (5, 5), sigma=1, size=(4, 3), out=np.empty((3, 8))[:, ::2]),
     ValueError, "out: the array is not C-contiguous"),
    ("out read-only", lambda: vw.segment(A, B, sigma=1, size=(4, 3), out=np.broadcast_to(np.empty(4), (3, 4))),
     ValueError, "out: the array is"),
]


@pytest.mark.parametrize("call, exception, words", [case[1:] for case in REFUSED], ids=[c[0] for c in REFUSED])
def test_bad_argument_is_refused_by_name(call, exception, words):
    with pytest.raises(exception) as raised:
        call()
    assert words in str(raised.value)


FAULTS = [
    # (id, call, the program's message)
    ("gauss segment of length 0", lambda: vw.segment((5, 5), (5, 5), sigma=1, kernel="gauss"),
     "the two end points are the same point (Invalid floating point operation)"),
    ("cauchy segment of length 0", lambda: vw.segment((5, 5), (5, 5), sigma=1),
     "the two end points are the same point (Invalid floating point operation)"),
    ("arc of radius 0, away from its centre", lambda: vw.arc((5, 5), (5, 5), sigma=1),
     "the diameter's two end points are the same point (Floating point division by zero)"),
    ("triangle with two equal corners", lambda: vw.picture("triangle", points=[A, B, B], sigma=1, kernel="gauss"),
     "corners 2 and 3 are the same point (Invalid floating point operation)"),
    ("skewed axis of length 0 in a comparison", lambda: vw.density("skewed", 0, 0, points=[A, A], sigma=1),
     "the axis's two end points are the same point (Invalid floating point operation)"),
    # The first fault in order decides: the centre of a circle of radius 0
    # faults as 0/0, any other point as x/0.
    ("centre first", lambda: vw.density("arc", [5, 0], [5, 0], points=[(5, 5), (5, 5)], sigma=1),
     "the diameter's two end points are the same point (Invalid floating point operation)"),
    ("centre second", lambda: vw.density("arc", [0, 5], [0, 5], points=[(5, 5), (5, 5)], sigma=1),
     "the diameter's two end points are the same point (Floating point division by zero)"),
    # Points apart whose distance squares to 0: no same point, still a reason.
    ("segment shorter than its square", lambda: vw.segment((0, 0), (1e-170, 0), sigma=1),
     "the two end points are so close that their distance rounds to 0 (Invalid floating point operation)"),
    ("closed form of a comparison", lambda: vw.compare("segment", points=[A, A], sigma=1, size=(8, 8)),
     "the two end points are the same point (Invalid floating point operation)"),
    # Far out along its line, a Gauss segment's normal distribution squares
    # the distance and overflows; only the last point is that far.
    ("in a later chunk", lambda: vw.density("segment", np.append(np.zeros(9000), 1e200), 0,
                                            points=[(0, 0), (10, 0)], sigma=1, kernel="gauss"),
     "Floating point overflow"),
    ("replayed circle of radius 0", lambda: vw.run_script("define-circle 10 10 10 10\ncircle\nsave a.png"),
     "line 2: circle: Floating point division by zero"),
]


@pytest.mark.parametrize("call, message", [case[1:] for case in FAULTS], ids=[c[0] for c in FAULTS])
def test_fault_raises_kernel_fault_with_the_programs_message(call, message):
    with pytest.raises(vw.KernelFault) as raised:
        call()
    assert isinstance(raised.value, FloatingPointError)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "script, message",
    [
        ("new-segment\nfrobnicate", "line 2: unknown command 'frobnicate'"),
        ("optics", "line 1: optics: "),
        ("kind box", "line 1: kind: 'box' is not cauchy or gauss"),
        ("throw\nsave picture.jpg", "line 2: save: "),
        # The script's own characters come back escaped, never raw.
        ("new-segment\n\x00optics", "line 2: unknown command '\\x00optics'"),
        ("kind \x1b]0;owned\x07", "line 1: kind: '\\x1b]0;owned\\x07' is not cauchy or gauss"),
        ("\ud800optics", "line 1: unknown command '\\xed\\xa0\\x80optics'"),
        # One leading byte-order mark is skipped; a second one is shown.
        ("\ufeff\ufeffoptics", "line 1: unknown command '\\xef\\xbb\\xbfoptics'"),
        ("\ufeffoptics", "line 1: optics: no segment or triangle yet"),
    ],
)
def test_script_error_raises_value_error_naming_the_line(script, message):
    with pytest.raises(ValueError) as raised:
        vw.run_script(script)
    assert str(raised.value).startswith(message)


def test_a_script_with_a_byte_order_mark_replays_as_without():
    script = "new-segment\nkind gauss\noptics\nsave a.npy"
    [(name, with_mark)] = vw.run_script("\ufeff" + script)
    [(_, without)] = vw.run_script(script)
    assert name == "a.npy" and np.array_equal(with_mark, without) and with_mark.max() > 0


def test_thread_counts_and_sizes_at_the_limits_are_taken():
    one = vw.segment(A, B, sigma=1, size=(40, 30), threads=1)
    assert np.array_equal(vw.segment(A, B, sigma=1, size=(40, 30), threads=0), one)
    assert np.array_equal(vw.segment(A, B, sigma=1, size=(40, 30), threads=1024), one)
    assert vw.segment(A, B, sigma=1, size=(65536, 1)).shape == (1, 65536)


def test_widths_at_the_bounds_render_without_fault():
    # Segments and triangles of either kernel, over the largest distances a
    # picture has, at the narrowest and the widest width taken.
    far = (65535.0, 65535.0)
    for sigma in (1e-50, 1e50):
        for kernel in ("cauchy", "gauss"):
            d = vw.density("triangle", [0, 65535, 30000.5], [0, 65535, 7], points=[(0, 0), far, (0, 65535)],
                           sigma=sigma, kernel=kernel)
            assert np.all(np.isfinite(d))


def test_a_fault_leaves_the_module_usable():
    with pytest.raises(vw.KernelFault):
        vw.segment((5, 5), (5, 5), sigma=1, threads=2)
    assert vw.segment(A, B, sigma=1).max() > 0


@pytest.mark.parametrize(
    "x, y",
    [
        (np.arange(6, dtype=np.int32), np.full(6, 30, dtype=np.uint8)),
        (np.arange(6, dtype=np.float32), [30.0] * 6),
        (np.arange(0, 6, 0.5)[::2], np.float64(30)),  # not contiguous; a NumPy scalar
        ([0, 1, 2, 3, 4, 5], 30),
    ],
)
def test_coordinates_of_any_real_dtype_give_the_float64_values(x, y):
    expected = vw.density("segment", np.arange(6.0), np.full(6, 30.0), points=[A, B], sigma=2)
    assert np.array_equal(vw.density("segment", x, y, points=[A, B], sigma=2), expected)


@pytest.mark.parametrize(
    "shape, points, keywords, direct",
    [
        ("segment", [A, B], {"kernel": "gauss"}, lambda **k: vw.segment(A, B, kernel="gauss", **k)),
        ("triangle", [A, B, (5, 25)], {}, lambda **k: vw.triangle(A, B, (5, 25), **k)),
        ("arc", [A, B], {"degrees": 200}, lambda **k: vw.arc(A, B, degrees=200, **k)),
        ("skewed", [A, B], {}, lambda **k: vw.skewed(A, B, **k)),
    ],
)
def test_picture_by_name_is_the_shape_functions_picture(shape, points, keywords, direct):
    picture = vw.picture(shape, points=points, sigma=1.5, size=(40, 30), **keywords)
    assert np.array_equal(picture, direct(sigma=1.5, size=(40, 30)))


def test_density_has_the_broadcast_shape_of_x_and_y():
    x = np.arange(5.0)[np.newaxis, :]
    y = np.arange(3.0)[:, np.newaxis]
    d = vw.density("triangle", x, y, points=[A, B, (5, 5)], sigma=2, kernel="gauss")
    assert d.shape == (3, 5) and d.dtype == np.float64
    assert vw.density("segment", 3.0, 4.0, points=[A, B], sigma=2).shape == ()


@pytest.mark.parametrize("points", [(A, B), [list(A), list(B)], np.array([A, B]), ((np.int64(20), 30), B)])
def test_points_as_any_pair_of_numbers(points):
    reference = vw.segment(A, B, sigma=1.5, size=(40, 30))
    assert np.array_equal(vw.segment(*points, sigma=1.5, size=(40, 30)), reference)


def test_size_is_width_height_and_pictures_are_indexed_y_x():
    # A horizontal segment at y = 30 in a picture 10 wide, 40 high.
    picture = vw.segment((2, 30), (8, 30), sigma=1, size=(10, 40))
    assert picture.shape == (40, 10)
    rows, columns = np.nonzero(picture == picture.max())
    assert set(rows) == {30}
    assert picture[30, 5] == vw.density("segment", 5, 30, points=[(2, 30), (8, 30)], sigma=1)


def test_gray_levels_worked_out_by_hand():
    # (1 - d) * 255 rounded half to even in 80 bits: 0.3 gives 178.5000...01
    # there (179), 0.5 gives 127.5 (128); below 0 is white, above 1 black.
    d = np.array([[0.0, 0.3, 0.5, 1.0], [2.0, -1.0, -INF, 1 / 255], [INF, 0, 0, 0]])
    levels = vw.gray(d)
    assert levels.dtype == np.uint8 and levels.shape == d.shape
    assert levels.tolist() == [[255, 179, 128, 0], [0, 255, 255, 254], [0, 255, 255, 255]]


def test_a_single_source_spreads_the_products_of_its_weights():
    sources = np.zeros((11, 13), bool)
    sources[5, 6] = True
    grid = vw.pixel_fuzz(sources, sigma=1.0)
    # Gauss1D(i) = exp(-i^2/2) / sqrt(2 pi) at sigma 1, cut off beyond
    # R = round(3.33 sigma) = 3 pixels.
    w = np.exp(-np.arange(-3, 4) ** 2 / 2) / math.sqrt(2 * math.pi)
    expected = np.zeros((11, 13))
    expected[2:9, 3:10] = np.outer(w, w)
    np.testing.assert_allclose(grid, expected, rtol=1e-14, atol=0)
    assert np.count_nonzero(grid) == 49


def test_uint8_sources_are_every_level_but_white():
    levels = np.full((20, 30), 255, np.uint8)
    levels[3, 4], levels[10, 20] = 0, 254
    as_bool = levels != 255
    assert np.array_equal(vw.pixel_fuzz(levels, sigma=1.5), vw.pixel_fuzz(as_bool, sigma=1.5))
    assert np.array_equal(vw.pixel_fuzz(as_bool.T.copy().T, sigma=1.5), vw.pixel_fuzz(as_bool, sigma=1.5))


def test_throw_goes_on_from_the_state_it_returns():
    first, state = vw.throw_pixels(count=3)
    second, end = vw.throw_pixels(count=2, state=state)
    whole, whole_end = vw.throw_pixels(count=5)
    assert end == whole_end
    assert np.array_equal(first | second, whole)


def test_generator_state_worked_out_by_hand():
    # s := s * 134775813 + 1 (mod 2^32), two draws per square.
    assert vw.throw_pixels(count=1, size=(8, 8))[1] == 134775814
    assert vw.throw_pixels(count=0, state=7)[1] == 7


def test_thrown_squares_are_pixel_size_plus_one_wide():
    # From state 2^31 the first square's corner lands near the middle.
    picture, _ = vw.throw_pixels(count=1, pixel_size=2, size=(1000, 1000), state=2**31)
    rows, columns = np.nonzero(picture)
    assert picture.dtype == np.bool_ and picture.shape == (1000, 1000)
    assert np.count_nonzero(picture) == 9
    assert np.ptp(rows) == 2 and np.ptp(columns) == 2


def test_out_is_filled_whole_and_returned():
    # NaN everywhere first, so a pixel left unwritten would show.
    out = np.full((30, 40), NAN)
    for threads in (1, 3):
        out[:] = NAN
        result = vw.triangle(A, B, (5, 25), sigma=0.8, size=(40, 30), threads=threads, out=out)
        assert result is out
        assert np.array_equal(out, vw.triangle(A, B, (5, 25), sigma=0.8, size=(40, 30)))


def test_large_results_own_their_memory_without_a_copy():
    picture = vw.segment(A, B, sigma=1, size=(512, 512))
    assert picture.flags.owndata and picture.flags.c_contiguous
    grid = vw.pixel_fuzz(np.eye(64, dtype=bool), sigma=1)
    assert grid.base is not None and grid.flags.c_contiguous  # over the core's own grid
    ((_, saved),) = vw.run_script("new-segment\noptics\nsave s.npy")
    assert saved.base is not None and saved.shape == (248, 322)
