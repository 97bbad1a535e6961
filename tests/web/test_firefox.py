"""The page in Firefox: a link replays its script to the same gray levels as
vormwaas-render --script writes for the same lines; a scene drawn, linked,
picked or refused gives the files and messages of vormwaas-render --scene."""
import base64
import json
import math
import shutil
import time
import urllib.parse
import zlib

import pytest

from conftest import ROOT, run_render, scene_files, scene_refusal
from marionette import Firefox

LINKS = [
    ["new-triangle", "kind gauss", "fuzziness 20", "optics"],
    ["define-circle 61 124 261 124", "angle 270", "circle"],
    ["pixel-size 3", "throw", "fuzziness 15", "fuzz"],
]


@pytest.fixture(scope="module")
def downloads(tmp_path_factory):
    return tmp_path_factory.mktemp("firefox-downloads")


@pytest.fixture(scope="module")
def firefox(downloads):
    if not shutil.which("firefox-esr"):
        pytest.fail("firefox-esr is not installed: tools/install-deps.sh --web installs it")
    browser = Firefox(downloads=downloads)
    yield browser
    browser.close()


@pytest.mark.parametrize("lines", LINKS, ids=["gauss-triangle", "arc", "brute-force"])
def test_link_gives_the_replays_levels(firefox, site_url, render_program, tmp_path, lines):
    firefox.navigate("about:blank")
    firefox.navigate(site_url + "#script=" + urllib.parse.quote("\n".join(lines)))
    end = time.monotonic() + 30
    while firefox.js("return document.body.dataset.ready") != "true":
        assert time.monotonic() < end, "the page did not start in Firefox"
        time.sleep(0.05)
    levels = firefox.js("""const data = document.getElementById('picture').getContext('2d')
                             .getImageData(0, 0, 322, 248).data;
                           return Array.from(data.filter((_, i) => i % 4 === 0));""")
    assert run_render(render_program, lines + ["save picture.pgm"], tmp_path) == []
    pgm = (tmp_path / "picture.pgm").read_bytes()
    assert levels == list(pgm[-322 * 248:])


class SceneInFirefox:
    """The scene section driven through Marionette, by accessible names."""

    def __init__(self, firefox, downloads, url):
        self.ff, self.downloads = firefox, downloads
        firefox.navigate("about:blank")
        firefox.navigate(url)
        self.wait(lambda: firefox.js("return document.body.dataset.ready") == "true")

    def wait(self, condition, seconds=60):
        end = time.monotonic() + seconds
        while not condition():
            assert time.monotonic() < end, "the page did not get there in time"
            time.sleep(0.05)

    def text(self, element_id):
        return self.ff.js(f"return document.getElementById('{element_id}').textContent")

    def press(self, x, y):
        canvas = self.ff.named("canvas", self.ff.js("return document.getElementById('scene-picture').ariaLabel"))
        self.ff.js("document.getElementById('scene-picture').scrollIntoView({block: 'center'})")
        left, top, width, height = self.ff.js(
            "const r = document.getElementById('scene-picture').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height]")
        scale = width / self.ff.js("return document.getElementById('scene-picture').width")
        self.ff.press(canvas, math.floor(left + (x + 0.5) * scale) - math.floor(left + width / 2),
                      math.floor(top + (y + 0.5) * scale) - math.floor(top + height / 2))

    def field(self, name, text):
        field = self.ff.named("input", name)
        self.ff.clear(field)
        self.ff.send_keys(field, text)

    def download(self, name, caption):
        target = self.downloads / name
        if target.exists():
            target.unlink()
        self.ff.click(self.ff.named("button", caption))
        self.wait(lambda: target.exists() and not list(self.downloads.glob("*.part")) and target.stat().st_size > 0)
        time.sleep(0.1)
        return target.read_bytes()

    def files(self):
        return [self.download(name, caption) for name, caption in (
            ("scene.json", "Download Scene (.json)"), ("scene.npy", "Download Scene Densities (.npy)"),
            ("scene.bmp", "Download Scene Picture (.bmp)"))]

    def rendered(self, objects, width=322, height=248):
        self.wait(lambda: self.text("scene-status").startswith(
            f"Rendered {objects} {'object' if objects == 1 else 'objects'}, {width} by {height} ") or
            self.text("scene-alert"))
        assert self.text("scene-alert") == ""

    def pick(self, path):
        # Firefox names a file input by its label and then its own "Browse… No file selected."
        [picker] = [e for e in self.ff.find("input[type='file']") if self.ff.label(e).startswith("Open Scene File ")]
        self.ff.send_keys(picker, str(path))

    def levels(self):
        return self.ff.js("""const c = document.getElementById('scene-picture');
            return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 4 === 0));""")


def test_scene_drawn_in_firefox_gives_the_command_lines_bytes(firefox, downloads, site_url, render_program, tmp_path):
    page = SceneInFirefox(firefox, downloads, site_url)
    firefox.choose(firefox.named("select", "Shape"), "Polyline (Enter ends)")
    for x, y in ((20, 200), (100, 40), (300, 30)):
        page.press(x, y)
    firefox.send_keys(firefox.named("canvas", "The scene's picture, 322 by 248 pixels"), "\ue007")  # Enter
    firefox.choose(firefox.named("select", "Shape"), "Point")
    firefox.choose(firefox.named("select", "Kernel"), "Gauss")
    page.field("Width σ (pixels)", "6")
    page.field("Weight", "20")
    page.press(60, 60)
    firefox.click(firefox.named("button", "Render Scene"))
    page.rendered(2)
    scene_json, npy, bmp = page.files()
    assert [o["points"] for o in json.loads(scene_json)["objects"]] == [[[20, 200], [100, 40], [300, 30]], [[60, 60]]]
    (tmp_path / "scene.json").write_bytes(scene_json)
    assert (npy, bmp) == scene_files(render_program, tmp_path / "scene.json", tmp_path / "render")


def test_scene_link_picked_and_bad_files_in_firefox(firefox, downloads, site_url, render_program, tmp_path):
    example = ROOT / "examples" / "scenes" / "nested.json"
    page = SceneInFirefox(firefox, downloads, site_url + "#scene=" + urllib.parse.quote(example.read_text(), safe=""))
    page.rendered(len(json.loads(example.read_text())["objects"]), 600, 600)
    assert page.files()[1:] == list(scene_files(render_program, example, tmp_path / "nested"))
    # A big scene's link, deflated here by zlib: raw DEFLATE in base64url.
    streets = ROOT / "examples" / "scenes" / "streets.json"
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = deflate.compress(streets.read_bytes()) + deflate.flush()
    page = SceneInFirefox(firefox, downloads, site_url + "#scene-deflate=" +
                          base64.urlsafe_b64encode(packed).decode().rstrip("="))
    page.rendered(len(json.loads(streets.read_text())["objects"]), *json.loads(streets.read_text())["size"])
    assert page.files()[1:] == list(scene_files(render_program, streets, tmp_path / "streets"))
    mixed = ROOT / "tests" / "cross" / "scenes" / "mixed.json"
    page.pick(mixed)
    page.rendered(len(json.loads(mixed.read_text())["objects"]), 131, 97)
    assert page.files()[1:] == list(scene_files(render_program, mixed, tmp_path / "mixed"))
    levels = page.levels()
    bad = tmp_path / "bad.json"
    bad.write_text('{"objects": [{"shape": "segment", "points": [[0, 0], [9, 9]], "sigma": -1}]}')
    page.pick(bad)
    page.wait(lambda: page.text("scene-alert") != "")
    assert page.text("scene-alert") == f"bad.json cannot be opened: {scene_refusal(render_program, bad)}"
    assert page.levels() == levels


def test_cancelled_scene_render_in_firefox_keeps_the_picture(firefox, downloads, site_url, tmp_path):
    mixed = ROOT / "tests" / "cross" / "scenes" / "mixed.json"
    big = tmp_path / "big.json"
    big.write_text(json.dumps({"size": [131, 97], "objects": [{"shape": "polyline", "sigma": 3, "points": [
        [i % 131, (7 * i) % 97] for i in range(100001)]}]}))
    page = SceneInFirefox(firefox, downloads, site_url)
    page.pick(mixed)
    page.rendered(len(json.loads(mixed.read_text())["objects"]), 131, 97)
    levels = page.levels()
    npy = page.download("scene.npy", "Download Scene Densities (.npy)")
    page.pick(big)
    cancel = firefox.find("#cancel-scene")[0]
    page.wait(lambda: firefox.displayed(cancel))
    assert firefox.label(cancel) == "Cancel"
    firefox.click(cancel)
    page.wait(lambda: page.text("scene-status").startswith("Render cancelled"))
    assert page.levels() == levels
    assert page.download("scene.npy", "Download Scene Densities (.npy)") == npy
