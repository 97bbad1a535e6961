import os
from collections.abc import Mapping, Sequence
from typing import Any, Literal, overload

import numpy as np
import numpy.typing as npt

from .maps import MapPicture as MapPicture
from .maps import scene as scene
from .scenes import scene_array as scene_array

__version__: str

_Point = Sequence[float]
_Size = tuple[int, int]

class KernelFault(FloatingPointError): ...

def segment(
    a: _Point,
    b: _Point,
    *,
    sigma: float,
    kernel: str = "cauchy",
    size: _Size = (322, 248),
    threads: int = 0,
    out: npt.NDArray[np.float64] | None = None,
) -> npt.NDArray[np.float64]: ...
def triangle(
    p1: _Point,
    p2: _Point,
    p3: _Point,
    *,
    sigma: float,
    kernel: str = "cauchy",
    size: _Size = (322, 248),
    threads: int = 0,
    out: npt.NDArray[np.float64] | None = None,
) -> npt.NDArray[np.float64]: ...
def arc(
    a: _Point,
    b: _Point,
    *,
    degrees: float = 360,
    sigma: float,
    size: _Size = (322, 248),
    threads: int = 0,
    out: npt.NDArray[np.float64] | None = None,
) -> npt.NDArray[np.float64]: ...
def skewed(
    a: _Point,
    b: _Point,
    *,
    sigma: float,
    size: _Size = (322, 248),
    threads: int = 0,
    out: npt.NDArray[np.float64] | None = None,
) -> npt.NDArray[np.float64]: ...
def picture(
    shape: str,
    *,
    points: Sequence[_Point] | None = None,
    rings: Sequence[Sequence[_Point]] | None = None,
    sigma: float,
    kernel: str = "cauchy",
    degrees: float = 360,
    size: _Size = (322, 248),
    threads: int = 0,
    out: npt.NDArray[np.float64] | None = None,
) -> npt.NDArray[np.float64]: ...
def density(
    shape: str,
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    *,
    points: Sequence[_Point] | None = None,
    rings: Sequence[Sequence[_Point]] | None = None,
    sigma: float,
    kernel: str = "cauchy",
    degrees: float = 360,
) -> npt.NDArray[np.float64]: ...
def compare(
    shape: str,
    *,
    points: Sequence[_Point],
    sigma: float,
    kernel: str = "gauss",
    degrees: float = 360,
    size: _Size = (322, 248),
    threads: int = 0,
) -> dict[str, Any]: ...
def gray(density: npt.ArrayLike) -> npt.NDArray[np.uint8]: ...
def colorize(
    densities: npt.ArrayLike,
    *,
    colormap: Literal["gray", "viridis", "magma", "inferno", "cividis"] = "gray",
    range: tuple[float, float] = (0.0, 1.0),
) -> npt.NDArray[np.uint8]: ...
@overload
def contours(
    scene: Mapping[str, Any] | str | os.PathLike[str],
    *,
    levels: Sequence[float] | None = None,
    mass: Sequence[float] | None = None,
    size: _Size | None = None,
    geojson: Literal[False] = False,
    threads: int = 0,
    pixel_size: float | None = None,
    extent: tuple[float, float, float, float] | None = None,
    crs: str | int | None = None,
    sigma: float | None = None,
    kernel: Literal["cauchy", "gauss"] | None = None,
    polygons: Literal["outline", "area"] | None = None,
) -> list[dict[str, Any]]: ...
@overload
def contours(
    scene: Mapping[str, Any] | str | os.PathLike[str],
    *,
    levels: Sequence[float] | None = None,
    mass: Sequence[float] | None = None,
    size: _Size | None = None,
    geojson: Literal[True],
    threads: int = 0,
    pixel_size: float | None = None,
    extent: tuple[float, float, float, float] | None = None,
    crs: str | int | None = None,
    sigma: float | None = None,
    kernel: Literal["cauchy", "gauss"] | None = None,
    polygons: Literal["outline", "area"] | None = None,
) -> dict[str, Any]: ...
def pixel_fuzz(sources: npt.ArrayLike, *, sigma: float) -> npt.NDArray[np.float64]: ...
def throw_pixels(
    *,
    count: int = 100,
    pixel_size: int = 5,
    size: _Size = (322, 248),
    state: int = 0,
) -> tuple[npt.NDArray[np.bool_], int]: ...
def run_script(text: str) -> list[tuple[str, npt.NDArray[np.uint8] | npt.NDArray[np.float64]]]: ...
