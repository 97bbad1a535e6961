"""Takes docs/web.png, the README's picture of the page, in headless
Chromium: a Gauss triangle rendered from a link, the cursor on the picture.

    /usr/bin/python3 tools/web-screenshot.py [OUT.png] [--zoom 2]
(after tools/web.sh --build)"""
import argparse
import base64
import functools
import http.server
import pathlib
import threading
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

ROOT = pathlib.Path(__file__).resolve().parents[1]
SCRIPT = "new-triangle\nkind gauss\nfuzziness 20\noptics\n"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out", nargs="?", default=str(ROOT / "docs" / "web.png"))
    parser.add_argument("--zoom", type=float, default=1.0, help="the page's zoom, as Ctrl and + set it")
    parser.add_argument("--width", type=int, default=1200)
    parser.add_argument("--height", type=int, default=800)
    args = parser.parse_args()
    site = ROOT / "build-web" / "site"
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(site)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--hide-scrollbars",
                     f"--window-size={args.width},{args.height}", f"--force-device-scale-factor={args.zoom}"):
        options.add_argument(argument)
    driver = webdriver.Chrome(options=options)
    try:
        driver.get(f"http://127.0.0.1:{server.server_port}/#script={urllib.parse.quote(SCRIPT)}")
        while driver.execute_script("return document.body.dataset.ready") != "true":
            time.sleep(0.02)
        driver.find_element(By.XPATH, "//*[@role='tab'][normalize-space()='Line Segments']").click()
        canvas = driver.find_element(By.ID, "picture")
        # Onto the triangle's left edge at (51, 100), so the line under the
        # picture shows a density; offsets count from the canvas's centre.
        width, height = driver.execute_script(
            "const r = arguments[0].getBoundingClientRect(); return [r.width, r.height]", canvas)
        scale = width / 322
        ActionChains(driver).move_to_element_with_offset(
            canvas, int(51.5 * scale - width / 2), int(100.5 * scale - height / 2)).perform()
        time.sleep(0.2)
        # The whole page, not only the window's view of it.
        size = driver.execute_script("return [document.documentElement.scrollWidth, document.body.scrollHeight]")
        shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": size[0], "height": size[1], "scale": 1}})
        pathlib.Path(args.out).write_bytes(base64.b64decode(shot["data"]))
    finally:
        driver.quit()
        server.shutdown()
    print(args.out)


main()
