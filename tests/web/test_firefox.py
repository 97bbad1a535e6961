"""The page in Firefox: a link replays its script to the same gray levels as
vormwaas-render --script writes for the same lines."""
import shutil
import time
import urllib.parse

import pytest

from conftest import run_render
from marionette import Firefox

LINKS = [
    ["new-triangle", "kind gauss", "fuzziness 20", "optics"],
    ["define-circle 61 124 261 124", "angle 270", "circle"],
    ["pixel-size 3", "throw", "fuzziness 15", "fuzz"],
]


@pytest.fixture(scope="module")
def firefox():
    if not shutil.which("firefox-esr"):
        pytest.fail("firefox-esr is not installed: tools/install-deps.sh --web installs it")
    browser = Firefox()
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
