"""The page's module under node, without a browser: a long script of every
kernel over the slider's range replays to the same files, byte for byte, as
vormwaas-render --script writes natively. The densities behind the pictures
are saved too: a gray level hides a difference in the last bits, and the
page's rows run on other vectors than the native ones."""
import base64
import json
import os
import pathlib
import subprocess

from conftest import ROOT, run_render


def sweep():
    lines = ["new-segment"]
    for kind in ("cauchy", "gauss"):
        lines.append(f"kind {kind}")
        for shape in ("new-segment", "new-triangle"):
            lines.append(shape)
            for fuzziness in (1, 2, 3, 10, 25, 50):
                name = f"{kind}-{shape}-{fuzziness}"
                lines += [f"fuzziness {fuzziness}", "optics", f"save {name}.bmp", f"save {name}.npy"]
    lines.append("define-circle 61 124 261 124")
    for angle in (0, 1, 90, 180, 270, 359, 360):
        for fuzziness in (1, 10, 50):
            name = f"arc-{angle}-{fuzziness}"
            lines += [f"angle {angle}", f"fuzziness {fuzziness}", "circle", f"save {name}.bmp", f"save {name}.npy"]
    for axis in ("100 60 220 190", "20 200 300 20", "161 10 161 230"):
        lines.append(f"define-skewed {axis}")
        for fuzziness in (1, 10, 50):
            name = f"skewed-{axis.replace(' ', '-')}-{fuzziness}"
            lines += [f"fuzziness {fuzziness}", "skewed", f"save {name}.bmp", f"save {name}.npy"]
    for size, count, fuzziness in ((1, 999, 1), (5, 100, 10), (20, 30, 50), (3, 200, 37)):
        lines += [f"pixel-size {size}", f"pixels {count}", "throw", f"fuzziness {fuzziness}", "fuzz",
                  f"save fuzz-{size}-{count}-{fuzziness}.bmp", f"save fuzz-{size}-{count}-{fuzziness}.npy"]
    return lines


def site_folder():
    return pathlib.Path(os.environ.get("VORMWAAS_SITE", ROOT / "build-web" / "site")).resolve()


def test_row_tests_pass_in_webassembly():
    """The vector rows' own tests, built to WebAssembly: its 128-bit unit
    against the scalar kernels, bit for bit, faults included."""
    tests = site_folder().parent / "tests" / "vormwaas_row_tests.js"
    assert tests.exists(), f"{tests} is missing: build the page with libgtest-dev installed"
    done = subprocess.run(["node", "--no-experimental-fetch", str(tests)], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-2000:]
    assert "[  PASSED  ]" in done.stdout
    assert "built without vector units" not in done.stdout


def test_sweep_replays_to_the_native_files(render_program, tmp_path):
    site = site_folder()
    lines = sweep()
    done = subprocess.run(["node", "--no-experimental-fetch", str(pathlib.Path(__file__).with_name("replay.cjs")),
                           str(site)], input="\n".join(lines), capture_output=True, text=True, timeout=300,
                          check=True)
    page = json.loads(done.stdout)
    assert page["messages"] == run_render(render_program, lines, tmp_path)
    saved = sorted(line.split()[1] for line in lines if line.startswith("save "))
    assert sorted(page["files"]) == saved
    differ = [name for name in saved if base64.b64decode(page["files"][name]) != (tmp_path / name).read_bytes()]
    assert differ == []


def test_scenes_render_to_the_native_files(render_program, tmp_path):
    """The cross table's scene files and the examples, rendered by the page's
    module, against vormwaas-render --scene: the same densities, byte for
    byte, and the same message for a scene that faults or is refused."""
    files = sorted((ROOT / "tests" / "cross" / "scenes").glob("*.json")) + sorted(
        (ROOT / "examples" / "scenes").glob("*.json"))
    done = subprocess.run(["node", "--no-experimental-fetch", str(pathlib.Path(__file__).with_name("scene.cjs")),
                           str(site_folder())] + [str(f) for f in files], capture_output=True, text=True,
                          timeout=600, check=True)
    page = json.loads(done.stdout)
    for file in files:
        native = subprocess.run([render_program, "--scene", str(file), "-o", str(tmp_path / "d.npy")],
                                capture_output=True, text=True)
        result = page[str(file)]
        if native.returncode == 0:
            assert result["message"] == "", file.name
            assert base64.b64decode(result["npy"]) == (tmp_path / "d.npy").read_bytes(), file.name
        else:
            assert result["npy"] is None, file.name
            assert result["message"] and result["message"] in native.stderr, (file.name, native.stderr)


def test_scenes_past_the_pages_memory_name_the_object_and_its_points():
    """A scene of more points than the page's memory holds is refused by
    name before it is read, however close to the reader's own limit, where
    it used to abort the module or blame the picture's size. The page holds
    2,000,000 points in all; the counts below are worked out by hand."""
    limit = "more than the page's memory holds (2000000 in all; the command line and Python take up to 16777216)"
    cases = [
        ([16777215], f"objects[0].points: 16777215 points, {limit}"),
        ([8000000], f"objects[0].points: 8000000 points, {limit}"),
        ([1500000, 3, 500000], f"objects[2].points: 500000 points, 2000003 in the scene so far, {limit}"),
        ([1999997, 3], ""),  # exactly the page's most: read
        ([1000000, [600000, 500000]], f"objects[1].rings: 1100000 points, 2100000 in the scene so far, {limit}"),
        ([1999994, [3, 3]], ""),
    ]
    done = subprocess.run(["node", "--no-experimental-fetch", str(pathlib.Path(__file__).with_name("points.cjs")),
                           str(site_folder()), json.dumps([counts for counts, _ in cases])],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr[-2000:]
    results = json.loads(done.stdout)
    for (counts, message), result in zip(cases, results):
        assert result["read"] == message and result["render"] == message, counts
        assert result["objects"] == (len(counts) if message == "" else None)
