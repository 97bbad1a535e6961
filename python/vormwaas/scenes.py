"""Scenes of many objects as lazy Dask arrays, rendered block by block.

A picture too large to hold, or one to render on a cluster, is a Dask array
whose every block is the exact renderer's window of the picture: the same
bits as vormwaas.scene() gives for those pixels, whatever the chunks.

    import vormwaas

    picture = vormwaas.scene_array("streets.json", chunks=1024, size=(16384, 16384))
    strip = picture[4000:4100].compute()        # renders only the blocks it needs

Each block is a task that calls a plain function of this module with the
scene's canonical JSON text, so dask.distributed can send it to its workers
(PYTHONPATH must let them import vormwaas). The text is one key of the graph,
sent once to each worker rather than once to each block, and a worker keeps
the scene it read last, so a scene of many objects is read once a worker.
"""

from __future__ import annotations

import importlib
import os
from collections.abc import Mapping
from typing import TYPE_CHECKING, Any

import numpy as np
import numpy.typing as npt

if TYPE_CHECKING:
    from dask.array.core import Array

# The core's private steps, which its typed API does not list.
_core: Any = importlib.import_module("vormwaas._core")

__all__ = ["scene_array"]


def _render_block(text: str, x0: int, y0: int, width: int, height: int) -> npt.NDArray[np.float64]:
    # One thread a block: a Dask computation's parallelism is its blocks.
    if width == 0 or height == 0:
        return np.empty((height, width), dtype=np.float64)
    picture: npt.NDArray[np.float64] = _core.scene_tile(text, x0=x0, y0=y0, size=(width, height), threads=1)
    return picture


def _starts(sizes: tuple[int, ...]) -> list[int]:
    starts = [0]
    for size in sizes[:-1]:
        starts.append(starts[-1] + size)
    return starts


def scene_array(
    scene: Any,
    *,
    chunks: Any = (1024, 1024),
    size: tuple[int, int] | None = None,
    **map_arguments: Any,
) -> Any:
    """The picture of a scene as a lazy Dask array of float64, shape (height, width).

    scene, size and the picture are those of vormwaas.scene(): a dict (or
    any mapping) in the scene file's JSON form or the path of a scene file,
    and (width, height) to override its size. Nothing is rendered until the array is computed;
    each block is then rendered alone, by the exact renderer, for its window
    only, and equals the same pixels of scene()'s picture bit for bit. The
    picture may be up to 65536 pixels a side; each block must fit in memory
    as scene()'s picture does (2^28 pixels).

    chunks are Dask's, in the array's (rows, columns) order: an int for
    square blocks, (height, width), or the blocks' sizes along each axis.
    Blocks at the right and bottom edges are cut to the picture.

    The scene is read and checked here, once, with scene()'s errors
    (ValueError, TypeError, OSError); a kernel's fault raises KernelFault when
    the block that meets it is computed. Equal scenes, sizes and chunks give
    the same Dask name, so Dask can reuse what it computed.

    A map (anything scene() maps, with its pixel_size and the other map
    arguments of scene()) gives a MapPicture whose array is the lazy Dask
    array, with its geotransform, CRS and transform; .to_xarray() makes it an
    xarray.DataArray with x and y coordinates. Its blocks are those of the
    map's scene in pixel coordinates, so they equal scene()'s values.
    """
    from dask.array.core import Array, normalize_chunks
    from dask.base import tokenize
    from dask.highlevelgraph import HighLevelGraph

    from .maps import MapPicture, is_map, map_collection

    georeference = None
    if is_map(scene) or map_arguments:
        scene, map_arguments = map_collection(scene, map_arguments)
        text, (width, height), geotransform, crs = _core.map_json(scene, size=size, **map_arguments)
        georeference = (geotransform, crs)
    else:
        text, (width, height) = _core.scene_json(scene, size=size)
    try:
        rows, columns = normalize_chunks(chunks, shape=(height, width), dtype=np.float64)  # type: ignore[no-untyped-call]
    except (TypeError, ValueError, ZeroDivisionError) as error:
        raise ValueError(f"chunks: {chunks!r} are no Dask chunks of a ({height}, {width}) array: {error}") from None
    _core.check_block((max(columns), max(rows)))

    name = "vormwaas-scene-" + tokenize(text, width, height, rows, columns)  # type: ignore[no-untyped-call]
    text_key = name + "-text"
    graph: dict[Any, Any] = {text_key: text}
    for i, (y0, block_height) in enumerate(zip(_starts(rows), rows)):
        for j, (x0, block_width) in enumerate(zip(_starts(columns), columns)):
            graph[(name, i, j)] = (_render_block, text_key, x0, y0, block_width, block_height)
    layers = HighLevelGraph.from_collections(name, graph, dependencies=())  # type: ignore[no-untyped-call]
    meta = np.empty((0, 0), dtype=np.float64)
    picture: Array = Array(layers, name, chunks=(rows, columns), dtype=np.float64, meta=meta)  # type: ignore[no-untyped-call]
    return picture if georeference is None else MapPicture(picture, *georeference)
