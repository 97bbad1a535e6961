"""The page served on 127.0.0.1 only and driven in headless Chromium."""
import functools
import http.server
import os
import pathlib
import re
import subprocess
import threading
import time

import pytest
from selenium import webdriver
from selenium.webdriver.common.by import By

ROOT = pathlib.Path(__file__).resolve().parents[2]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@pytest.fixture(scope="session")
def render_program() -> pathlib.Path:
    path = pathlib.Path(os.environ.get("VORMWAAS_RENDER", ROOT / "build" / "vormwaas-render")).resolve()
    if not path.exists():
        pytest.fail(f"{path} does not exist: build vormwaas-render or set VORMWAAS_RENDER")
    return path


@pytest.fixture(scope="session")
def site_url():
    site = pathlib.Path(os.environ.get("VORMWAAS_SITE", ROOT / "build-web" / "site"))
    if not (site / "vormwaas.wasm").exists():
        pytest.fail(f"no site in {site}: run tools/web.sh --build or set VORMWAAS_SITE")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(site)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    yield f"http://127.0.0.1:{server.server_port}/"
    server.shutdown()


@pytest.fixture(scope="session")
def driver():
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--window-size=1280,1000", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    chrome = webdriver.Chrome(options=options)
    yield chrome
    chrome.quit()


class Page:
    """The page as a user drives it: real clicks, keys and presses."""

    def __init__(self, driver, url, downloads: pathlib.Path, wait_ready=True):
        self.driver = driver
        self.downloads = downloads
        downloads.mkdir(parents=True, exist_ok=True)
        driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
        driver.get("about:blank")  # so that a link with a fragment loads afresh
        driver.get(url)
        if wait_ready:
            self.wait_ready()

    def wait_ready(self):
        self.wait(lambda: self.js("return document.body.dataset.ready") == "true")

    def wait(self, condition, seconds=10.0):
        end = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > end:
                raise AssertionError("the page did not get there in time")
            time.sleep(0.01)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def commands_done(self) -> int:
        return int(self.js("return document.body.dataset.commands"))

    def tab(self, caption):
        tab = self.driver.find_element(By.XPATH, f"//*[@role='tab'][normalize-space()='{caption}']")
        tab.click()
        return self.driver.find_element(By.ID, tab.get_attribute("aria-controls"))

    def named(self, css, name, shown=True):
        """The one displayed element matching `css` whose accessible name is
        `name`; with shown=False, displayed or not (a file input under its label)."""
        found = [e for e in self.driver.find_elements(By.CSS_SELECTOR, css)
                 if (e.is_displayed() or not shown) and e.accessible_name == name]
        assert len(found) == 1, f"{len(found)} displayed {css} named {name!r}"
        return found[0]

    def button(self, caption, tab=None):
        scope = self.tab(tab) if tab else self.driver
        return scope.find_element(By.XPATH, f".//button[normalize-space()='{caption}']")

    def click_command(self, caption, tab):
        """Clicks a command's button and waits until its busy bracket closed."""
        before = self.commands_done()
        self.button(caption, tab).click()
        self.wait(lambda: self.commands_done() > before)

    def error_texts(self):
        """Dismisses the error dialog, if one is open, and returns its text."""
        dialog = self.driver.find_element(By.ID, "error-dialog")
        if not self.js("return arguments[0].open", dialog):
            return []
        text = self.driver.find_element(By.ID, "error-text").text
        self.driver.find_element(By.ID, "error-ok").click()
        self.wait(lambda: not self.js("return arguments[0].open", dialog))
        return [text]

    def messages(self):
        return [item.text for item in self.driver.find_elements(By.CSS_SELECTOR, "#messages li")]

    def download(self, name, start):
        """Waits for the file that `start` downloads and returns its bytes."""
        target = self.downloads / name
        if target.exists():
            target.unlink()
        start()
        self.wait(lambda: target.exists() and not list(self.downloads.glob("*.crdownload")))
        time.sleep(0.05)
        return target.read_bytes()

    def save_picture(self):
        return self.download("vaagbld.bmp", lambda: self.click_command("Save Picture", "Brute Force"))


def run_render(render_program, lines, folder: pathlib.Path):
    """vormwaas-render --script --keep-going in `folder`: its messages."""
    folder.mkdir(parents=True, exist_ok=True)
    done = subprocess.run([str(render_program), "--script", "-", "--keep-going"], input="\n".join(lines) + "\n",
                          cwd=folder, capture_output=True, text=True, timeout=60)
    assert done.returncode in (0, 1, 2), done.stderr
    prefix = "vormwaas-render: "
    return [line[len(prefix):] for line in done.stderr.splitlines() if line.startswith(prefix)]


def scene_files(render_program, scene_json: pathlib.Path, folder: pathlib.Path):
    """vormwaas-render --scene FILE -o scene.npy -o scene.bmp: its files' bytes."""
    folder.mkdir(parents=True, exist_ok=True)
    done = subprocess.run([str(render_program), "--scene", str(scene_json), "-o", str(folder / "scene.npy"),
                           "-o", str(folder / "scene.bmp")], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return (folder / "scene.npy").read_bytes(), (folder / "scene.bmp").read_bytes()


def scene_refusal(render_program, scene_json: pathlib.Path) -> str:
    """The command line's message for a scene it refuses, after "--scene 'FILE': "."""
    done = subprocess.run([str(render_program), "--scene", str(scene_json), "-o", "/dev/null/x.npy"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode != 0
    return re.search(r"--scene(?: '[^']*')?: (.*?)(?: \(see --help\))?$", done.stderr.strip()).group(1)
