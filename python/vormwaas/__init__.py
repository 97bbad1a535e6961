"""Fuzzy plane geometry: the densities of Vormwaas, bit for bit.

Sizes are (width, height), as in the windows; points are (x, y) in picture
coordinates (origin top-left, y down). Pictures are NumPy arrays of shape
(height, width), indexed [y, x].

    >>> import vormwaas
    >>> picture = vormwaas.segment((20, 30), (300, 200), sigma=2.5, kernel="gauss")
    >>> picture.shape
    (248, 322)
"""

from ._core import (
    KernelFault,
    __version__,
    arc,
    colorize,
    compare,
    contours,
    density,
    gray,
    picture,
    pixel_fuzz,
    run_script,
    segment,
    skewed,
    throw_pixels,
    triangle,
)
from .maps import MapPicture, scene
from .scenes import scene_array
