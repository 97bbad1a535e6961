"""Scenes of many objects: vormwaas.scene() against the single-shape renders
folded in NumPy, scene_array()'s blocks against the whole picture, and the
scene's errors against the headless renderer reading the same JSON."""

import collections.abc
import json
import os
import pathlib
import pickle
import subprocess
import types

import dask
import distributed
import numpy as np
import pytest
import zarr

import vormwaas as vw

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "scenes"
SIZE = (160, 120)


def shape(name, points, **fields):
    return {"shape": name, "points": points, **fields}


def render_alone(obj, size):
    """An object as the single-shape functions draw it."""
    return vw.picture(
        obj["shape"],
        points=obj["points"],
        sigma=obj["sigma"],
        kernel=obj.get("kernel", "cauchy"),
        degrees=obj.get("degrees", 360),
        size=size,
    )


def chain_alone(points, closed, sigma, kernel, size):
    """A polyline's or polygon's density: its edges as segments, summed in
    order from +0, the closing edge last."""
    corners = list(points) + ([points[0]] if closed else [])
    total = 0.0
    for a, b in zip(corners, corners[1:]):
        total = total + vw.segment(a, b, sigma=sigma, kernel=kernel, size=size)
    return total


MIXED = [
    shape("segment", [[10, 20], [150, 90]], kernel="gauss", sigma=2.5, weight=0.75),
    shape("segment", [[30, 110], [40.5, 5.25]], sigma=1.5, weight=-1.25),
    shape("triangle", [[20, 20], [140, 30], [80, 100]], sigma=1.0, kernel="gauss", weight=0.3),
    shape("arc", [[40, 60], [120, 60]], degrees=270, sigma=2.0, weight=-0.6),
    shape("skewed", [[60, 40], [100, 80]], sigma=6.0, weight=0.125),
    # Gauss points far from most pixels: +0 there, left out of the fold.
    shape("point", [[80, 60]], kernel="gauss", sigma=3.0, weight=2.5),
    shape("point", [[155, 5]], kernel="gauss", sigma=0.7),
    shape("point", [[5, 115]], sigma=4.0, weight=-0.1),
]


def test_a_scene_is_its_objects_rendered_alone_and_folded_in_file_order():
    total = 0.0
    for obj in MIXED:
        total = total + obj.get("weight", 1.0) * render_alone(obj, SIZE)
    picture = vw.scene({"size": list(SIZE), "objects": MIXED})
    assert picture.shape == (SIZE[1], SIZE[0]) and picture.dtype == np.float64
    assert np.array_equal(picture, total)
    # The fold's order matters: the objects reversed give other bits.
    assert not np.array_equal(vw.scene({"size": list(SIZE), "objects": MIXED[::-1]}), total)


def test_numpy_values_tuples_mappings_and_the_size_argument_read_as_the_same_scene():
    as_numpy = [
        {**obj, "points": np.array(obj["points"], dtype=np.float64), "weight": np.float64(obj.get("weight", 1.0))}
        for obj in MIXED
    ]
    as_numpy[0]["points"] = tuple(map(tuple, MIXED[0]["points"]))
    as_numpy[1]["sigma"] = np.float32(1.5)  # exactly 1.5
    as_numpy[6]["points"] = np.array([[155, 5]], dtype=np.int16)
    expected = vw.scene({"size": list(SIZE), "objects": MIXED})
    assert np.array_equal(vw.scene({"objects": as_numpy}, size=SIZE), expected)
    assert np.array_equal(vw.scene(types.MappingProxyType({"objects": as_numpy}), size=SIZE), expected)


@pytest.mark.parametrize("kernel", ["cauchy", "gauss"])
def test_chains_are_their_edges_summed_from_zero(kernel):
    line = [[10, 10], [150, 20], [90, 110], [20, 60.5]]
    polygon = [[20, 15], [140, 25], [130, 100], [70, 110], [15, 80]]
    triangle = [[20, 20], [140, 30], [80, 100]]
    objects = [
        shape("polyline", line, kernel=kernel, sigma=1.5, weight=0.3),
        shape("polygon", polygon, kernel=kernel, sigma=2.0, weight=-1.5),
    ]
    expected = 0.0
    expected = expected + 0.3 * chain_alone(line, False, 1.5, kernel, SIZE)
    expected = expected + -1.5 * chain_alone(polygon, True, 2.0, kernel, SIZE)
    assert np.array_equal(vw.scene({"size": list(SIZE), "objects": objects}), expected)

    three = vw.scene({"size": list(SIZE), "objects": [shape("polygon", triangle, kernel=kernel, sigma=1.25)]})
    assert np.array_equal(three, vw.picture("triangle", points=triangle, sigma=1.25, kernel=kernel, size=SIZE))


def many_objects(count=60, seed=7):
    """A 322x248 scene of every shape, some reaching past its edges."""
    rng = np.random.default_rng(seed)
    objects = []
    for i in range(count):
        name = ["segment", "polyline", "polygon", "triangle", "arc", "skewed", "point"][i % 7]
        points = {"segment": 2, "polyline": 4, "polygon": 5, "triangle": 3, "arc": 2, "skewed": 2, "point": 1}[name]
        obj = shape(name, np.round(rng.uniform(-20, 340, (points, 2)), 2).tolist(), weight=round(rng.normal(), 3))
        if name in ("segment", "polyline", "polygon", "triangle", "point") and i % 2:
            obj["kernel"] = "gauss"
        if i % 3:
            obj["sigma"] = round(rng.uniform(0.5, 4), 2)
        else:
            obj["fuzziness"] = int(rng.integers(1, 30))
        if name == "arc":
            obj["degrees"] = round(rng.uniform(0, 360), 1)
        objects.append(obj)
    return {"size": [322, 248], "objects": objects}


@pytest.fixture(scope="module")
def crowd():
    scene = many_objects()
    return scene, vw.scene(scene, threads=1)


def test_every_thread_count_and_an_out_array_give_the_same_bits(crowd):
    scene, picture = crowd
    assert np.array_equal(vw.scene(scene, threads=3), picture)
    out = np.full((248, 322), np.nan)
    assert vw.scene(scene, threads=2, out=out) is out
    assert np.array_equal(out, picture)


@pytest.mark.parametrize("chunks", [(70, 90), 1000, ((100, 148), (1, 300, 21))])
def test_scene_array_blocks_are_the_whole_pictures_pixels(crowd, chunks):
    scene, picture = crowd
    lazy = vw.scene_array(scene, chunks=chunks)
    assert lazy.shape == (248, 322) and lazy.dtype == np.float64
    assert np.array_equal(lazy.compute(scheduler="synchronous"), picture)
    # A window across blocks computes only its blocks, with the same bits.
    assert np.array_equal(lazy[61:203, 17:250].compute(scheduler="synchronous"), picture[61:203, 17:250])


def test_scene_array_names_are_deterministic_and_its_graph_pickles(crowd):
    scene, picture = crowd
    lazy = vw.scene_array(scene, chunks=(70, 90))
    assert lazy.name == vw.scene_array(json.loads(json.dumps(scene)), chunks=(70, 90)).name
    assert lazy.name != vw.scene_array(scene, chunks=(90, 70)).name
    assert lazy.name != vw.scene_array(scene, chunks=(70, 90), size=(322, 249)).name
    # What a distributed scheduler sends: the graph, pickled by value and name.
    graph = pickle.loads(pickle.dumps(dict(lazy.__dask_graph__())))
    block = dask.get(graph, (lazy.name, 1, 2))
    assert np.array_equal(block, picture[70:140, 180:270])


def test_two_scenes_computed_together_keep_their_own_objects(crowd):
    # A worker keeps the scene it read last; blocks of two scenes interleave.
    scene, picture = crowd
    other = many_objects(count=25, seed=11)
    both = vw.scene_array(scene, chunks=(70, 90)), vw.scene_array(other, chunks=(70, 90))
    first, second = dask.compute(*both, scheduler="threads", num_workers=3)
    assert np.array_equal(first, picture)
    assert np.array_equal(second, vw.scene(other))


def test_scene_array_size_overrides_the_scenes_and_may_exceed_memory(crowd):
    scene, _ = crowd
    lazy = vw.scene_array(scene, chunks=512, size=(65536, 65536))
    assert lazy.shape == (65536, 65536)
    corner = lazy[:100, 400:560].compute(scheduler="synchronous")
    assert np.array_equal(corner, vw.scene(scene, size=(560, 100))[:, 400:])


def test_scene_array_on_a_distributed_cluster_and_into_zarr(crowd, tmp_path):
    scene, picture = crowd
    lazy = vw.scene_array(scene, chunks=(70, 90))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            computed = lazy.compute(scheduler=client)
            lazy.to_zarr(str(tmp_path / "crowd.zarr"), compute=True)
    assert np.array_equal(computed, picture)
    stored = zarr.open(str(tmp_path / "crowd.zarr"), mode="r")
    assert stored.chunks == (70, 90) and np.array_equal(stored[...], picture)


def segment(**fields):
    return {"shape": "segment", "points": [[10, 10], [100, 50]], **fields}


NOT_A_SCENE = "scene: expected a dict in the scene file's JSON form or the path of a scene file, got "


class Pairs(collections.abc.Mapping):
    """A mapping that gives its items as listed, a key twice if listed twice."""

    def __init__(self, *pairs):
        self.pairs = pairs

    def __getitem__(self, key):
        return dict(self.pairs)[key]

    def __iter__(self):
        return iter(dict(self.pairs))

    def __len__(self):
        return len(dict(self.pairs))

    def items(self):
        return list(self.pairs)


def nested(depth):
    value = []
    for _ in range(depth - 1):
        value = [value]
    return value

# (scene, exception, the message; True: the command line reads the same JSON
# and gives the same message).
BAD_SCENES = {
    "unknown field": (
        {"objects": [], "colour": 1},
        ValueError,
        "colour: unknown field; a scene has size, objects, $schema",
        True,
    ),
    "a name that is not text to show": (
        {"objects": [], "co\x1blour": 1},
        ValueError,
        "co\\x1blour: unknown field; a scene has size, objects, $schema",
        True,
    ),
    "a lone surrogate in a name": (
        {"objects": [], "a\ud800": 1},
        ValueError,
        "a\\xed\\xa0\\x80: unknown field; a scene has size, objects, $schema",
        False,
    ),
    "unknown object field": (
        {"objects": [segment(color=1)]},
        ValueError,
        "objects[0].color: unknown field; an object has shape, points, rings, kernel, sigma, fuzziness, degrees, weight",
        True,
    ),
    "str for a number": (
        {"objects": [segment(sigma="2")]},
        ValueError,
        "objects[0].sigma: a number, not a string",
        True,
    ),
    "bool for a number": (
        {"objects": [segment(sigma=True)]},
        ValueError,
        "objects[0].sigma: a number, not a boolean",
        True,
    ),
    "point count": (
        {"objects": [shape("segment", [[1, 2], [3, 4], [5, 6]])]},
        ValueError,
        "objects[0].points: a segment has 2 points, not 3",
        True,
    ),
    "polygon of two": (
        {"objects": [shape("polygon", [[1, 2], [3, 4]])]},
        ValueError,
        "objects[0].points: a polygon has 3 or more points, not 2",
        True,
    ),
    "point of three numbers": (
        {"objects": [segment(points=[[1, 2], [3, 4, 5]])]},
        ValueError,
        "objects[0].points[1]: a point [x, y] has 2 numbers, not 3",
        True,
    ),
    "NaN": (
        {"objects": [segment(sigma=float("nan"))]},
        ValueError,
        "objects[0].sigma: nan is not a finite number",
        False,
    ),
    "infinity in points": (
        {"objects": [shape("point", [[float("inf"), 2]])]},
        ValueError,
        "objects[0].points[0][0]: inf is not a finite number",
        False,
    ),
    "int past every double": (
        {"objects": [segment(weight=-(10**400))]},
        ValueError,
        "objects[0].weight: -inf is not a finite number",
        False,
    ),
    "sigma and fuzziness": (
        {"objects": [segment(sigma=1, fuzziness=3)]},
        ValueError,
        "objects[0]: both sigma and fuzziness are given; give one",
        True,
    ),
    "gauss on an arc": (
        {"objects": [shape("arc", [[1, 2], [3, 4]], kernel="gauss")]},
        ValueError,
        "objects[0].kernel: 'gauss' goes with segment, triangle and point; arc has a kernel of its own",
        True,
    ),
    "degrees on a segment": (
        {"objects": [segment(degrees=90)]},
        ValueError,
        "objects[0].degrees: a segment has no degrees; only an arc has",
        True,
    ),
    "sigma 0": ({"objects": [segment(sigma=0)]}, ValueError, "objects[0].sigma: 0 is not above 0", True),
    "no objects": ({}, ValueError, 'no "objects"', True),
    "size out of range": (
        {"size": [10, 70000], "objects": []},
        ValueError,
        "size[1]: 70000 is out of range 1-65536",
        True,
    ),
    "a set": (
        {"objects": [segment(points=[[1, 2], [3, {4}]])]},
        TypeError,
        "scene: objects[0].points[1][1]: expected a number, list, dict, str, bool or None, got set",
        False,
    ),
    "complex in an array": (
        {"objects": [segment(points=np.array([[1, 2], [3, 4j]]))]},
        TypeError,
        "scene: objects[0].points[0][0]: expected a number, list, dict, str, bool or None, got complex",
        False,
    ),
    "wider than a double": (
        {"objects": [segment(weight=np.longdouble(1))]},
        TypeError,
        f"scene: objects[0].weight: expected a number, list, dict, str, bool or None, got {np.longdouble.__name__}",
        False,
    ),
    "key not a str": ({"objects": [], 1: 2}, TypeError, "scene: a key is not a str but int", False),
    "key not a str in an object": (
        {"objects": [{"shape": "point", 1: 2}]},
        TypeError,
        "scene: objects[0]: a key is not a str but int",
        False,
    ),
    "a mapping giving objects twice": (
        Pairs(("objects", []), ("objects", [segment()])),
        ValueError,
        "objects: given twice",
        False,
    ),
    # Numbers echoed as given, where a double or a long long would say
    # something else.
    "an int past long long": (
        {"objects": [segment(fuzziness=2**64 - 1)]},
        ValueError,
        "objects[0].fuzziness: 18446744073709551615 is out of range 1-50",
        True,
    ),
    "an int past every integer": (
        {"size": [10**20, 5], "objects": []},
        ValueError,
        "size[0]: 100000000000000000000 is out of range 1-65536",
        True,
    ),
    # The root is level 1, so 255 lists in the size are 256 levels.
    "nested too deep": (
        {"objects": [], "size": nested(256)},
        ValueError,
        "size" + "[0]" * 255 + ": nested more than 256 deep",
        True,
    ),
    "a list": ([], TypeError, NOT_A_SCENE + "list", False),
    "bytes": (b"x.json", TypeError, NOT_A_SCENE + "bytes", False),
}


@pytest.mark.parametrize("case", BAD_SCENES)
def test_bad_scenes_are_refused_with_the_readers_message(case, tmp_path, render_program):
    scene, error, message, by_command_line = BAD_SCENES[case]
    with pytest.raises(error) as raised:
        vw.scene(scene)
    assert str(raised.value) == message
    with pytest.raises(error) as raised:
        vw.scene_array(scene)
    assert str(raised.value) == message
    if by_command_line:
        path = tmp_path / "bad.json"
        path.write_text(json.dumps(scene))
        with pytest.raises(ValueError) as raised:
            vw.scene(path)
        assert str(raised.value) == f"'{path}': {message}"
        ran = subprocess.run(
            [render_program, "--scene", path, "-o", tmp_path / "x.npy"], capture_output=True, text=True
        )
        assert ran.returncode == 2
        assert f"--scene '{path}': {message}" in ran.stderr
        assert not (tmp_path / "x.npy").exists()


@pytest.mark.parametrize(
    "size, message",
    [
        ((0, 10), "size width: 0 is out of range 1-65536"),
        ((10, 65537), "size height: 65537 is out of range 1-65536"),
        ((True, 10), "size width: expected a whole number, got bool"),
        ((65536, 65536), "size: 65536x65536 is more than 2^28 pixels"),
    ],
)
def test_sizes_out_of_range(size, message):
    with pytest.raises((ValueError, TypeError)) as raised:
        vw.scene({"objects": []}, size=size)
    assert str(raised.value) == message
    if "2^28" not in message:  # a lazy picture is not held whole
        with pytest.raises((ValueError, TypeError)) as raised:
            vw.scene_array({"objects": []}, size=size)
        assert str(raised.value) == message


def test_a_scenes_own_size_must_fit_in_memory_for_a_whole_picture():
    scene = {"size": [65536, 65536], "objects": []}
    with pytest.raises(ValueError) as raised:
        vw.scene(scene)
    assert str(raised.value) == "size: 65536x65536 is more than 2^28 pixels"
    assert vw.scene_array(scene).shape == (65536, 65536)


def test_a_block_must_fit_in_memory_and_chunks_must_be_dasks():
    with pytest.raises(ValueError, match="^chunks: 16385x16385 is more than 2\\^28 pixels$"):
        vw.scene_array({"objects": []}, size=(20000, 20000), chunks=16385)
    with pytest.raises(ValueError, match="^chunks: "):
        vw.scene_array({"objects": []}, chunks=(0, 5))


FAULTS = {
    "degenerate segment": (
        [segment(sigma=1), segment(points=[[30, 40], [30, 40]])],
        "objects[1]: the two end points are the same point (Invalid floating point operation)",
    ),
    "repeated corner": (
        [shape("polyline", [[10, 10], [50, 60], [50, 60], [90, 20]], kernel="gauss")],
        "objects[0], edge points[1]-points[2]: the two end points are the same point (Invalid floating point operation)",
    ),
}


@pytest.mark.parametrize("case", FAULTS)
def test_a_kernels_fault_names_the_object(case, tmp_path, render_program):
    objects, message = FAULTS[case]
    scene = {"objects": objects}
    with pytest.raises(vw.KernelFault) as raised:
        vw.scene(scene)
    assert str(raised.value) == message
    with pytest.raises(vw.KernelFault) as raised:
        vw.scene_array(scene, chunks=64).compute(scheduler="synchronous")
    assert str(raised.value) == message
    path = tmp_path / "fault.json"
    path.write_text(json.dumps(scene))
    ran = subprocess.run([render_program, "--scene", path, "-o", tmp_path / "x.npy"], capture_output=True, text=True)
    assert ran.returncode != 0 and f"--scene: {message}" in ran.stderr


def test_files_the_reader_refuses_and_files_that_cannot_be_read(tmp_path, render_program):
    texts = {
        '{"objects": [\n {"shape": "point",}]}': (
            "line 2, column 20: syntax error while parsing object key - unexpected '}'; expected string literal"
        ),
        '{"objects": [], "size": [3, 3], "size": [4, 4]}': "size: given twice",
        '{"objects": []}\0{"objects": 7}': "line 1, column 16: a NUL byte (\\x00), which JSON text does not hold",
        '{"objects": [], "size": [3, 3e-400]}': "size[1]: 3e-400 is out of range 1-65536",
    }
    path = tmp_path / "scene.json"

    def refused(path, message, command_line):
        for read in (vw.scene, vw.scene_array):
            with pytest.raises(ValueError) as raised:
                read(path)
            assert str(raised.value) == f"'{path}': {message}"
        ran = subprocess.run([render_program, "--scene", path, "-o", tmp_path / "x.npy"], capture_output=True, text=True)
        assert ran.returncode == 2 and command_line in ran.stderr

    for text, message in texts.items():
        path.write_text(text)
        refused(path, message, f"--scene '{path}': {message}")
    with pytest.raises(FileNotFoundError):
        vw.scene(tmp_path / "missing.json")
    with pytest.raises(FileNotFoundError):
        vw.scene_array(str(tmp_path / "missing.json"))
    with pytest.raises(IsADirectoryError):
        vw.scene(tmp_path)
    # One byte past the bound, sparse: refused unread.
    huge = tmp_path / "huge.json"
    huge.touch()
    os.truncate(huge, 2**30 + 1)
    too_long = "longer than 1 GiB, the most a scene file may hold"
    refused(huge, too_long, f"cannot read scene '{huge}': {too_long}")


def test_a_list_changed_while_it_is_read_is_read_as_it_then_is():
    # An object whose items() empties the list of objects being read: the
    # reader holds what it reads and reads the list's length again, so the
    # scene is the one object read before the list was emptied.
    objects = []

    class Emptying(Pairs):
        def items(self):
            objects.clear()
            return super().items()

    objects.extend([Emptying(*segment(sigma=2).items()), segment(), segment(points=[[1, 1], [9, 9]])])
    alone = vw.scene({"objects": [segment(sigma=2)]}, size=SIZE)
    assert alone.max() > 0
    assert np.array_equal(vw.scene({"objects": objects}, size=SIZE), alone)
    # A dict that grows meanwhile is refused, as Python's own iteration
    # refuses it.
    scene = {}

    class Growing(Pairs):
        def items(self):
            scene["$schema"] = "x"
            return super().items()

    scene["objects"] = [Growing(*segment().items())]
    with pytest.raises(ValueError) as raised:
        vw.scene(scene)
    assert str(raised.value) == "scene: the dict changed size while it was read"


def test_the_example_scenes_are_the_command_lines_pictures(tmp_path, render_program):
    for example in sorted(EXAMPLES.glob("*.json")):
        written = tmp_path / (example.stem + ".npy")
        subprocess.run([render_program, "--scene", example, "-o", written], check=True, capture_output=True)
        expected = np.load(written)
        assert np.array_equal(vw.scene(example), expected), example.name
        assert np.array_equal(vw.scene(str(example), threads=2), expected), example.name
        assert np.array_equal(vw.scene(json.loads(example.read_text())), expected), example.name
