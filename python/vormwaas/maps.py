"""Maps as geo-Python expects them: scene() takes any object with
__geo_interface__ (a GeoDataFrame, a GeoSeries, Shapely geometries) with its
CRS, and gives a map's densities with their CRS and affine transform."""

from collections.abc import Mapping

from . import _core


class MapPicture(tuple):
    """A map's (array, geotransform), unpacked as before, with the grid's CRS
    as WKT (crs) and rasterio's affine.Affine (transform) by name."""

    def __new__(cls, array, geotransform, crs):
        picture = super().__new__(cls, (array, geotransform))
        picture.crs = crs
        return picture

    @property
    def array(self):
        return self[0]

    @property
    def geotransform(self):
        """GDAL's order: (minx, pixel_size, 0, maxy, 0, -pixel_size)."""
        return self[1]

    @property
    def transform(self):
        from affine import Affine

        return Affine.from_gdal(*self[1])

    def to_xarray(self):
        """An xarray.DataArray with y and x the pixel centres' map
        coordinates, and the CRS (WKT), transform and geotransform in its
        attributes; lazy when the array is Dask's."""
        import numpy as np
        import xarray

        array, (minx, p, _, maxy, _, _) = self
        height, width = array.shape
        x = minx + (np.arange(width) + 0.5) * p
        y = maxy - (np.arange(height) + 0.5) * p
        return xarray.DataArray(array, coords={"y": y, "x": x}, dims=("y", "x"), name="density",
                                attrs={"crs": self.crs, "transform": tuple(self.transform)[:6],
                                       "geotransform": self[1]})


def _collection(geo):
    """A GeoJSON FeatureCollection of a __geo_interface__ value."""
    kind = geo.get("type") if isinstance(geo, Mapping) else None
    if kind == "FeatureCollection":
        return geo
    if kind == "Feature":
        return {"type": "FeatureCollection", "features": [geo]}
    return {"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {}, "geometry": geo}]}


def is_map(scene):
    return getattr(scene, "__geo_interface__", None) is not None and not isinstance(scene, (Mapping, str))


def map_collection(scene, arguments):
    """The scene as the module reads it, and the arguments with the CRS of a
    __geo_interface__ object as its source_crs."""
    if not is_map(scene):
        return scene, arguments
    if arguments.get("source_crs") is None and getattr(scene, "crs", None) is not None:
        arguments = {**arguments, "source_crs": scene.crs}
    return _collection(scene.__geo_interface__), arguments


def scene(scene, *, size=None, threads=0, out=None, pixel_size=None, extent=None, crs=None, source_crs=None,
          sigma=None, kernel=None, layer=None, sigma_field=None, weight_field=None, kernel_field=None,
          polygons=None):
    scene, arguments = map_collection(scene, {"source_crs": source_crs})
    result = _core.scene(scene, size=size, threads=threads, out=out, pixel_size=pixel_size, extent=extent, crs=crs,
                         source_crs=arguments["source_crs"], sigma=sigma, kernel=kernel, layer=layer,
                         sigma_field=sigma_field, weight_field=weight_field, kernel_field=kernel_field,
                         polygons=polygons)
    return MapPicture(*result) if isinstance(result, tuple) else result


scene.__doc__ = _core.scene.__doc__
