import os
from collections.abc import Mapping
from typing import Any, Literal, Protocol, overload

import numpy as np
import numpy.typing as npt

_Size = tuple[int, int]
_GeoTransform = tuple[float, float, float, float, float, float]

class _GeoInterface(Protocol):
    @property
    def __geo_interface__(self) -> Mapping[str, Any]: ...

class MapPicture(tuple[Any, _GeoTransform]):
    crs: str
    def __new__(cls, array: Any, geotransform: _GeoTransform, crs: str) -> MapPicture: ...
    @property
    def array(self) -> Any: ...  # a NumPy array, or scene_array()'s Dask array
    @property
    def geotransform(self) -> _GeoTransform: ...
    @property
    def transform(self) -> Any: ...  # affine.Affine, which ships no types
    def to_xarray(self) -> Any: ...

def is_map(scene: object) -> bool: ...
def map_collection(scene: Any, arguments: dict[str, Any]) -> tuple[Any, dict[str, Any]]: ...

@overload
def scene(
    scene: Mapping[str, Any] | str | os.PathLike[str],
    *,
    size: _Size | None = None,
    threads: int = 0,
    out: npt.NDArray[np.float64] | None = None,
    pixel_size: None = None,
    extent: None = None,
    crs: None = None,
    source_crs: None = None,
    sigma: None = None,
    kernel: None = None,
    layer: None = None,
    sigma_field: None = None,
    weight_field: None = None,
    kernel_field: None = None,
    polygons: None = None,
) -> npt.NDArray[np.float64]: ...
@overload
def scene(
    scene: Mapping[str, Any] | str | os.PathLike[str] | _GeoInterface,
    *,
    size: None = None,
    threads: int = 0,
    out: npt.NDArray[np.float64] | None = None,
    pixel_size: float,
    extent: tuple[float, float, float, float] | None = None,
    crs: str | int | Any | None = None,
    source_crs: str | int | Any | None = None,
    sigma: float | None = None,
    kernel: Literal["cauchy", "gauss"] | None = None,
    layer: str | None = None,
    sigma_field: str | None = None,
    weight_field: str | None = None,
    kernel_field: str | None = None,
    polygons: Literal["outline", "area"] | None = None,
) -> MapPicture: ...
