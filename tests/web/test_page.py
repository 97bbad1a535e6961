"""The page against the headless replay: the same lines, done as a user does
them in Chromium (real clicks on the buttons, keys on the sliders and spin
edits, presses on the canvas), must give the same BMP bytes and the same
messages as vormwaas-render --script --keep-going; so must the session's
recorded script and its link."""
import re

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import Page, run_render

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
