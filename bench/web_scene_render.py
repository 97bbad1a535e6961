"""A heavy scene in the page against the command line on the same machine.

200 Cauchy segments at 2048 x 2048, rendered by vormwaas-render --scene
with its default threads (one per core), and by the page in headless
Chromium, whose scene workers render bands of rows on every core. The
page's time is its own status line's: from "Render Scene" to the picture
on the canvas, the workers' reading of the scene included. The first render
also starts the workers.

    /usr/bin/python3 bench/web_scene_render.py [RENDER] [RUNS]   (after tools/web.sh --build)
"""
import functools
import http.server
import json
import pathlib
import random
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.common.by import By

ROOT = pathlib.Path(__file__).resolve().parents[1]
SITE = ROOT / "build-web" / "site"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def heavy_scene():
    rng = random.Random(33)
    side = 2048
    objects = [{"shape": "segment", "kernel": "cauchy", "sigma": 3,
                "points": [[rng.uniform(0, side), rng.uniform(0, side)] for _ in range(2)]} for _ in range(200)]
    return {"size": [side, side], "objects": objects}


def command_line_seconds(render, scene_file, runs):
    times = []
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(runs):
            start = time.perf_counter()
            subprocess.run([render, "--scene", str(scene_file), "-o", f"{folder}/scene.npy"], check=True)
            times.append(time.perf_counter() - start)
    return times


def page_seconds(url, runs):
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--window-size=1280,1000"):
        options.add_argument(argument)
    driver = webdriver.Chrome(options=options)
    try:
        driver.get(url)
        while driver.execute_script("return document.body.dataset.ready") != "true":
            time.sleep(0.01)
        status = driver.find_element(By.ID, "scene-status")
        times = [float(re.search(r"in (\S+) s\.", status.text)[1])]  # the link's render, workers started
        for _ in range(runs):
            driver.execute_script("document.getElementById('scene-status').textContent = ''")
            driver.find_element(By.ID, "render-scene").click()
            while not status.text.startswith("Rendered"):
                time.sleep(0.01)
            times.append(float(re.search(r"in (\S+) s\.", status.text)[1]))
        return times
    finally:
        driver.quit()


def main():
    render = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build" / "vormwaas-render")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    scene = heavy_scene()
    with tempfile.TemporaryDirectory() as folder:
        scene_file = pathlib.Path(folder) / "heavy.json"
        scene_file.write_text(json.dumps(scene))
        native = command_line_seconds(render, scene_file, runs)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(SITE)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_port}/#scene=" + urllib.parse.quote(json.dumps(scene), safe="")
    page = page_seconds(url, runs)
    server.shutdown()
    best_native, best_page = min(native), min(page[1:])
    print(f"command line, default threads: best {best_native:.3f} s, median {statistics.median(native):.3f} s")
    print(f"page, first render (workers started): {page[0]:.3f} s")
    print(f"page, later renders: best {best_page:.3f} s, median {statistics.median(page[1:]):.3f} s")
    print(f"page / command line (best of each): {best_page / best_native:.2f}")


main()
