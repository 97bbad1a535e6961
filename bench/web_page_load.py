"""How soon the page shows its first picture, and what it transfers.

Opens the page in headless Chromium, served from 127.0.0.1 with the
browser's cache off, and reads the time from the start of the load to the
first picture on the canvas: the white picture of the panel's start, and the
picture of a link that renders a Gauss triangle. "First load" is the first
page a freshly started browser opens; "again" are later loads in it.

    /usr/bin/python3 bench/web_page_load.py [BROWSERS]     (after tools/web.sh --build)
"""
import functools
import gzip
import http.server
import pathlib
import statistics
import sys
import threading
import time
import urllib.parse

from selenium import webdriver

ROOT = pathlib.Path(__file__).resolve().parents[1]
SITE = ROOT / "build-web" / "site"
LINK = "#script=" + urllib.parse.quote("new-triangle\nkind gauss\nfuzziness 20\noptics\n")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def first_picture_ms(driver, url):
    driver.get("about:blank")
    driver.get(url)
    while driver.execute_script("return document.body.dataset.ready") != "true":
        time.sleep(0.01)
    return float(driver.execute_script("return document.body.dataset.readyAt"))


def load_times(url, browsers, loads):
    """The first load of each fresh browser, and the later loads in it."""
    first, again = [], []
    for _ in range(browsers):
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--window-size=1280,1000"):
            options.add_argument(argument)
        driver = webdriver.Chrome(options=options)
        try:
            driver.execute_cdp_cmd("Network.enable", {})
            driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
            first.append(first_picture_ms(driver, url))
            again += [first_picture_ms(driver, url) for _ in range(loads)]
        finally:
            driver.quit()
    return sorted(first), sorted(again)


def main():
    browsers = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(SITE)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_port}/"
    for name, url in (("start picture", base), ("link with a Gauss triangle", base + LINK)):
        first, again = load_times(url, browsers, 5)
        for what, times in (("first load", first), ("again", again)):
            print(f"{name:28s} {what:10s} median {statistics.median(times):7.1f} ms, slowest {times[-1]:7.1f} ms"
                  f" ({len(times)} loads)")
    server.shutdown()
    total = packed = 0
    for path in sorted(SITE.iterdir()):
        data = path.read_bytes()
        size, zipped = len(data), len(gzip.compress(data, 9))
        total, packed = total + size, packed + zipped
        print(f"{path.name:16s} {size:9d} bytes, {zipped:9d} gzipped")
    print(f"{'the site':16s} {total:9d} bytes, {packed:9d} gzipped")


main()
