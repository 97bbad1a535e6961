# Debian packages, one per install component: `cpack -G DEB` in a release
# build. tools/check-packages.sh builds, validates and unpacks them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vormwaas)
set(CPACK_PACKAGE_VENDOR "The Vormwaas developers")
set(CPACK_PACKAGE_CONTACT "${VORMWAAS_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${VORMWAAS_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORMWAAS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORMWAAS_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Folders 0755 and control files 0644 whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The first line of a description is the synopsis; the rest, Debian's
# extended description.
set(CPACK_DEBIAN_GUI_PACKAGE_NAME ${VORMWAAS_PACKAGE_gui})
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION science)
set(CPACK_COMPONENT_GUI_DESCRIPTION "experiments with fuzzy plane geometry
Vormwaas turns a geometric object into a gray-scale picture of its density,
blurred by a two-dimensional kernel of a chosen width: a random segment or
triangle outline under a Cauchy or Gauss kernel, a circular arc, a skewed
Gaussian, and random squares blurred pixel by pixel. The pictures are exact
and reproducible, and a session can be recorded as a script that
vormwaas-render replays to the same pictures.

This package holds the two windows, their desktop entry and the
documentation.")

set(CPACK_DEBIAN_RENDER_PACKAGE_NAME ${VORMWAAS_PACKAGE_render})
set(CPACK_DEBIAN_RENDER_PACKAGE_SECTION science)
set(CPACK_COMPONENT_RENDER_DESCRIPTION "fuzzy plane geometry rendered to picture files, without a display
vormwaas-render computes the same pictures as the Vormwaas windows without
any display: it replays scripts of the panel's commands, renders a segment,
triangle, arc, skewed Gaussian or point at any size and kernel width on
several threads, renders scenes of many such objects from JSON files and
maps from GeoJSON, blurs pictures by brute force and compares that blur with
the closed form. It writes BMP, PNG, PGM, 32-bit float TIFF (GeoTIFF for
maps) and NPY files.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${VORMWAAS_PACKAGE_python})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The extension is built for Debian 12's one Python; shlibdeps adds the C and
# C++ libraries.
# affine gives a map's transform as rasterio does; geopandas frames are
# taken as they come.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11), python3 (<< 3.12), python3-numpy, python3-affine")
# scene_array() builds a Dask array, and imports Dask only then.
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-geopandas")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "fuzzy plane geometry as NumPy arrays (Python 3)
The Python module vormwaas gives the kernels' pictures, densities at any
points, gray levels, the brute-force blur, thrown squares, script replay,
scenes of many objects and GeoJSON maps of the Vormwaas programs as NumPy
arrays, with the same numbers bit for bit.")

include(CPack)
