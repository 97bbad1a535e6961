// The module's docstrings. What the core declares (shape names, limits,
// sizes) is read from it, not written out again.
#include "Docs.h"

#include <string>

#include "raster/DisplayMap.h"
#include "raster/FieldRender.h"
#include "raster/LevelLines.h"
#include "raster/PixelFuzzMath.h"
#include "raster/ShownText.h"
#include "scene/Scene.h"

namespace PyModule {

// --- docstrings ----------------------------------------------------------------

namespace {

// Builds the Python functions' help texts as constants, ready once the module has loaded. Small
// helpers turn the core's shape table, kernel names and limits into phrases; two shared passages,
// SigmaRange and PictureConventions, are made from such values and joined into the texts of single
// functions. The strings of one source file are initialised from top to bottom, so a shared
// passage has to stand above each text that joins it. Texts that hold no value from the core are
// plain literals and depend on no order.
std::string Quoted(const char* name) { return "'" + std::string(name) + "'"; }

// "'segment', 'triangle', 'arc', 'skewed' or 'point'"; with `keep`, the
// shapes it keeps.
std::string QuotedShapeNames(const char* last = " or ", bool (*keep)(const Scene::TShapeInfo&) = nullptr)
{
    // Quoted is handed over as the function that words each name, so the quotes are put on per
    // name and not around the whole list. `last` goes before the final name: " or " where the
    // caller picks one shape, " and " where a sentence holds for each shape named.
    return Scene::ShapeList(Quoted, last, keep);
}

// "'cauchy' or 'gauss'"
std::string QuotedKernelNames() { return Scene::KindWords(" or ", "'"); }

// "'segment' (2 points), ..., 'arc' (2 points, the ends of a diameter), ...",
// the scene's chains too with `chains`.
std::string ShapesWithPoints(bool chains)
{
    std::string list;
    // Walks the core's table in its own order, so a shape added there turns up in the help texts
    // without a change here.
    for (const Scene::TShapeInfo& info : Scene::Shapes) {
        // density()'s text leaves the chains out, scene()'s text asks for them.
        if (info.IsChain() && !chains) continue;
        // The separator is empty for the first entry, which keeps a comma off the front. The
        // parentheses around the choice matter: + binds tighter than ?:, so without them an empty
        // list would have "" added to it and stay empty to the end.
        list += (list.empty() ? "" : ", ") + Quoted(info.Name) + " (" + Scene::PointsDescription(info) + ")";
    }
    return list;
}

// Like the other one-line tests below, this has exactly the signature of QuotedShapeNames's
// `keep`. That is a plain function pointer, so a lambda with captures could not take its place.
bool TakesDegrees(const Scene::TShapeInfo& info) { return info.TakesDegrees; }
// SceneDoc uses this test twice, for the unit of fuzziness and for the default width, so both
// sentences name the same shapes.
bool WholePixelSlider(const Scene::TShapeInfo& info) { return info.SliderScale == Scene::WholePixels; }

// The width the slider's start position gives at `scale`: "1", "10".
std::string StartWidth(double scale)
{
    // One start position means two widths, depending on the scale: a position of 10, say, is 1
    // pixel in tenths and 10 pixels in whole ones. Working it out from the slider's range keeps
    // the documented defaults equal to the start position.
    return Raster::ShortestDouble(Scene::SliderWidth(Scene::FuzzinessRange.Start, scale));
}
// A null Outline marks a shape that cannot be drawn as outline pixels; CompareDoc lists the
// others.
bool HasOutline(const Scene::TShapeInfo& info) { return info.Outline != nullptr; }
// The exact opposite of the test DensityDoc uses for its kernel sentence, so a shape falls under
// "either kernel" or "its own kernel" and not under both.
bool HasOwnKernel(const Scene::TShapeInfo& info) { return !Scene::TakesEitherKernel(info); }

// The width's range, the sizes' and the threads', from the limits every
// front end keeps (scene/Limits.h).
const std::string SigmaRange = "sigma is the kernel's width in pixels, " +
                               Raster::ShortestDouble(Scene::SmallestSigma) + " to " +
                               Raster::ShortestDouble(Scene::LargestSigma) +
                               " (beyond, the kernels' squares of the width underflow or overflow).";

// Starts with SigmaRange, which therefore has to be initialised first. The five picture texts
// below end with this passage, each after a blank line of its own, so a change here shows in all
// five. Only what holds for each of those functions belongs in it; a kernel or degrees argument is
// described in the text of the function that takes it.
const std::string PictureConventions =
    SigmaRange + " size is (width, height), as in the windows, each 1 to " + std::to_string(Scene::MaxSide) +
    " and at most " + Scene::MaxPixelsText +
    " pixels in all; points are (x, y) in picture coordinates (origin top-left, y down). The result is a "
    "float64 array of shape (height, width), indexed [y, x]; pixel [y, x] is the density at the point "
    "(x, y).\n\n"
    "threads: rows are shared among this many threads, 0 for one per core, up to " +
    std::to_string(Scene::LargestThreadCount) +
    "; every count gives the same bits.\n\n"
    "out: a float64 array of the machine's byte order, C-contiguous, writeable, of shape (height, width) "
    "to fill and return instead of a new one, so that a sweep reuses one buffer.\n\n"
    "Raises TypeError for an argument of the wrong type (a bool is not a number here) or a required "
    "one left out, ValueError for a bad value, each naming the argument, and KernelFault (a "
    "FloatingPointError) with the program's own message when the kernel faults, after the reason "
    "when the scene explains it (equal points, a width far from the shape's size).\n\n"
    "Called in the main thread, the render handles signals as it runs (every 50 ms, or a row's time "
    "if longer): Ctrl-C raises KeyboardInterrupt and no picture is returned; an out array is then "
    "partly filled.";

}  // namespace

// The quoted fault has two parts: the reason found from the points, then the kernel's own message
// in parentheses. It is written out by hand, unlike the kernel names and limits, so it has to be
// kept in step with the message that is raised.
const std::string SegmentDoc =
    "The density picture of the segment from a to b blurred with width sigma (pixels), by the " +
    QuotedKernelNames() + " kernel. A segment of length 0 faults: KernelFault('the two end points are "
    "the same point (Invalid floating point operation)').\n\n" +
    PictureConventions;

// As the picture is a sum over edges, two equal corners make one edge of length 0, and the fault
// carries the same kernel message as a segment of length 0. The reason counts corners from 1,
// whereas the places named in a scene, such as objects[3], count from 0.
const std::string TriangleDoc =
    "The density picture of the outline of the triangle p1 p2 p3 blurred with width sigma "
    "(pixels), by the " + QuotedKernelNames() + " kernel: the sum of its three edges. Two equal corners "
    "fault: KernelFault('corners 1 and 2 are the same point (Invalid floating point operation)').\n\n" +
    PictureConventions;

// The two points fix the whole circle: (100, 120) and (220, 120) give the centre (160, 120) and
// radius 60, and equal points give radius 0. No kernel names are joined in, since Arc() takes no
// kernel argument. The sample message stands in double quotes because its reason holds an
// apostrophe, as Python would show it.
const std::string ArcDoc =
    "The density picture of the arc of the circle whose diameter runs from a to b, from angle 0 to "
    "degrees (0 to 360; default 360), clockwise on the screen, blurred with width sigma (pixels). A circle of "
    "radius 0 faults: KernelFault(\"the diameter's two end points are the same point (Floating point "
    "division by zero)\") away from its centre.\n\n" +
    PictureConventions;

// Skewed() takes neither a kernel nor degrees, so neither is mentioned. The points give the bump
// its place, direction and length, while sigma sets only the width across: an axis from (40, 40)
// to (80, 40) centres it on (60, 40).
const std::string SkewedDoc =
    "The skewed Gaussian along the axis from a to b: an unnormalised bump on its midpoint, long "
    "along the axis and sigma (pixels) wide across it.\n\n" +
    PictureConventions;

// 'region' is described in a sentence of its own because it takes rings where the listed shapes
// take points.
const std::string PictureDoc =
    "The density picture of any shape by its name: shape is " + QuotedShapeNames() +
    ", with its points, kernel and degrees as for density(), and the picture as the function of that name "
    "makes it. A sweep over shapes calls this one. shape 'region' takes rings instead of points: the "
    "outer ring, then any holes, each a sequence of 3 or more points (x, y), blurred filled by kernel "
    "(docs/SCENES.md).\n\n" +
    PictureConventions;

// At the centre both formulas give 1/(2 pi sigma^2), about 0.0398 for sigma 2. The Gauss kernel's
// cut-off then lies at r = 12.57 pixels, where the exponential has fallen to about 2.7e-9 of its
// peak. The lists for kernel and degrees come from the shape table through tests, so they follow
// the core when a shape's options change.
const std::string DensityDoc =
    "The kernel of a shape at arbitrary points (x, y), for sampling off the pixel grid. shape is " +
    QuotedShapeNames() + ", as the picture functions; points are its (x, y) "
    "points in picture coordinates (origin top-left, y down): " + ShapesWithPoints(false) +
    "; a point's density is the kernel itself, centred there: "
    "Gauss exp(-r^2/(2 sigma^2))/(2 pi sigma^2), exactly 0 from r = 2 pi sigma on; Cauchy "
    "sigma/(2 pi (r^2 + sigma^2)^(3/2)). kernel (" + QuotedKernelNames() + ") is for " +
    QuotedShapeNames(" and ", Scene::TakesEitherKernel) + ", degrees for " + QuotedShapeNames(" and ", TakesDegrees) +
    ". shape 'region' takes rings instead of points (the outer ring, then holes, each 3 or more points): "
    "the probability that a point blurred by the kernel from (x, y) lies inside, 1 deep inside. x and y are "
    "arrays of real coordinates, broadcast together; the "
    "result is float64 of their broadcast shape, bit for bit the pictures' value where x and y are "
    "whole numbers (a picture's [y, x]). " + SigmaRange + "\n\n"
    "Raises ValueError or TypeError naming a bad argument (NaN or infinite coordinates among "
    "them), and KernelFault with the program's own message when the kernel faults, after the "
    "reason when the scene explains it.";

// The order of coordinates differs within one result: the arrays are indexed [y, x], but the
// report's 'at' is [x, y], so 'at' [12, 7] is the element difference[7, 12]. The difference is
// positive where the brute-force blur gives more than the closed form.
const std::string CompareDoc =
    "How far the brute-force blur is from the closed form: the shape's outline drawn as the windows "
    "draw it (end points included, each outline pixel one unit source) and spread by the program's "
    "splat, against the Gauss kernel of the ideal shape at the same width. shape is " +
    QuotedShapeNames(" or ", HasOutline) + " (a point: one outline pixel), with its points as for density(); a Cauchy "
    "kernel or another shape has no brute-force counterpart and raises ValueError.\n\n"
    "Returns a dict: 'closed_form', 'brute_force' and 'difference' (brute force - closed form) as "
    "float64 arrays of shape (height, width), indexed [y, x], and 'report', the figures that "
    "vormwaas-render --compare --report writes: the largest absolute difference and where ('at' is "
    "[x, y]), the root-mean-square difference, the mass of each and their ratio, over all pixels "
    "('all') and over those within 2 sigma of the outline ('near_outline'). " + SigmaRange +
    "\n\nCalled in the main thread, it handles signals while the closed form renders (every 50 ms, or a "
    "row's time if longer) and between its steps: Ctrl-C raises KeyboardInterrupt.";

// The fold's order and its start at +0 are spelled out because floating-point addition is not
// associative: the same objects in another order may differ in the last bits. With weights 1 and
// -0.5, densities 0.25 and 0.5 at a pixel give 0.25, then 0. For a map, an extent of (0, 0, 100,
// 50) with pixel_size 10 makes 10 by 5 pixels and the geotransform (0, 10, 0, 50, 0, -10), whose
// last step is negative because rows run from north to south.
const std::string SceneDoc =
    "The picture of a scene: many fuzzy objects in one picture, each a shape with its points, kernel, "
    "width and weight, as vormwaas-render --scene draws it, bit for bit.\n\n"
    "scene is a dict (or any mapping) in the scene file's JSON form (docs/SCENES.md, "
    "docs/scene.schema.json), or the path (str or os.PathLike) of such a JSON file. Points are [x, y] in pixels, x to the right, y "
    "down:\n\n"
    "    {\"size\": [322, 248], \"objects\": [\n"
    "        {\"shape\": \"polygon\", \"points\": [[40, 40], [280, 40], [160, 200]], \"kernel\": \"gauss\", \"sigma\": 2},\n"
    "        {\"shape\": \"arc\", \"points\": [[100, 120], [220, 120]], \"degrees\": 270, \"weight\": -0.5}]}\n\n"
    "An object's shape is one of " + ShapesWithPoints(true) + "; kernel is " + QuotedKernelNames() + ", '" +
    Scene::KernelName(Scene::DefaultKernel(false)) + "' the default and the only one for " +
    QuotedShapeNames(" and ", HasOwnKernel) + ", which have kernels of their own; sigma (pixels, " +
    Raster::ShortestDouble(Scene::SmallestSigma) + " to " + Raster::ShortestDouble(Scene::LargestSigma) +
    ") or fuzziness (tenths of a pixel, whole pixels for " + QuotedShapeNames(" and ", WholePixelSlider) +
    ") sets its width, not both, else " + StartWidth(Scene::Tenths) + " pixel (" + StartWidth(Scene::WholePixels) +
    " for " + QuotedShapeNames(" and ", WholePixelSlider) + "); degrees is an arc's extent (default " +
    std::to_string(Scene::AngleRange.Start) + "); weight any finite number (default "
    "1). size is optional "
    "(default [" + std::to_string(Scene::PictureWidth) + ", " + std::to_string(Scene::PictureHeight) +
    "]). In the dict, lists and tuples (and NumPy arrays) are arrays; ints, floats and NumPy's "
    "numbers are numbers.\n\n"
    "Each pixel is a fold over the objects in their order: total = +0, then total = total + "
    "weight * density(object); a polyline's or polygon's density is the sum of its edges' segment "
    "densities in order from +0, the closing edge last.\n\n"
    "size=None takes the scene's size; (width, height) overrides it, each 1 to " +
    std::to_string(Scene::MaxSide) + " and at most " + Scene::MaxPixelsText +
    " pixels in all. The result is a float64 array of shape (height, width), indexed [y, x]. "
    "threads and out as for segment(); scene_array() gives the picture as a lazy Dask array, "
    "block by block.\n\n"
    "Raises ValueError with the reader's message for a scene it refuses, naming the place "
    "(\"objects[2].sigma: -1 is not above 0\"; after the quoted path for a file), TypeError "
    "naming the place of a value no JSON holds (\"scene: objects[0].points: expected a number, "
    "list, dict, str, bool or None, got set\"), OSError for a file that cannot be read, and KernelFault "
    "naming the object, a chain's edge and the reason when its kernel faults (\"objects[3]: the "
    "two end points are the same point (Invalid floating point operation)\"). Ctrl-C in the main "
    "thread raises KeyboardInterrupt, as for the other renders.\n\n"
    "Maps: a GeoJSON FeatureCollection (a dict with \"type\", or a .geojson path), any path of "
    "vector data GDAL's OGR reads (layer= names one of several), or any object with "
    "__geo_interface__ (a GeoDataFrame, GeoSeries or Shapely geometry, with its .crs) is rendered "
    "on a north-up grid of pixel_size map units over extent (minx, miny, maxx, maxy), a whole number "
    "of pixels each way, or without it the features' box grown by 4 times the largest sigma and out "
    "to whole pixels (docs/MAPS.md). crs (any CRS PROJ reads, 'EPSG:N', N, WKT, PROJJSON or an "
    "object with to_wkt()) is the grid's, projected in metres or feet, into which the features are "
    "reprojected; source_crs overrides the features' own (a file's crs member, else longitude and "
    "latitude); features in degrees without crs go to the UTM zone of their centre. sigma (map "
    "units) and kernel fill in what a feature's properties (sigma_field, weight_field, kernel_field) "
    "leave out; a null value takes the default with a UserWarning. The values are per map unit: a "
    "line's length per area, a point's count per area. polygons='area' draws Polygon and "
    "MultiPolygon features as areas, whose value is the probability of lying inside (a feature's "
    "property \"fill\": true or false decides for itself; the default 'outline' draws their rings). Then the result is a MapPicture, which "
    "unpacks as (array, geotransform), the geotransform in GDAL's order (minx, pixel_size, 0, maxy, "
    "0, -pixel_size), and has .crs (WKT) and .transform (affine.Affine). These arguments are refused "
    "for a scene file.";

// Lists the results in the order of the tuple MapSceneJson makes. The geotransform and CRS are
// returned beside the text because a scene in pixel coordinates no longer tells where on the map
// it lies.
const char* const MapJsonDoc =
    "scene_array()'s first step for a map: the map (as scene() takes it) read, reprojected and "
    "checked, as the JSON text of its scene in pixel coordinates (numbers that read back as the "
    "same doubles), with the picture's size, the geotransform in GDAL's order and the grid's CRS "
    "as WKT.";

// With sorted keys, two dicts that differ only in the order of their keys give the same text.
// Numbers have to survive the trip through text unchanged, or the blocks rendered from it could
// not match the whole picture bit for bit.
const char* const SceneJsonDoc =
    "scene_array()'s first step: the scene (as scene() takes it) read and checked, as canonical "
    "JSON text (sorted keys, numbers that read back as the same doubles), and the picture's size "
    "(width, height): the scene's, or size's. Raises as scene() does.";

const char* const CheckBlockDoc =
    "scene_array()'s check of its largest block, (width, height): it must fit in memory as any "
    "picture returned; ValueError naming chunks if not.";

// The window is given in x, y order and the array is indexed the other way round: from (100, 50)
// with size (64, 32), element [0, 0] is the picture's [50, 100] and the last one, [31, 63], its
// [81, 163].
const char* const SceneTileDoc =
    "scene_array()'s block: the window of size (width, height) from pixel (x0, y0) of the picture "
    "of the scene in text (scene_json's), float64 of shape (height, width), bit for bit those "
    "pixels of the whole picture. Raises KernelFault as scene() does for a fault in the window.";

// The scale is inverted: density 0 gives 255, white, and 1 gives 0, black. A density of 0.5 gives
// 127.5, which rounds to the even 128.
const char* const GrayDoc =
    "The gray level of every density, as the windows show it: (1 - d) * 255 in 80-bit precision, "
    "rounded half to even, with d clipped to [0, 1]. density is an array of any shape; the result "
    "is uint8 of the same shape. A NaN has no gray level and raises ValueError.";

// For range (0, 0.04) a density of 0.01 has t = 0.25 and takes entry 64. At hi itself t * 256 is
// 256, one past the table, so the clipping is what gives it the last entry, 255.
const std::string ColorizeDoc =
    "The colours of every density, the bytes of vormwaas-render's PNG with --colormap and --range: "
    "colormap is " + Raster::ColorMapNames() + " (gray, the windows' scale, white at lo and black at hi; the "
    "others matplotlib's colour maps, entry floor(t * 256) of 256 for t = (d - lo) / (hi - lo), clipped); range is "
    "(lo, hi). densities is an array of any shape; the result is uint8 of that shape and 3 more (red, green, "
    "blue). A NaN has no colour and raises ValueError.";

// Lines for the given levels come first and those for the mass shares after them. A closed line
// with four distinct vertices has five rows, the last equal to the first.
const std::string ContoursDoc =
    "Level lines of a scene's exact density, as vormwaas-render --contours and --mass-contours write them: "
    "at each of levels, then at the level enclosing each share of mass (above 0, below 1) of the picture's "
    "total. Each vertex lies on a cell edge between pixels, bracketed on the exact density to " +
    Raster::ShortestDouble(Raster::LevelLineTolerance) +
    " pixels, not interpolated. Returns a list of dicts (level, mass_share, lines: arrays of (x, y) rows, closed: "
    "whether each is a ring, which repeats its first point last), or with geojson=True the command line's "
    "GeoJSON FeatureCollection as a dict. scene, size and a map's pixel_size, extent, crs, sigma, kernel and polygons "
    "are as scene() takes them; a map's lines are in its map coordinates, and its GeoJSON names its CRS.";

// The width has an upper limit of its own here, LargestFuzzWidth, so SigmaRange is not joined in.
// A Gaussian falls to 1/256 of its peak at about 3.33 sigma, so a source of width 2 reaches some
// 6.7 pixels.
const std::string PixelFuzzDoc =
    "The brute-force blur: every source pixel spreads a discrete Gaussian of width sigma (up to " +
    Raster::ShortestDouble(Raster::LargestFuzzWidth) +
    " pixels), cut off where it falls to 1/256 of its peak. sources is a 2-D picture of shape "
    "(height, width), indexed [y, x]: bool (True is a source) or uint8 gray levels (any level but "
    "255 is a source). Returns the float64 grid of densities, shape (height, width).";

// A pixel_size of 0 still gives squares of one pixel, and 3 gives squares of 4 by 4. Handing the
// returned state to the next call continues the random sequence; handing in the old one repeats
// the throw.
const char* const ThrowPixelsDoc =
    "Throws count black squares of (pixel_size + 1) x (pixel_size + 1) pixels at random on a white "
    "picture of size (width, height), with the program's generator started at state. Returns "
    "(picture, state): a bool array of shape (height, width), indexed [y, x], True where black, and "
    "the generator's state after the throw, to go on from where it stopped. With the defaults it is "
    "the windows' first throw.";

// The shape is put together from the core's picture size, height first as NumPy has it. The
// doubled backslash makes the help text show the escape as typed characters instead of holding the
// control character itself.
const std::string RunScriptDoc =
    "Replays the panel's commands, one a line, as vormwaas-render --script does, and returns what "
    "its save lines would write, in order: a list of (name, array), the array uint8 gray levels "
    "for .bmp, .png and .pgm names and float64 densities for .tif, .tiff and .npy names, shape "
    "(" + std::to_string(Scene::PictureHeight) + ", " + std::to_string(Scene::PictureWidth) +
    "), indexed [y, x]. No file is written. A line that is no command or not available "
    "raises ValueError, a kernel's fault KernelFault; both carry the replay's message, which names "
    "the line and shows control characters of the script escaped (\\x1b). A byte-order mark "
    "before the first line is skipped.";

}  // namespace PyModule
