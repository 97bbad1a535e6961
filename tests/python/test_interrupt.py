"""Ctrl-C during a long render: the render takes the signal while it runs,
so KeyboardInterrupt comes within a row's time, not when the whole picture
is done, and no picture is returned. The picture a caller passed as `out`
shows how far the render went: begun, but not to its last row."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import vormwaas as vw

WIDTH, HEIGHT = 8192, 8192  # seconds of work for one thread


def ctrl_c_once_begun(out, stop):
    # The signal comes as soon as the first row is written, not after a fixed
    # time: a fast machine finishes a Gauss segment's 8192 rows in less than
    # the 0.2 s a timer would wait.
    while np.isnan(out[0, 0]) and not stop.is_set():
        stop.wait(0.0005)
    if not stop.is_set():
        os.kill(os.getpid(), signal.SIGINT)


@pytest.fixture
def ctrl_c_soon():
    """Gives a function that arranges Ctrl-C for the render into `out`."""
    # Python's own handler, as in an interactive session, even where the test
    # runner started with SIGINT ignored.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    stop = threading.Event()
    watchers = []

    def arrange(out):
        watcher = threading.Thread(target=ctrl_c_once_begun, args=(out, stop))
        watchers.append(watcher)
        watcher.start()

    yield arrange
    stop.set()
    for watcher in watchers:
        watcher.join()
    signal.signal(signal.SIGINT, previous)


RENDERS = {
    "segment": lambda **kw: vw.segment((0, 0), (8000, 8000), sigma=2, **kw),
    "arc by name": lambda **kw: vw.picture("arc", points=[(100, 100), (8000, 8000)], degrees=270, sigma=2, **kw),
    # Thirty Cauchy segments, each reaching every pixel: seconds even where
    # one segment's picture takes a tenth of one.
    "scene": lambda **kw: vw.scene({"objects": [
        {"shape": "segment", "points": [[0, 0], [8000, 8000 - 10 * i]], "sigma": 2} for i in range(30)]}, **kw),
}


@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("render", RENDERS)
def test_ctrl_c_stops_a_render_part_way(ctrl_c_soon, render, threads):
    # Only the two rows looked at are touched before the render.
    out = np.empty((HEIGHT, WIDTH))
    out[0] = out[-1] = np.nan
    ctrl_c_soon(out)
    returned = []
    with pytest.raises(KeyboardInterrupt):
        returned.append(RENDERS[render](size=(WIDTH, HEIGHT), threads=threads, out=out))
    assert returned == []
    assert not np.isnan(out[0]).any()  # the render had begun
    assert np.isnan(out[-1]).all()  # and stopped long before its last row


def test_ctrl_c_stops_level_lines_part_way():
    # Three hundred Cauchy segments across 3000 x 3000 pixels: the picture
    # renders in about a second, the roots of its lines at 0.01 on the exact
    # density take about eleven more on one core. Ctrl-C at two seconds
    # comes while the lines are traced, and ends them within a row of cells.
    rng = np.random.default_rng(1)
    scene = {"size": [3000, 3000], "objects": [
        {"shape": "segment", "points": rng.uniform(0, 3000, (2, 2)).tolist(), "sigma": 3} for _ in range(300)]}
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    timer = threading.Timer(2.0, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            vw.contours(scene, levels=[0.01], threads=4)
    finally:
        timer.cancel()
        signal.signal(signal.SIGINT, previous)
    assert time.monotonic() - started < 6
