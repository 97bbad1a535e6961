"""The page as a visitor meets it: a link that cannot be replayed says why in
the page and leaves it usable; a long replay shows how far it got and stops
on "Cancel" with the picture and the session of the lines that ran; the
fuzziness slider says the kernel width it gives; the picture asks for the
mouse definition's two presses. Controls are found by their accessible
names, as a screen reader finds them."""
import base64
import re
import urllib.parse
import zlib

import numpy as np
import pytest
from selenium.webdriver.common.by import By

from conftest import Page, run_render
from test_page import Session


def link(site_url, lines):
    return site_url + "#script=" + urllib.parse.quote("\n".join(lines))


@pytest.fixture
def session(driver, site_url, tmp_path):
    return Session(driver, site_url, tmp_path / "downloads")


def run_render_picture(render_program, lines, folder):
    run_render(render_program, lines + ["save"], folder)
    return (folder / "vaagbld.bmp").read_bytes()


@pytest.mark.parametrize("fragment, expected", [
    pytest.param("%ZZ%E0%A4%A", '"%ZZ" at character 1 after #script= is not % followed by two hexadecimal digits',
                 id="bad-escape"),
    pytest.param("new-triangle%0A%E0%A4", "the bytes %0A%E0%A4 at character 13 after #script= are not UTF-8 text",
                 id="not-utf-8"),
    pytest.param("%", '"%" at character 1 after #script= is not % followed by two hexadecimal digits',
                 id="lone-percent"),
    pytest.param(urllib.parse.quote("new-triangle\nfrobnicate 3\noptics\nfuzziness 99"), None, id="bad-lines"),
])
def test_bad_link_says_why_and_the_page_stays_usable(driver, site_url, render_program, tmp_path, fragment, expected):
    page = Session(driver, site_url + "#script=" + fragment, tmp_path / "downloads")
    alert = driver.find_element(By.CSS_SELECTOR, "[role='alert']")
    assert alert.is_displayed()
    if expected is None:  # lines the script reader refuses: the headless replay's messages
        messages = run_render(render_program, urllib.parse.unquote(fragment).splitlines(), tmp_path / "render")
        assert len(messages) == 2
        assert page.messages() == messages
        assert alert.text == f"This link's script has errors: {messages[0]} (and 1 more, listed under Messages)."
    else:
        assert alert.text == f"This link cannot be replayed: {expected}. The page starts as the panel opens."
        assert page.messages() == []
        recorded = page.js("return document.getElementById('script').value").splitlines()
        assert [line for line in recorded if not line.startswith("#")] == []  # nothing ran
    # A command still runs and leaves what it leaves in a fresh panel.
    page.click_command("New Triangle", "Line Segments")
    assert page.named("button", "Do the Fuzzy Optics").is_enabled()
    assert page.error_texts() == []


def test_long_link_replay_stops_on_cancel_with_the_lines_that_ran(driver, site_url, render_program, tmp_path):
    lines = ["pixels 999", "pixel-size 100", "fuzziness 50"] + ["throw", "fuzz"] * 1000
    page = Session(driver, link(site_url, lines), tmp_path / "downloads", wait_ready=False)
    page.wait(lambda: page.js("return document.getElementById('replay-bar').hidden") is False)
    progress = page.named("progress", "Replaying the script")
    assert progress.aria_role == "progressbar"
    assert progress.get_attribute("max") == str(len(lines))
    page.wait(lambda: float(progress.get_attribute("value")) >= 5)
    page.named("button", "Cancel").click()
    page.wait_ready()
    assert not progress.is_displayed()
    status = driver.find_element(By.ID, "replay-status")
    assert status.get_attribute("role") == "status"
    done, total = map(int, re.search(r"^Replay cancelled after line (\d+) of (\d+):", status.text).groups())
    assert total == len(lines) and 5 <= done < total

    # The picture, the controls, the availability and the recorded session
    # are those of the first `done` lines, as the headless replay has them.
    recorded = page.js("return document.getElementById('script').value").splitlines()
    assert page.js("return document.getElementById('fuzziness').value") == "50"
    fuzz_refused = run_render(render_program, lines[:done] + ["fuzz"], tmp_path / "availability")
    assert page.named("button", "Do the Pixel Fuzzying").is_enabled() == (fuzz_refused == [])
    page_bmp = page.save_picture()  # a command after the cancel
    assert page_bmp == run_render_picture(render_program, lines[:done], tmp_path / "ran")
    assert run_render_picture(render_program, recorded, tmp_path / "recorded") == page_bmp
    assert page.error_texts() == []


def test_slider_says_the_kernel_width_for_the_shown_tab(session):
    slider = session.driver.find_element(By.ID, "fuzziness")
    assert slider.accessible_name == "Amount of Fuzzyness :"
    # Positions are tenths of a pixel, whole pixels for the skewed Gaussian.
    for tab, position, width in [("Brute Force", 10, "σ = 1 px"), ("Line Segments", 25, "σ = 2.5 px"),
                                 ("Circles", 3, "σ = 0.3 px"), ("Skewed", 3, "σ = 3 px"),
                                 ("Skewed", 50, "σ = 50 px"), ("Line Segments", 50, "σ = 5 px")]:
        session.tab(tab)
        session.slider("fuzziness", position)
        assert session.driver.find_element(By.ID, "fuzziness-width").text == width
        assert slider.get_attribute("aria-valuetext").startswith(f"{position}, {width}")


@pytest.mark.parametrize("tab, verb, render", [("Circles", "define-circle", "Do the Fuzzy Circle"),
                                               ("Skewed", "define-skewed", "Show Skewed Gaussian")])
def test_picture_asks_for_two_presses_and_reads_the_new_density(session, render_program, tmp_path, tab, verb,
                                                                  render):
    hint = session.driver.find_element(By.ID, "press-hint")
    assert hint.get_attribute("aria-live") == "polite"
    assert hint.text == ""
    session.click_command("Using Mouse to Define", tab)
    assert hint.text == "Press the first point on the picture."
    session.press(100, 60, "right")  # not taken
    assert hint.text == "Press the first point on the picture."
    session.press(100, 60)
    assert hint.text == "Press the second point on the picture."
    session.press(220, 190)
    assert hint.text == ""

    # The readout shows the pixel last pressed, and after the render its
    # density as the headless replay computes it.
    readout = session.driver.find_element(By.ID, "under-cursor")
    assert readout.text.startswith("(220, 190): gray level 0,")
    session.click_command(render, tab)
    run_render(render_program, [f"{verb} 100 60 220 190", verb.split("-")[1], "save shown.npy"], tmp_path)
    density = float(np.load(tmp_path / "shown.npy")[190, 220])
    assert readout.text.startswith(f"(220, 190): density {density!r}, gray level ")


def test_scene_link_with_a_byte_order_mark_renders_as_the_command_line_reads_the_file(driver, site_url,
                                                                                       render_program, tmp_path):
    from test_page import ScenePage
    from conftest import scene_files
    text = '{"objects": [{"shape": "triangle", "points": [[20, 30], [300, 60], [150, 230]], "kernel": "gauss"}]}'
    marked = tmp_path / "marked.json"
    marked.write_bytes(b"\xef\xbb\xbf" + text.encode())
    expected = scene_files(render_program, marked, tmp_path / "render")
    page = ScenePage(driver, site_url + "#scene=%EF%BB%BF" + urllib.parse.quote(text, safe=""), tmp_path / "link")
    page.wait_rendered()
    assert page.alert() == "" and page.js("return document.getElementById('alert').textContent") == ""
    assert page.files()[1:] == list(expected)


def test_deflated_link_past_the_pages_limit_is_too_large(driver, site_url, tmp_path):
    """600 MB of text deflated to under a megabyte: refused by its size once
    256 MiB are inflated, and the page stays usable."""
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = b" " * 2 ** 20
    packed = b"".join([deflate.compress(b'{"objects": [')] + [deflate.compress(chunk) for _ in range(600)] +
                      [deflate.compress(b"]}"), deflate.flush()])
    encoded = base64.urlsafe_b64encode(packed).decode().rstrip("=")
    page = Page(driver, site_url + "#scene-deflate=" + encoded, tmp_path / "downloads")
    assert page.js("return document.getElementById('alert').textContent") == (
        "This link's scene cannot be opened: the scene after #scene-deflate= is too large: it inflates to more than "
        "268435456 bytes (256 MiB), the most the page reads from a link. The page starts with an empty scene.")
    page.click_command("New Triangle", "Line Segments")
    assert page.named("button", "Do the Fuzzy Optics").is_enabled()
