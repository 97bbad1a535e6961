"""The page against the headless replay: the same lines, done as a user does
them in Chromium (real clicks on the buttons, keys on the sliders and spin
edits, presses on the canvas), must give the same BMP bytes and the same
messages as vormwaas-render --script --keep-going; so must the session's
recorded script and its link."""
import io
import json
import math
import re
import subprocess
import urllib.parse

import numpy
import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

from conftest import ROOT, Page, run_render, scene_files, scene_refusal

WIDTH, HEIGHT = 322, 248

# Each button's caption and tab by its script verb.
BUTTONS = {
    "new-segment": ("New Line Segment", "Line Segments"),
    "new-triangle": ("New Triangle", "Line Segments"),
    "optics": ("Do the Fuzzy Optics", "Line Segments"),
    "define-circle": ("Using Mouse to Define", "Circles"),
    "circle": ("Do the Fuzzy Circle", "Circles"),
    "throw": ("Throw Random Pixels", "Brute Force"),
    "fuzz": ("Do the Pixel Fuzzying", "Brute Force"),
    "save": ("Save Picture", "Brute Force"),
    "define-skewed": ("Using Mouse to Define", "Skewed"),
    "skewed": ("Show Skewed Gaussian", "Skewed"),
}
MOUSE = {"left": MouseButton.LEFT, "middle": MouseButton.MIDDLE, "right": MouseButton.RIGHT}

SESSIONS = [
    pytest.param(["new-segment", "optics"], id="segment-cauchy"),
    pytest.param(["new-segment", "new-triangle", "fuzziness 3", "optics", "new-segment", "fuzziness 50", "optics"],
                 id="triangle-then-segment-cauchy"),
    pytest.param(["new-triangle", "kind gauss", "fuzziness 20", "optics"], id="triangle-gauss"),
    pytest.param(["new-segment", "kind gauss", "optics", "kind cauchy", "fuzziness 1", "optics"],
                 id="segment-gauss-then-cauchy"),
    pytest.param(["new-triangle", "save"], id="outline"),
    pytest.param(["press 10 10", "define-circle", "press 61 124 middle", "press 5 5 right", "press 261 124",
                  "angle 270", "circle"], id="arc-middle-and-right-presses"),
    pytest.param(["define-skewed", "press 100 60", "press 220 190", "fuzziness 12", "skewed"], id="skewed"),
    pytest.param(["define-circle", "press 50 50", "define-skewed", "press 250 200"], id="re-armed-keeps-first-point"),
    pytest.param(["pixel-size 3", "pixels 50", "throw", "fuzziness 15", "fuzz"], id="throw-and-fuzz"),
    pytest.param(["pixels 999", "pixel-size 1", "throw", "fuzziness 1", "fuzz", "throw"], id="throw-most-smallest"),
    pytest.param(["new-segment", "optics", "define-circle", "press 100 100", "press 100 100", "circle"],
                 id="fault-arc-of-radius-0"),
    pytest.param(["define-skewed", "press 30 40", "press 30 40", "fuzziness 5", "skewed"],
                 id="fault-skewed-without-direction"),
]


class Session(Page):
    def slider(self, element_id, value):
        """Home, then pages and steps: the keys a user presses."""
        slider = self.driver.find_element(By.ID, element_id)
        slider.send_keys(Keys.HOME)
        low = int(slider.get_attribute("min"))
        pages, steps = divmod(value - low, int(slider.get_attribute("data-page")))
        slider.send_keys(*([Keys.PAGE_UP] * pages + [Keys.ARROW_RIGHT] * steps))
        assert slider.get_attribute("value") == str(value)

    def spin(self, element_id, value):
        spin = self.driver.find_element(By.ID, element_id)
        step = int(spin.get_attribute("data-step"))
        while int(spin.get_attribute("aria-valuenow")) != value:
            now = int(spin.get_attribute("aria-valuenow"))
            spin.send_keys(Keys.ARROW_UP if value > now else Keys.ARROW_DOWN)
            assert abs(value - now) >= step or value in (1, int(spin.get_attribute("aria-valuemax"))), \
                "the table asks for a value the arrows cannot reach"

    def press(self, x, y, button="left"):
        canvas = self.driver.find_element(By.ID, "picture")
        rect = self.js("const r = arguments[0].getBoundingClientRect(); return [r.width, r.height]", canvas)
        scale = rect[0] / WIDTH
        # From the canvas's centre to the middle of the pixel.
        dx, dy = (x + 0.5) * scale - rect[0] / 2, (y + 0.5) * scale - rect[1] / 2
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to(canvas, int(dx), int(dy)).pointer_down(MOUSE[button]).pointer_up(MOUSE[button])
        actions.perform()

    def do(self, line):
        """One script line, done in the page; the error texts it shows."""
        words = line.split()
        verb, args = words[0], words[1:]
        if verb == "fuzziness":
            self.slider("fuzziness", int(args[0]))
        elif verb == "angle":
            self.tab("Circles")
            self.slider("angle", int(args[0]))
        elif verb == "kind":
            self.tab("Line Segments").find_element(By.XPATH, f".//label[normalize-space()='{args[0].title()}']").click()
        elif verb in ("pixels", "pixel-size"):
            self.tab("Brute Force")
            self.spin(verb if verb == "pixels" else "pixel-size", int(args[0]))
        elif verb == "press":
            self.press(int(args[0]), int(args[1]), *args[2:])
        elif verb == "save":
            self.save_picture()
        else:
            caption, tab = BUTTONS[verb]
            self.click_command(caption, tab)
        return self.error_texts()


def strip_line(message):
    """"line 5: circle: Floating point division by zero" -> the dialog's text."""
    return re.sub(r"^line \d+: [a-z-]+: ", "", message)


@pytest.fixture
def session(driver, site_url, tmp_path):
    return Session(driver, site_url, tmp_path / "downloads")


@pytest.mark.parametrize("lines", SESSIONS)
def test_session_gives_the_replays_bytes_and_messages(session, render_program, tmp_path, lines):
    shown = []
    for line in lines:
        shown += session.do(line)
    page_bmp = session.save_picture()
    expected_messages = run_render(render_program, lines + ["save"], tmp_path / "render")
    assert shown == [strip_line(m) for m in expected_messages]
    assert page_bmp == (tmp_path / "render" / "vaagbld.bmp").read_bytes()

    # The session as the page wrote it down replays to the same picture.
    script = session.driver.find_element(By.ID, "script").get_attribute("value")
    assert script.startswith("# Vormwaas ")
    recorded_messages = run_render(render_program, script.splitlines(), tmp_path / "recorded")
    assert [strip_line(m) for m in recorded_messages] == shown
    assert (tmp_path / "recorded" / "vaagbld.bmp").read_bytes() == page_bmp

    # So does its link, opened afresh.
    link = session.driver.find_element(By.ID, "session-link").get_attribute("href")
    assert "#script=" in link
    again = Page(session.driver, link, tmp_path / "link-downloads")
    assert again.download("vaagbld.bmp", lambda: again.button("Save Picture", "Brute Force").click()) == page_bmp


REPLAYED = [
    "optics                 # not available yet",
    "fuzziness 60",
    "new-triangle",
    "fuzziness 7",
    "optics",
    "save first.bmp",
    "define-circle 61 124 261 124",
    "angle 90",
    "save arc-outline.npy",
    "throw",
    "pixel-size 2",
    "fuzz",
]


def test_pasted_script_replays_as_the_headless_replay(session, render_program, tmp_path):
    text = session.driver.find_element(By.ID, "replay-text")
    text.send_keys("\n".join(REPLAYED))
    before = session.commands_done()
    session.driver.find_element(By.XPATH, "//button[normalize-space()='Replay Script']").click()
    session.wait(lambda: session.commands_done() > before)
    expected = run_render(render_program, REPLAYED, tmp_path / "render")
    assert session.messages() == expected
    assert len(expected) == 2  # the unavailable command and the bad line, reported and passed over
    # The replay left the controls as its lines set them.
    assert session.driver.find_element(By.ID, "fuzziness").get_attribute("value") == "7"
    assert session.driver.find_element(By.ID, "angle").get_attribute("value") == "90"
    assert session.driver.find_element(By.ID, "pixel-size").get_attribute("aria-valuenow") == "2"
    # Its saves are offered as files, byte for byte the replay's.
    links = {a.text.split(" ")[0]: a for a in session.driver.find_elements(By.CSS_SELECTOR, "#files a")}
    assert sorted(links) == ["arc-outline.npy", "first.bmp"]
    for name, link in links.items():
        assert session.download(name, link.click) == (tmp_path / "render" / name).read_bytes()
    assert session.save_picture() == run_render_picture(render_program, REPLAYED, tmp_path / "final")


def run_render_picture(render_program, lines, folder):
    run_render(render_program, lines + ["save"], folder)
    return (folder / "vaagbld.bmp").read_bytes()


def test_start_state_captions_and_availability(session):
    page = session
    expected = {1: True, 2: False, 3: True, 4: True, 5: True, 6: True, 7: False, 8: False, 9: False, 10: True}
    for number, available in expected.items():
        button = page.driver.find_element(By.CSS_SELECTOR, f"button[data-button='{number}']")
        assert button.is_enabled() == available, number
    selected = page.driver.find_element(By.CSS_SELECTOR, "[role='tab'][aria-selected='true']")
    assert selected.text == "Brute Force"
    # Every control is found by its caption, as a screen reader names it.
    for caption, tab in BUTTONS.values():
        assert page.button(caption, tab).accessible_name == caption
    controls = {"fuzziness": ("Amount of Fuzzyness :", "Skewed"), "angle": ("Angle in Degrees :", "Circles"),
                "pixels": ("Number of Pixels :", "Brute Force"), "pixel-size": ("Pixel Size : ", "Brute Force")}
    for element_id, (caption, tab) in controls.items():
        page.tab(tab)
        assert page.driver.find_element(By.ID, element_id).accessible_name == caption
    group = page.tab("Line Segments").find_element(By.TAG_NAME, "fieldset")
    assert group.accessible_name == " Kind of Fuzzying : "


def test_widgets_span_the_script_readers_ranges_on_the_replays_picture(session, render_program, tmp_path):
    """The sliders and spin edits reach exactly the values a script line may
    set, and the canvas is as large as the headless replay's picture."""
    verbs = ["fuzziness", "angle", "pixel-size", "pixels"]  # each also its widget's id
    messages = run_render(render_program, [f"{verb} -1" for verb in verbs] + ["save start.pgm"], tmp_path)
    ranges = [re.search(r"out of range (\d+)-(\d+)$", message).groups() for message in messages]
    assert len(ranges) == len(verbs)
    shown = session.js("""return arguments[0].map((id) => {
        const e = document.getElementById(id);
        return e.type === 'range' ? [e.min, e.max] : [e.getAttribute('aria-valuemin'), e.getAttribute('aria-valuemax')];
      });""", verbs)
    assert [tuple(r) for r in shown] == ranges
    assert session.js("return [document.getElementById('angle-min').textContent, "
                      "document.getElementById('angle-max').textContent]") == list(ranges[1])
    width, height = (tmp_path / "start.pgm").read_bytes().split(b"\n")[2].split()
    assert session.js("const c = document.getElementById('picture'); return [c.width, c.height]") == \
        [int(width), int(height)]


def test_busy_bracket_disables_every_button_while_a_command_runs(session):
    session.js("""
        window.seen = [];
        new MutationObserver(() => window.seen.push([document.body.dataset.state,
            [...document.querySelectorAll('button[data-button]')].filter(b => !b.disabled).length]))
          .observe(document.body, {attributes: true, attributeFilter: ['data-state']});""")
    session.do("throw")
    assert session.js("return window.seen") == [["busy", 0], ["idle", 7]]


def test_keyboard_alone_defines_and_renders_a_circle(session, render_program, tmp_path):
    tab = session.driver.find_element(By.XPATH, "//*[@role='tab'][normalize-space()='Brute Force']")
    tab.send_keys(Keys.ARROW_LEFT)  # to "Circles", focused and shown
    assert session.driver.switch_to.active_element.text == "Circles"
    define = session.driver.find_element(By.XPATH, "//*[@id='sheet-2']//button[normalize-space()='Using Mouse to Define']")
    define.send_keys(Keys.ENTER)
    session.wait(lambda: session.commands_done() == 1)
    canvas = session.driver.find_element(By.ID, "picture")
    canvas.send_keys(Keys.ENTER)  # the cross starts in the middle: (161, 124)
    canvas.send_keys(Keys.SHIFT, *([Keys.ARROW_RIGHT] * 5), Keys.NULL, Keys.ENTER)
    circle = session.driver.find_element(By.XPATH, "//button[normalize-space()='Do the Fuzzy Circle']")
    assert circle.is_enabled()
    assert session.js("return document.getElementById('script').value").splitlines()[-2:] == \
        ["press 161 124 left", "press 211 124 left"]


# --- the scene section ------------------------------------------------------------------

class ScenePage(Page):
    WAIT = 60.0

    def canvas(self):
        return self.named("canvas", self.js("return document.getElementById('scene-picture').ariaLabel"))

    def press(self, x, y, double=False):
        actions = self.aim(x, y)
        (actions.double_click() if double else actions.click()).perform()

    def aim(self, x, y):
        """The pointer moved over pixel (x, y) of the scene's picture."""
        canvas = self.driver.find_element(By.ID, "scene-picture")
        self.js("arguments[0].scrollIntoView({block: 'center'})", canvas)
        left, top, width, height = self.js(
            "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height]", canvas)
        scale = width / int(canvas.get_attribute("width"))
        # WebDriver aims from the element's centre, floored to whole CSS pixels;
        # the first whole CSS pixel at or after the pixel's start lies in it.
        dx = math.ceil(left + x * scale) - math.floor(left + width / 2)
        dy = math.ceil(top + y * scale) - math.floor(top + height / 2)
        return ActionChains(self.driver).move_to_element_with_offset(canvas, dx, dy)

    def shape(self, caption):
        Select(self.named("select", "Shape")).select_by_visible_text(caption)

    def field(self, name, text):
        field = self.named("input", name)
        field.clear()
        field.send_keys(text)

    def select_object(self, number):
        Select(self.named("select", "Objects")).select_by_index(number - 1)

    def render(self):
        before = self.status()
        self.named("button", "Render Scene").click()
        self.wait(lambda: self.status() != before or self.alert(), self.WAIT)
        self.wait(lambda: self.js("return !document.getElementById('scene').hasAttribute('aria-busy')"), self.WAIT)

    def status(self):
        return self.driver.find_element(By.ID, "scene-status").text

    def alert(self):
        return self.driver.find_element(By.ID, "scene-alert").text

    def wait_rendered(self):
        self.wait(lambda: self.status().startswith("Rendered") or self.alert(), self.WAIT)

    def files(self):
        """The scene, its densities and its picture as the page downloads them."""
        return [self.download(name, self.named("button", caption).click) for name, caption in (
            ("scene.json", "Download Scene (.json)"), ("scene.npy", "Download Scene Densities (.npy)"),
            ("scene.bmp", "Download Scene Picture (.bmp)"))]

    def pick(self, path):
        self.named("input", "Open Scene File", shown=False).send_keys(str(path))

    def levels(self):
        """The scene picture's red channel, as a hash-free list."""
        return self.js("""const c = document.getElementById('scene-picture');
            return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 4 === 0));""")


@pytest.fixture
def scene_page(driver, site_url, tmp_path):
    return ScenePage(driver, site_url, tmp_path / "downloads")


def draw_chain_and_point(page):
    """A Cauchy polyline by presses and Enter, a Gauss point made heavier."""
    page.shape("Polyline (Enter ends)")
    for x, y in ((20, 200), (100, 40), (200, 150), (300, 30)):
        page.press(x, y)
    page.driver.switch_to.active_element.send_keys(Keys.ENTER)
    page.shape("Point")
    Select(page.named("select", "Kernel")).select_by_visible_text("Gauss")
    page.field("Width σ (pixels)", "6")
    page.field("Weight", "20")
    page.press(60, 60)
    page.select_object(1)
    page.field("Weight", "-0.5")
    return [{"shape": "polyline", "points": [[20, 200], [100, 40], [200, 150], [300, 30]], "kernel": "cauchy",
             "sigma": 2, "weight": -0.5},
            {"shape": "point", "points": [[60, 60]], "kernel": "gauss", "sigma": 6, "weight": 20}], [WIDTH, HEIGHT]


def draw_with_the_keyboard(page):
    """A segment placed with the cross alone, a polygon ended by a double
    click, an arc; then the segment removed and the arc moved first."""
    page.shape("Segment (2 points)")
    canvas = page.driver.find_element(By.ID, "scene-picture")
    canvas.send_keys(Keys.SPACE)  # the cross starts in the middle: (161, 124)
    canvas.send_keys(Keys.SHIFT, *([Keys.ARROW_RIGHT] * 3), Keys.NULL, Keys.ARROW_UP, Keys.ENTER)
    page.shape("Polygon (Enter ends)")
    page.field("Width σ (pixels)", "1.5")
    for x, y in ((30, 30), (150, 20), (120, 140)):
        page.press(x, y)
    page.press(40, 120, double=True)
    page.shape("Arc (a diameter's 2 ends)")
    page.field("Arc's degrees", "270")
    page.press(150, 124)
    page.press(280, 124)
    page.select_object(1)
    page.named("button", "Remove").click()
    page.select_object(2)
    page.named("button", "Move Up").click()
    return [{"shape": "arc", "points": [[150, 124], [280, 124]], "sigma": 1.5, "degrees": 270, "weight": 1},
            {"shape": "polygon", "points": [[30, 30], [150, 20], [120, 140], [40, 120]], "kernel": "cauchy",
             "sigma": 1.5, "weight": 1}], [WIDTH, HEIGHT]


def draw_skewed_and_gauss_triangle(page):
    """On a picture of a size of its own."""
    page.field("Picture width", "400")
    page.field("Picture height", "300")
    page.named("select", "Shape").click()  # leaves the field: its change
    assert page.canvas().accessible_name == "The scene's picture, 400 by 300 pixels"
    page.shape("Skewed Gaussian (axis, 2 points)")
    page.field("Width σ (pixels)", "9")
    page.press(100, 60)
    page.press(220, 190)
    page.shape("Triangle (3 points)")
    Select(page.named("select", "Kernel")).select_by_visible_text("Gauss")
    page.field("Width σ (pixels)", "3")
    page.field("Weight", "4")
    for x, y in ((10, 290), (160, 10), (390, 240)):
        page.press(x, y)
    return [{"shape": "skewed", "points": [[100, 60], [220, 190]], "sigma": 9, "weight": 1},
            {"shape": "triangle", "points": [[10, 290], [160, 10], [390, 240]], "kernel": "gauss", "sigma": 3,
             "weight": 4}], [400, 300]


OUTER_RING = [[40, 30], [260, 40], [240, 210], [60, 200]]
HOLE = [[100, 80], [190, 90], [150, 160]]  # turning the same way as the outer ring


def draw_region_with_a_hole(page):
    """A Gauss region: its outer ring pressed, a hole started by the button
    and pressed, another started by H and left empty, Enter; then a point."""
    page.shape("Region (Enter ends)")
    Select(page.named("select", "Kernel")).select_by_visible_text("Gauss")
    page.field("Width σ (pixels)", "5")
    for x, y in OUTER_RING:
        page.press(x, y)
    page.named("button", "Start a Hole").click()
    for x, y in HOLE:
        page.press(x, y)
    canvas = page.driver.find_element(By.ID, "scene-picture")
    canvas.send_keys("h")
    canvas.send_keys(Keys.ENTER)
    page.shape("Point")
    page.press(150, 120)
    return [{"shape": "region", "rings": [OUTER_RING, HOLE], "kernel": "gauss", "sigma": 5, "weight": 1},
            {"shape": "point", "points": [[150, 120]], "kernel": "gauss", "sigma": 5, "weight": 1}], [WIDTH, HEIGHT]


@pytest.mark.parametrize("draw", [draw_chain_and_point, draw_with_the_keyboard, draw_skewed_and_gauss_triangle,
                                  draw_region_with_a_hole],
                         ids=["chain-and-point", "keyboard-polygon-arc", "skewed-gauss-triangle", "region-with-a-hole"])
def test_drawn_scene_gives_the_command_lines_bytes(scene_page, render_program, tmp_path, draw):
    expected_objects, size = draw(scene_page)
    scene_page.render()
    assert scene_page.alert() == ""
    assert scene_page.status().startswith(f"Rendered {len(expected_objects)} ")
    scene_json, npy, bmp = scene_page.files()
    # The presses landed on the pixels pressed, and the fields went into the file.
    scene = json.loads(scene_json)
    assert scene["size"] == size
    assert scene["objects"] == expected_objects
    (tmp_path / "scene.json").write_bytes(scene_json)
    assert (npy, bmp) == scene_files(render_program, tmp_path / "scene.json", tmp_path / "render")
    # The readout reads the densities the file holds.
    scene_page.canvas()  # named as a picture of its size
    x, y = expected_objects[-1]["points"][0]
    scene_page.aim(x, y).perform()
    density = float(re.search(r"density (\S+),", scene_page.driver.find_element(By.ID, "scene-under-cursor").text)[1])
    assert density == numpy.load(io.BytesIO(npy))[y, x]


def test_region_fills_its_ring_not_its_hole_and_reads_back_from_its_link_and_file(scene_page, render_program,
                                                                                   tmp_path):
    draw_region_with_a_hole(scene_page)
    in_fill = "return document.querySelector('#scene-outlines .region').isPointInFill(new DOMPoint(arguments[0], arguments[1]))"
    # The hole turns as the outer ring does; the overlay still leaves it open.
    for (x, y), filled in (((60, 50), True), ((230, 190), True), ((147, 110), False), ((10, 10), False),
                           ((300, 230), False)):
        assert scene_page.js(in_fill, x + 0.5, y + 0.5) == filled, (x, y)
    assert scene_page.driver.find_element(By.CSS_SELECTOR, "#scene-objects option").text.startswith(
        "1. region, 2 rings of 7 points, gauss, σ 5 px")
    scene_page.render()
    drawn = scene_page.files()
    link = scene_page.driver.find_element(By.ID, "scene-link").get_attribute("href")
    again = ScenePage(scene_page.driver, link, tmp_path / "again")
    again.wait_rendered()
    assert again.files() == drawn
    # The cross table's regions, holes overlapping and a ring closed again among them, picked as a file.
    regions = ROOT / "tests" / "cross" / "scenes" / "regions.json"
    again.pick(regions)
    again.wait(lambda: again.status().startswith("Rendered 5 objects, 131 by 97 "), again.WAIT)
    assert again.files()[1:] == list(scene_files(render_program, regions, tmp_path / "regions"))
    assert [o["rings"] for o in json.loads(again.files()[0])["objects"]] == [
        o["rings"] for o in json.loads(regions.read_text())["objects"]]
    assert len(again.driver.find_elements(By.CSS_SELECTOR, "#scene-outlines .region")) == 5


def test_scene_link_and_picked_file_render_to_the_command_lines_bytes(scene_page, render_program, tmp_path):
    example = ROOT / "examples" / "scenes" / "nested.json"
    expected = scene_files(render_program, example, tmp_path / "render")
    url = scene_page.driver.current_url.split("#")[0]
    linked = ScenePage(scene_page.driver, url + "#scene=" + urllib.parse.quote(example.read_text(), safe=""),
                       tmp_path / "link")
    linked.wait_rendered()
    assert linked.alert() == "" and linked.js("return document.getElementById('alert').textContent") == ""
    assert linked.files()[1:] == list(expected)
    # The page's own link carries the scene: opened afresh, the same picture.
    link = linked.driver.find_element(By.ID, "scene-link").get_attribute("href")
    again = ScenePage(linked.driver, link, tmp_path / "again")
    again.wait_rendered()
    assert again.files()[1:] == list(expected)
    # A file picked: its own size and objects, rendered.
    streets = ROOT / "examples" / "scenes" / "streets.json"
    again.pick(streets)
    file = json.loads(streets.read_text())
    width, height = file.get("size", [WIDTH, HEIGHT])
    again.wait(lambda: again.status().startswith(f"Rendered {len(file['objects'])} objects, {width} by {height} "),
               again.WAIT)
    expected = scene_files(render_program, streets, tmp_path / "streets")
    assert again.files()[1:] == list(expected)
    # So big a scene's link is deflated, and gives the same picture.
    again.wait(lambda: "#scene-deflate=" in again.driver.find_element(By.ID, "scene-link").get_attribute("href"))
    link = again.driver.find_element(By.ID, "scene-link").get_attribute("href")
    assert len(link) < len(urllib.parse.quote(streets.read_text(), safe="")) / 2
    deflated = ScenePage(again.driver, link, tmp_path / "deflated")
    deflated.wait_rendered()
    assert deflated.files()[1:] == list(expected)


BAD_SCENES = [
    pytest.param('{"objects": [{"shape": "segment", "points": [[0, 0], [9, 9]], "sigma": -1}]}', id="sigma-not-above-0"),
    pytest.param('{"objects": [{"shape": "segment", "points": [[0, 0], [9, 9]], "colour": "red"}]}', id="unknown-field"),
    pytest.param('{"size": [322, 248], "objects": [\n  {"shape": "arc", "points": [[1, 2]]}', id="not-json"),
    pytest.param('{"objects": [{"shape": "point", "points": [[5, 5]], "weight": 1e400}]}', id="past-a-double"),
]


@pytest.mark.parametrize("text", BAD_SCENES)
def test_bad_scene_file_and_link_say_the_command_lines_message(scene_page, render_program, tmp_path, text):
    bad = tmp_path / "bad.json"
    bad.write_text(text)
    message = scene_refusal(render_program, bad)
    draw_chain_and_point(scene_page)
    scene_page.render()
    before = scene_page.levels()
    scene_page.pick(bad)
    scene_page.wait(lambda: scene_page.alert() != "")
    assert scene_page.alert() == f"bad.json cannot be opened: {message}"
    # The scene and its picture stay as they were.
    assert len(scene_page.js("return document.getElementById('scene-objects').options")) == 2
    assert scene_page.levels() == before
    # The same text as a link: said at the top, and the page stays usable.
    url = scene_page.driver.current_url.split("#")[0]
    linked = ScenePage(scene_page.driver, url + "#scene=" + urllib.parse.quote(text, safe=""), tmp_path / "link")
    assert linked.js("return document.getElementById('alert').textContent") == \
        f"This link's scene cannot be opened: {message}. The page starts with an empty scene."
    draw_chain_and_point(linked)
    linked.render()
    assert linked.status().startswith("Rendered 2 objects")


def test_badly_encoded_scene_link_is_said_and_the_page_stays_usable(scene_page, tmp_path):
    url = scene_page.driver.current_url.split("#")[0]
    page = ScenePage(scene_page.driver, url + "#scene=%7B%22objects%22%3A%5B%5D%zz", tmp_path / "link")
    assert page.js("return document.getElementById('alert').textContent") == (
        "This link's scene cannot be opened: \"%zz\" at character 26 after #scene= is not % followed by two "
        "hexadecimal digits. The page starts with an empty scene.")
    draw_chain_and_point(page)
    page.render()
    assert page.status().startswith("Rendered 2 objects")
    page = ScenePage(scene_page.driver, url + "#scene-deflate=Q1YqzqxKVbJSiDY20FEwMojVUVDKT8pKTS4pBgnG1g",
                     tmp_path / "deflated")  # cut short
    assert page.js("return document.getElementById('alert').textContent") == (
        "This link's scene cannot be opened: the text after #scene-deflate= is not a deflated scene in base64url. "
        "The page starts with an empty scene.")
    assert page.named("button", "Render Scene").is_enabled()


def test_cancelled_scene_render_leaves_the_picture_as_it_was(scene_page, tmp_path):
    draw_chain_and_point(scene_page)
    scene_page.render()
    before_levels = scene_page.levels()
    before_npy = scene_page.download("scene.npy", scene_page.named("button", "Download Scene Densities (.npy)").click)
    # A Cauchy polyline of 30,000 edges: each edge is evaluated at every pixel.
    big = tmp_path / "big.json"
    big.write_text(json.dumps({"objects": [{"shape": "polyline", "sigma": 3,
                                            "points": [[i % 322, (7 * i) % 248] for i in range(30001)]}]}))
    scene_page.pick(big)
    cancel = scene_page.driver.find_element(By.ID, "cancel-scene")
    scene_page.wait(cancel.is_displayed, 20)
    assert scene_page.named("button", "Cancel") == cancel
    progress = scene_page.named("progress", "Rendering the scene")
    assert 0 <= float(progress.get_attribute("value")) < HEIGHT
    cancel.click()
    scene_page.wait(lambda: scene_page.status().startswith("Render cancelled"), 20)
    assert not cancel.is_displayed()
    assert scene_page.levels() == before_levels
    assert scene_page.download("scene.npy", scene_page.named("button", "Download Scene Densities (.npy)").click) == \
        before_npy
    # The big scene is the one in the list, and the page still renders.
    assert len(scene_page.js("return document.getElementById('scene-objects').options")) == 1
    assert scene_page.named("button", "Render Scene").is_enabled()


def test_scene_controls_have_names(scene_page):
    for css, names in {"button": ["Move Up", "Move Down", "Remove", "Render Scene", "Download Scene (.json)",
                                  "Copy Scene Link"],
                       "input": ["Picture width", "Picture height", "Width σ (pixels)", "Weight", "Show outlines",
                                 "Range from", "Range to"],
                       "select": ["Shape", "Objects", "Kernel", "Colour map"]}.items():
        for name in names:
            scene_page.named(css, name)
    scene_page.named("input", "Open Scene File", shown=False)
    assert scene_page.canvas().get_attribute("role") == "img"
    assert scene_page.canvas().accessible_name == f"The scene's picture, {WIDTH} by {HEIGHT} pixels"


def test_show_outlines_box_hides_and_shows_the_outlines(scene_page):
    draw_chain_and_point(scene_page)
    box = scene_page.named("input", "Show outlines")
    shown = lambda: [o.is_displayed() for o in scene_page.driver.find_elements(By.CSS_SELECTOR, "#scene-outlines .outline")]
    assert shown() == [True, True]
    box.click()
    assert shown() == [False, False]
    # A new object drawn while the box is off stays hidden too.
    scene_page.shape("Point")
    scene_page.press(200, 200)
    assert shown() == [False, False, False]
    box.click()
    assert shown() == [True, True, True]


def test_render_fault_is_the_first_in_row_order_whichever_band_finds_it(scene_page, render_program, tmp_path):
    """Two points whose weighted densities overflow, the later object in the
    top rows: the workers' bands end in any order, but the message is the
    command line's, the fault of the first row."""
    faulty = tmp_path / "faulty.json"
    point = '{{"shape": "point", "points": [[{}, {}]], "kernel": "gauss", "sigma": 0.3, "weight": 1.7e308}}'
    faulty.write_text('{"objects": [' + point.format(20, 240) + ", " + point.format(300, 5) + "]}")
    done = subprocess.run([str(render_program), "--scene", str(faulty), "-o", str(tmp_path / "faulty.npy")],
                          capture_output=True, text=True, timeout=60)
    message = done.stderr.strip().removeprefix("vormwaas-render: --scene: ")
    assert done.returncode == 1 and message.startswith("objects[1]: ")
    scene_page.pick(faulty)
    scene_page.wait(lambda: scene_page.alert() != "", scene_page.WAIT)
    assert scene_page.alert() == f"faulty.json cannot be rendered: {message}"


def test_map_opened_is_named_as_a_map(scene_page, tmp_path):
    geojson = tmp_path / "roads.geojson"
    geojson.write_text(json.dumps({"type": "FeatureCollection", "crs": {"type": "name", "properties": {
        "name": "EPSG:28992"}}, "features": [{"type": "Feature", "properties": {}, "geometry": {
            "type": "Point", "coordinates": [155000, 463000]}}]}))
    scene_page.pick(geojson)
    scene_page.wait(lambda: scene_page.alert() != "")
    assert scene_page.alert() == (
        "roads.geojson cannot be opened: a GeoJSON map; the page renders scene files, and maps are rendered by the "
        "command line (vormwaas-render --scene FILE) and Python (vormwaas.scene)")


def test_colour_maps_and_ranges_show_the_command_lines_png_and_legend(scene_page, render_program, tmp_path):
    """The picture and the colour bar beside it, read off their canvases,
    against the command line's PNG with --legend for the same map and range;
    a range the command line refuses is refused in its words."""
    from PIL import Image
    regions = ROOT / "tests" / "cross" / "scenes" / "regions.json"  # densities from -0.75 to 1
    scene_page.pick(regions)
    scene_page.wait(lambda: scene_page.status().startswith("Rendered 5 objects"), scene_page.WAIT)
    rgb = """const c = document.getElementById(arguments[0]);
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        return [c.width, c.height, Array.from(d.filter((_, i) => i % 4 !== 3))];"""
    for colormap, lo, hi in (("Inferno", "-0.25", "0.75"), ("Cividis", "0", "1e-3"), ("Gray", "0.5", "2")):
        Select(scene_page.named("select", "Colour map")).select_by_visible_text(colormap)
        for name, value in (("Range from", lo), ("Range to", hi)):
            scene_page.field(name, value)
            scene_page.named("select", "Colour map").click()  # leaves the field: its change
        png = tmp_path / f"{colormap}.png"
        subprocess.run([str(render_program), "--scene", str(regions), "--colormap", colormap.lower(), "--range",
                        f"{lo},{hi}", "--legend", "-o", str(png)], check=True, timeout=60)
        expected = numpy.asarray(Image.open(png).convert("RGB"))
        width, height, picture = scene_page.js(rgb, "scene-picture")
        legend_width, legend_height, legend = scene_page.js(rgb, "scene-legend")
        assert (width, height, legend_height) == (131, 97, 97)
        assert expected.shape == (97, 131 + legend_width, 3), colormap
        assert (numpy.array(picture, numpy.uint8).reshape(97, 131, 3) == expected[:, :131]).all(), colormap
        assert (numpy.array(legend, numpy.uint8).reshape(97, legend_width, 3) == expected[:, 131:]).all(), colormap
    alert = lambda: scene_page.driver.find_element(By.ID, "scene-display-alert").text
    assert alert() == ""
    for lo, hi, words in (("1", "0", "1 is not below 0"), ("0", "x", 'range to: "x" is not a number')):
        shown = scene_page.js(rgb, "scene-picture")
        scene_page.field("Range to", hi)  # refused already with the low end before
        scene_page.field("Range from", lo)
        scene_page.named("select", "Colour map").click()
        assert alert() == f"The picture cannot be shown so: {words}.", (lo, hi)
        assert scene_page.js(rgb, "scene-picture") == shown  # the picture as it was
    done = subprocess.run([str(render_program), "--scene", str(regions), "--range", "1,0", "-o",
                           str(tmp_path / "x.png")], capture_output=True, text=True, timeout=60)
    assert done.returncode != 0 and "1 is not below 0" in done.stderr


def test_level_lines_are_the_command_lines_contours(scene_page, render_program, tmp_path):
    """The lines over the picture and their .geojson, against the command
    line's --contours for the same scene and levels; a level that is no
    number is refused and draws nothing."""
    regions = ROOT / "tests" / "cross" / "scenes" / "regions.json"
    scene_page.field("Level lines at", "0.25, 0.5,-0.5")
    scene_page.pick(regions)
    scene_page.wait(lambda: scene_page.status().startswith("Rendered 5 objects"), scene_page.WAIT)
    drawn = scene_page.download("scene-lines.geojson", scene_page.named("button", "Download Level Lines (.geojson)").click)
    subprocess.run([str(render_program), "--scene", str(regions), "--contours", "0.25,0.5,-0.5", "-o",
                    str(tmp_path / "lines.geojson")], check=True, timeout=60)
    assert drawn == (tmp_path / "lines.geojson").read_bytes()
    features = json.loads(drawn)["features"]
    expected = [(f["properties"]["level"], [[x + 0.5, y + 0.5] for x, y in line])
                for f in features for line in f["geometry"]["coordinates"]]
    assert len(expected) > 3 and {level for level, _ in expected} == {0.25, 0.5, -0.5}
    shown = scene_page.js("""return Array.from(document.querySelectorAll('#scene-level-lines .level-line'), (l) =>
        [Number(l.dataset.level), Array.from(l.points, (p) => [p.x, p.y])]);""")
    assert len(shown) == len(expected)
    for (level, line), (shown_level, shown_line) in zip(expected, shown):
        assert shown_level == level
        assert numpy.allclose(shown_line, line, rtol=0, atol=1e-4)  # SVG keeps single precision
    scene_page.field("Level lines at", "0.5, x")
    scene_page.named("select", "Colour map").click()
    alert = scene_page.driver.find_element(By.ID, "scene-lines-alert").text
    assert alert == 'The level lines cannot be drawn: "x" is not a number.'
    assert scene_page.driver.find_elements(By.CSS_SELECTOR, "#scene-level-lines .level-line") == []
    assert not scene_page.named("button", "Download Level Lines (.geojson)").is_enabled()
