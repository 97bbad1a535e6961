/*
 * Turns the command line into a checked TRequest, or throws TUsageError with a message that names
 * the offending flag. CLI11 first stores the options as typed in TRawOptions, where an empty
 * string means "not given"; the later steps turn those strings into numbers, shapes, kernels and
 * outputs. The order of the steps in ParseCommandLine matters: the mode fixes the shape that
 * FlagOf needs for its messages, and the outputs must be sorted into pictures and level lines
 * before the combination and size checks look at them. Refusals by the Scene rules arrive as
 * TSceneError and are reworded by Checked. No input file is opened here, so whatever depends on a
 * file's content is left to later code.
 */
#include "Request.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <climits>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <tuple>

#include "Version.h"
#include "files/PictureFiles.h"
#include "files/PictureStream.h"
#include "raster/FieldRender.h"
#include "raster/ShownText.h"
#if VORMWAAS_MAPS
#include "maps/MapScene.h"
#endif

namespace Render {
namespace {

// The --extent option is registered in builds without maps too, so its help needs words either
// way. An undefined VORMWAAS_MAPS counts as 0 in #if and takes the second branch.
const char* MapsExtentRule()
{
#if VORMWAAS_MAPS
    return Maps::AutomaticExtentRule;
#else
    return "(this build has no maps)";
#endif
}

// Shown as the value's name in the help of --polygons. CLI11 does not hold a value to its type
// name, so any non-empty text passes the parser and ends up in TRequest as typed.
const char* MapsPolygonsWords()
{
#if VORMWAAS_MAPS
    return Maps::PolygonsWords;
#else
    return "outline|area";
#endif
}

using Scene::FuzzinessRange;

// Built at run time, unlike Footer, because the largest side is spliced in from Scene::MaxSide;
// the help thus follows the constant when it changes.
std::string Description()
{
    return "Renders the fuzzy shapes of Vormwaas without windows: replays the panel's commands\n"
    "from a script, renders a segment, triangle, arc, skewed Gaussian or point at any size\n"
    "and width, or a scene of many such objects and polylines and polygons from a JSON file\n"
    "(or a map from GeoJSON features, written as a GeoTIFF), or blurs a picture by the\n"
    "brute-force splat, and writes pictures or densities.\n"
    "Points are picture coordinates: origin top-left, y down, pixel centres at whole numbers.\n"
    "Outputs follow their extension: .bmp (as the window saves), .png and .pgm (8-bit gray),\n"
    ".tif/.tiff (32-bit float densities, ImageJ/Fiji), .npy (float64 densities, NumPy);\n"
    "--colormap and --range show .png and .bmp in colour, and .geojson takes level lines\n"
    "of the exact density (--contours, --mass-contours). A map's .tif gets a QGIS style\n"
    "(.qml) beside it.\n"
    "Pictures are computed and written a band of rows at a time, so memory stays small\n"
    "whatever the size, up to " + std::to_string(Scene::MaxSide) + "x" + std::to_string(Scene::MaxSide) +
    ". The files are roughly, for W x H pixels:\n"
    ".npy 8 W H bytes, .tif 4 W H (BigTIFF past 4 GB), .bmp 3 W H (at most 4 GB),\n"
    ".pgm W H, .png about W H / 50 to W H / 100 for shapes on white (W H with --png-level 0).";
}

// The "$ " prompts make help2man set the examples verbatim, a line each.
const char* Footer =
    "Exit status: 0 on success, 1 when rendering or writing failed, 2 for a bad command\n"
    "line or script (an option with an empty value among them); a run ended by a signal ends\n"
    "by it (a shell shows 128 + the signal). A fault that the shape's points explain says why\n"
    "first: \"--segment: the two end points are the same point (Invalid floating point\n"
    "operation)\". Messages show control characters and bytes that are not UTF-8 of what\n"
    "they quote as \\xNN; a script may start with a byte-order mark.\n"
    "\n"
    "Files are written whole or not at all: into an unnamed temporary file in the output's\n"
    "folder, put in place under its name only when complete, so an interrupted run, even by\n"
    "SIGKILL, leaves an older file of that name untouched and nothing else behind. An output\n"
    "that is a symbolic link is written through to its target. No two outputs may be one file.\n"
    "\n"
    "Examples:\n"
    "  $ vormwaas-render --script session.txt\n"
    "  $ vormwaas-render --segment 20,30,300,200 --kernel gauss --sigma 2.5 -o seg.png -o seg.npy\n"
    "  $ vormwaas-render --triangle 10,10,300,40,150,230 --fuzziness 20 --size 1024x768 -o tri.tif\n"
    "  $ vormwaas-render --arc 61,124,261,124,270 --sigma 1 -o arc.png\n"
    "  $ vormwaas-render --point 160,120 --kernel gauss --sigma 3 -o point.npy\n"
    "  $ vormwaas-render --scene streets.json --threads 2 -o streets.png -o streets.tif\n"
    "  $ vormwaas-render --scene roads.geojson --pixel-size 2 --sigma 5 --kernel gauss -o roads.tif\n"
    "  $ vormwaas-render --scene streets.json --colormap viridis --range 0,0.1 --legend -o streets.png -o lines.geojson --mass-contours 0.5,0.9\n"
    "  $ vormwaas-render --fuzz squares.png --sigma 1.5 -o fuzzed.tif\n"
    "  $ vormwaas-render --compare --segment 50,60,250,113.6 --sigma 1 -o diff.png --report diff.json";

// The noreturn mark lets a function that returns a value end a branch with this call, as the catch
// in Checked does, without a return statement after it.
[[noreturn]] void Usage(const std::string& what) { throw TUsageError(what); }

// A scene's rule, its refusal in the command line's words.
template <class Rule>
auto Checked(Scene::TShape shape, Rule rule)
{
    try {
        // Also works for a rule that returns nothing, such as the one in ParseSize: the deduced
        // type is then void, and returning a void expression is allowed.
        return rule();
    } catch (const Scene::TSceneError& e) {
        // The exception's field picks the flag, but points and degrees have no flag of their own,
        // so the shape must come along: a refused extent of an arc reads "--arc: ...", a refused
        // width "--sigma: ...".
        Usage(FlagOf(e.Field, shape) + ": " + e.what());
    }
}

// Reads the text as one number in full, independent of the locale. std::from_chars takes neither
// leading blanks nor a plus sign, but it does accept "inf" and "nan", so a caller that needs a
// finite value must test for that itself.
double RealOf(const std::string& flag, const std::string& text)
{
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, v);
    // Three ways to fail: no number at all or one outside double's range ("1e999") sets the error,
    // and trailing text leaves `stop` short of the end, as in "2.5px", where it points at the "p".
    if (error != std::errc{} || stop != end || text.empty()) Usage(flag + ": " + Raster::Quoted(text) + " is not a number");
    return v;
}

// A whole number as written; one too large for any range is out of it.
long long WholeOf(const std::string& flag, const std::string& text)
{
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, v);
    // from_chars leaves v untouched on overflow, so without this line it would stay 0. The nearest
    // limit makes the caller's range check refuse it instead: "99999999999999999999" becomes
    // LLONG_MAX. Text that overflows has at least one digit, so text[0] exists.
    if (error == std::errc::result_out_of_range) return text[0] == '-' ? LLONG_MIN : LLONG_MAX;
    // "12.5" is refused because parsing stops at the point, and an empty text because it holds no
    // digits. The empty case matters for "--size x768", where the width is an empty string.
    if (error != std::errc{} || stop != end) Usage(flag + ": " + Raster::Quoted(text) + " is not a whole number");
    return v;
}

// Both bounds must fit an int. The check is made on the long long, before the narrowing, so a
// clamped LLONG_MAX cannot wrap into the range; for --png-level, "10" fails against 0 to 9.
int WholeIn(const std::string& flag, const std::string& text, long long low, long long high)
{
    const long long v = WholeOf(flag, text);
    // An empty string means the value is in range. The typed text goes along with v because v may
    // be a clamped limit rather than what the user wrote.
    if (const std::string problem = Scene::RangeProblem(text, v, low, high); !problem.empty())
        Usage(flag + ": " + problem);
    return int(v);
}

// Comma-separated finite numbers, each checked as written.
std::vector<double> FiniteNumbers(const std::string& flag, const std::string& text)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // For the last number `comma` is npos, and npos - start is a huge count that substr cuts
        // off at the end of the text. "20,30" gives "20" with count 2, then "30" with the rest.
        const std::string number = text.substr(start, comma - start);
        const double v = RealOf(flag, number);
        // Needed although RealOf has accepted the text, since "inf" and "nan" are numbers to it.
        // Later code can rely on finite values in the list.
        if (!std::isfinite(v)) Usage(flag + ": " + Raster::Quoted(number) + " is not a finite number");
        numbers.push_back(v);
        // Tested after the number is stored, so the last one is kept and the result holds at least
        // one number. A trailing comma, as in "1,2,", leads to one more round with an empty text,
        // which RealOf refuses.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return numbers;
}

// The bounds count numbers, not points: a segment needs exactly 4, an arc 4 or 5 with its degrees.
// `form` is the expected pattern for the message, and the flag named is the shape's own.
std::vector<double> NumberList(Scene::TShape shape, const std::string& text, std::size_t low, std::size_t high,
                               const char* form)
{
    const std::string flag = FlagOf(Scene::TField::Points, shape);
    const std::vector<double> numbers = FiniteNumbers(flag, text);
    if (numbers.size() < low || numbers.size() > high) Usage(flag + ": expected " + form);
    return numbers;
}

std::string DefaultSizeText()
{
    return std::to_string(Scene::PictureWidth) + "x" + std::to_string(Scene::PictureHeight);
}

void ParseSize(TRequest& r, const std::string& text)
{
    // Splits at the first x of either case: "1024x768" gives "1024" and "768". A second x stays in
    // the height, so "1024x768x3" fails in WholeOf with "768x3" quoted.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) Usage("--size: expected WxH, such as " + DefaultSizeText());
    const std::string width = text.substr(0, x), height = text.substr(x + 1);
    // Scene::Side applies the limits on a side and gets the typed text for its message. Running
    // both sides inside Checked turns its refusal into a --size error.
    Checked(r.Scene.Shape, [&] {
        r.Scene.Width = Scene::Side(WholeOf("--size", width), width);
        r.Scene.Height = Scene::Side(WholeOf("--size", height), height);
    });
}

// Each file must hold the picture; a comparison keeps its pictures whole.
void CheckSize(const TRequest& r)
{
    // These are the sides held by the request once --size has been read, or its defaults. A size
    // that comes from a scene file or a picture to blur is not known yet and cannot be judged
    // here.
    const int width = r.Scene.Width, height = r.Scene.Height;
    for (const TOutput& o : r.Outputs) {
        const std::string problem = Files::SizeProblem(o.Format, width, height);
        if (!problem.empty()) Usage("--size: " + problem + " (" + Raster::Quoted(o.Path) + ")");
    }
    // Level lines have a tighter limit than picture files, which are written in bands: the picture
    // must pass FitsInMemory. A request with picture outputs alone skips this test.
    if (!r.LineOutputs.empty() && !Scene::FitsInMemory(width, height))
        Usage(std::string("--size: level lines take pictures of up to ") + Scene::MaxPixelsText + " pixels");
    if (r.Compare && !Scene::FitsInMemory(width, height))
        Usage(std::string("--size: --compare takes pictures of up to ") + Scene::MaxPixelsText + " pixels");
}

std::string ShapeFlag(const Scene::TShapeInfo& info) { return std::string("--") + info.Name; }

// "--segment, --triangle, --arc, --skewed"
std::string ShapeFlags(const char* last = ", ", bool (*keep)(const Scene::TShapeInfo&) = nullptr)
{
    return Scene::ShapeList([](const char* name) { return std::string("--") + name; }, last, keep);
}

// "X1,Y1,X2,Y2[,DEGREES]": the shape's numbers, its points and an arc's extent.
std::string ShapeForm(const Scene::TShapeInfo& info)
{
    if (info.LeastPoints == 1) return "X,Y";  // one point needs no numbering
    std::string form;
    // AddOptions shows this pattern in the help and ReadShape quotes it when the count of numbers
    // is wrong, so the two agree. Three points give "X1,Y1,X2,Y2,X3,Y3"; the comma comes before
    // each X but the first.
    for (std::size_t i = 1; i <= info.LeastPoints; ++i)
        form += (i == 1 ? "X" : ",X") + std::to_string(i) + ",Y" + std::to_string(i);
    return info.TakesDegrees ? form + "[,DEGREES]" : form;
}

// "polyline and polygon": the scene's shapes that have no flag.
std::string ChainNames()
{
    return Scene::ShapeList([](const char* name) { return std::string(name); }, " and ",
                            [](const Scene::TShapeInfo& info) { return info.IsChain(); }, true);
}

std::string ShapeHelp(const Scene::TShapeInfo& info)
{
    if (!info.TakesDegrees) return info.Help;
    // The default is read from a freshly made TScene, the same value a request keeps when the
    // degrees are left out, so help and behaviour cannot drift apart.
    return std::string(info.Help) + " (DEGREES: default " + Raster::ShortestDouble(Scene::TScene{}.Degrees) + ")";
}

// The option values as typed, before any check. For the strings, empty stands for "not given";
// that reading holds only because RefuseEmptyValues rejects an option whose value was typed as
// empty. The exception is `kernel`, which starts with the default's name.
struct TRawOptions {
    std::string script, scene, fuzz, extent, pixelSize, crs, sigma, fuzziness, size, threads, report, pngLevel;
    std::string layer, sigmaField, weightField, kernelField, sourceCrs, polygons;
    std::string colormap, range, contours, massContours;
    bool legend = false;
    // Since this is not empty at the start, its content cannot tell whether --kernel was given;
    // ParseCommandLine asks app.count for that.
    std::string kernel = Scene::KernelName(Scene::DefaultKernel(false));
    std::string shapes[std::size(Scene::Shapes)];  // as Scene::Shapes; a chain's stays empty
    std::vector<std::string> outputs;
    bool keepGoing = false, compare = false;
};

// Binds each option to a field of `o` by reference, so `o` must stay in place until app.parse has
// run. Values are taken as plain strings, leaving number parsing and limits to the functions
// below, whose messages name the flag and the text.
void AddOptions(CLI::App& app, TRawOptions& o)
{
    app.add_option("--script", o.script, "Replay the panel's commands from FILE ('-': standard input)")
        ->type_name("FILE");
    app.add_flag("--keep-going", o.keepGoing, "Report each failing script line and go on");
    // The index ties o.shapes[i] to Scene::Shapes[i], and ChooseMode relies on the same pairing.
    // Chains get no option because they come from scene files, so their entries remain empty.
    for (std::size_t i = 0; i < std::size(Scene::Shapes); ++i)
        if (!Scene::Shapes[i].IsChain())
            app.add_option(ShapeFlag(Scene::Shapes[i]), o.shapes[i], ShapeHelp(Scene::Shapes[i]))
                ->type_name(ShapeForm(Scene::Shapes[i]));
    app.add_option("--scene", o.scene,
                   "Render the scene of many objects in FILE, JSON ('-': standard input): each object's shape "
                   "(also " + ChainNames() + "), points, kernel, width and weight; --size overrides its size. "
                   "The file's form: docs/SCENES.md and docs/scene.schema.json. A GeoJSON FeatureCollection in a "
                   "projected CRS, or any vector data GDAL's OGR reads (GeoPackage, Shapefile, ...), is a map "
                   "(docs/MAPS.md): give --pixel-size, and --extent, --crs, --sigma (map units) and --kernel as "
                   "needed; a .tif output is a Cloud Optimized GeoTIFF")
        ->type_name("FILE");
    app.add_option("--extent", o.extent,
                   "With a GeoJSON --scene: the map's extent in map units, a whole number of pixels each way; "
                   "without it, " + std::string(MapsExtentRule()))
        ->type_name("MINX,MINY,MAXX,MAXY");
    app.add_option("--pixel-size", o.pixelSize, "With a GeoJSON --scene: the side of a pixel in map units")
        ->type_name("P");
    app.add_option("--crs", o.crs,
                   "With a map: the grid's CRS, projected in metres or feet (EPSG:N, ESRI:N, WKT or PROJJSON); "
                   "features in another are reprojected into it. Without it, the features' own, or for degrees "
                   "the UTM zone of their centre")
        ->type_name("CRS");
    app.add_option("--source-crs", o.sourceCrs,
                   "With a map: the features' CRS, over the one their source names (a GeoJSON file without one "
                   "is longitude and latitude)")
        ->type_name("CRS");
    app.add_option("--layer", o.layer, "With a map from vector data of several layers: the layer to read")
        ->type_name("NAME");
    // The tuples hold pointers to the fields because add_option must bind the strings inside `o`;
    // a string copied into the tuple would be gone after the loop while the parser still referred
    // to it.
    for (const auto& [flag, value, usual] : {std::tuple{"--sigma-field", &o.sigmaField, "sigma"},
                                             {"--weight-field", &o.weightField, "weight"},
                                             {"--kernel-field", &o.kernelField, "kernel"}})
        app.add_option(flag, *value,
                       std::string("With a map: the property that holds each feature's ") + usual + " (default " +
                           usual + "; a null or missing value takes the default)")
            ->type_name("NAME");
    app.add_option("--polygons", o.polygons,
                   "With a map: what a Polygon or MultiPolygon feature becomes, its rings' outlines (the default) "
                   "or its area, whose value is the probability of lying inside; a feature's property \"fill\": "
                   "true or false decides for itself")
        ->type_name(MapsPolygonsWords());
    app.add_option("--fuzz", o.fuzz, "Blur the non-white pixels of a BMP, PNG or PGM picture by the brute-force splat")
        ->type_name("INPUT");
    app.add_flag("--compare", o.compare,
                 "Compare the brute-force blur of the shape's outline with its closed form "
                 "(Gauss segment, triangle or point, or arc); -o writes the difference map");
    app.add_option("--report", o.report, "With --compare: write the comparison's figures as JSON")->type_name("FILE");
    app.add_option("--kernel", o.kernel, "Kernel of " + ShapeFlags(" or ", Scene::TakesEitherKernel) +
                       ": cauchy (the default) or gauss (the default of --compare); for a GeoJSON --scene, of "
                       "the features that name none")
        ->type_name(Scene::KindWords("|"));
    app.add_option("--sigma", o.sigma,
                   "Kernel width in pixels, " + Raster::ShortestDouble(Scene::SmallestSigma) + " to " +
                       Raster::ShortestDouble(Scene::LargestSigma) +
                       " (beyond, the kernels' squares of the width underflow or overflow); for a GeoJSON --scene, "
                       "in map units, of the features that give none")
        ->type_name("S");
    // The limits and the start come from the slider's own range, so the help follows them. By the
    // help's rule, position 25 means 2.5 pixels, or 25 pixels for --skewed.
    const std::string range = std::to_string(FuzzinessRange.Min) + "-" + std::to_string(FuzzinessRange.Max);
    const std::string start = std::to_string(Scene::FuzzinessRange.Start);
    app.add_option("--fuzziness", o.fuzziness,
                   "Kernel width as a position of the panel's slider, " + range +
                       ": times 0.1 pixels, or whole pixels for --skewed (default " + start + ")")
        ->type_name("N");
    app.add_option("--size", o.size,
                   "Picture size, each side 1-" + std::to_string(Scene::MaxSide) + " (default " + DefaultSizeText() + ")")
        ->type_name("WxH");
    app.add_option("-o,--output", o.outputs,
                   "Write FILE; repeatable, a different file each time; the format follows the extension")
        ->type_name("FILE");
    app.add_option("--threads", o.threads,
                   "Threads for the rows, up to " + std::to_string(Scene::LargestThreadCount) +
                       "; 0 (the default) is one per core")
        ->type_name("N");
    app.add_option("--png-level", o.pngLevel,
                   "zlib's compression level of PNG files, 0 (no compression) to 9 (smallest, slowest); "
                   "default 1, fast")
        ->type_name("N");
    app.add_option("--colormap", o.colormap,
                   "How .png and .bmp outputs show the densities: " + Raster::ColorMapNames() +
                       " (gray, the default, is the windows' scale: white at the range's low end, black at its "
                       "high end; the others are matplotlib's colour maps, in RGB); .tif and .npy stay densities")
        ->type_name("NAME");
    app.add_option("--range", o.range, "The densities the colour map spans, low to high (default 0,1)")
        ->type_name("LO,HI");
    app.add_flag("--legend", o.legend, "Add a colour bar with labelled values beside the picture of each .png output");
    app.add_option("--contours", o.contours,
                   "Write level lines of the exact density at these levels to each .geojson output")
        ->type_name("L1,L2,...");
    app.add_option("--mass-contours", o.massContours,
                   "Write the level lines that enclose these shares of the picture's total mass, each above 0 "
                   "and below 1, to each .geojson output")
        ->type_name("P1,P2,...");
}

// Takes the first 2 * count numbers as X,Y pairs; the caller must have checked that there are so
// many. A number after them is ignored: an arc's five numbers with count 2 give two points and
// leave the degrees.
std::vector<Wiskunde::TRealPoint> PointsOf(const std::vector<double>& numbers, std::size_t count)
{
    std::vector<Wiskunde::TRealPoint> points;
    for (std::size_t i = 0; i < count; ++i) points.push_back({numbers[2 * i], numbers[2 * i + 1]});
    return points;
}

void ReadShape(TRequest& r, const Scene::TShapeInfo& info, const std::string& text)
{
    const std::size_t count = 2 * info.LeastPoints;
    // TakesDegrees adds 0 or 1 to the upper bound: an arc has count 4 and may have 5 numbers. The
    // string made by ShapeForm lives until this whole statement ends, so the pointer from c_str()
    // stays valid during the call.
    const std::vector<double> numbers =
        NumberList(info.Shape, text, count, count + info.TakesDegrees, ShapeForm(info).c_str());
    // ReadKernel uses this to tell a shape from the command line apart from the other modes,
    // because Scene.Shape has a value even when no shape was given.
    r.HasShape = true;
    r.Scene.Shape = info.Shape;
    r.Scene.Points = PointsOf(numbers, info.LeastPoints);
    // More than `count` numbers can only mean the degrees, which sit right after the coordinates
    // at index `count`. Without them the scene keeps its default extent.
    if (numbers.size() > count)
        r.Scene.Degrees = Checked(info.Shape, [&] {
            return Scene::Degrees(numbers[count], Raster::ShortestDouble(numbers[count]) + " degrees");
        });
}

void ChooseMode(TRequest& r, const TRawOptions& o)
{
    // Each truth value adds 0 or 1, so after the two tests below exactly one mode is left. Two
    // different shapes also count as two: --segment with --arc is refused. Later checks build on
    // this, for example by treating Script and SceneFile as exclusive.
    int modes = !o.script.empty() + !o.scene.empty() + !o.fuzz.empty();
    for (const std::string& text : o.shapes) modes += !text.empty();
    if (modes == 0) Usage("nothing to do: give --script, a shape (" + ShapeFlags() + "), --scene or --fuzz");
    if (modes > 1) Usage("give only one of --script, " + ShapeFlags() + ", --scene and --fuzz");
    if (!o.script.empty()) r.Script = o.script;
    if (!o.scene.empty()) r.SceneFile = o.scene;
    if (!o.fuzz.empty()) r.FuzzInput = o.fuzz;
    // At most one entry is filled at this point, so ReadShape runs once or not at all and cannot
    // overwrite an earlier shape.
    for (std::size_t i = 0; i < std::size(Scene::Shapes); ++i)
        if (!o.shapes[i].empty()) ReadShape(r, Scene::Shapes[i], o.shapes[i]);
}

// Reads the values and checks each by itself; whether they suit the mode and the outputs is
// decided in CheckDisplay. What is not given keeps the default of r.Display.
void ReadDisplay(TRequest& r, const TRawOptions& o)
{
    if (!o.colormap.empty()) {
        const auto map = Raster::ColorMapNamed(o.colormap);
        if (!map) Usage("--colormap: " + Raster::Quoted(o.colormap) + " is not " + Raster::ColorMapNames());
        r.Display.Map = *map;
    }
    if (!o.range.empty()) {
        const std::vector<double> v = FiniteNumbers("--range", o.range);
        // FiniteNumbers accepts a list of any length, so "0,0.1,1" gets this far and is refused
        // here for having three numbers. The order of the two is judged afterwards by
        // RangeProblem.
        if (v.size() != 2) Usage("--range: " + Raster::Quoted(o.range) + " is not LO,HI, such as 0,0.05");
        if (const std::string problem = Raster::RangeProblem(v[0], v[1]); !problem.empty())
            Usage("--range: " + Raster::Quoted(o.range) + ": " + problem);
        r.Display.Lo = v[0], r.Display.Hi = v[1];
    }
    r.Legend = o.legend;
    // Levels are densities and need only be finite here, unlike the shares below, which must lie
    // strictly between 0 and 1. A given option yields at least one level, so an empty r.Levels
    // means --contours was absent.
    if (!o.contours.empty()) r.Levels = FiniteNumbers("--contours", o.contours);
    if (!o.massContours.empty()) {
        r.MassShares = FiniteNumbers("--mass-contours", o.massContours);
        for (double p : r.MassShares)
            if (!(p > 0 && p < 1))
                Usage("--mass-contours: " + Raster::ShortestDouble(p) + " is not a share above 0 and below 1");
    }
}

// What the display options need: outputs that show them, and a mode that
// makes densities of its own.
void CheckDisplay(const TRequest& r, const TRawOptions& o)
{
    const bool lines = !r.Levels.empty() || !r.MassShares.empty();
    const bool display = !o.colormap.empty() || !o.range.empty() || o.legend;
    // A script and a comparison cannot both be present, since CheckCombinations has run before and
    // refuses that pair, so naming one of them in the message is enough.
    if ((display || lines) && (r.Script || r.Compare))
        Usage(std::string(r.Script ? "--script" : "--compare") +
              " takes no --colormap, --range, --legend, --contours or --mass-contours: its pictures are the "
              "windows' gray");
    // When both kinds of level lines were asked for, the message names --contours. The next test
    // is the reverse case: a .geojson output with nothing to write into it.
    if (lines && r.LineOutputs.empty())
        Usage(std::string(r.Levels.empty() ? "--mass-contours" : "--contours") +
              ": no .geojson output (-o FILE.geojson) to write the lines to");
    if (!lines && !r.LineOutputs.empty())
        Usage("-o: " + Raster::Quoted(r.LineOutputs.front()) + " takes level lines: give --contours or --mass-contours");
    if (lines && r.FuzzInput)
        Usage(std::string(r.Levels.empty() ? "--mass-contours" : "--contours") +
              ": --fuzz's blur is known at its pixels only, and level lines need the density between them");
    for (const TOutput& out : r.Outputs) {
        if (out.Format == Raster::TPictureFormat::Pgm && r.Display.Channels() != 1)
            Usage("--colormap: " + std::string(Raster::InfoOf(r.Display.Map).Name) + " is in colour, which " +
                  Raster::Quoted(out.Path) + " cannot hold: a .pgm file is gray; write .png or .bmp");
    }
    // none_of is true for an empty list, so a legend is also refused when the outputs are level
    // lines alone.
    if (o.legend && std::none_of(r.Outputs.begin(), r.Outputs.end(),
                                 [](const TOutput& out) { return out.Format == Raster::TPictureFormat::Png; }))
        Usage("--legend: the colour bar goes on a .png output, and there is none");
}

void CheckCombinations(const TRequest& r, const TRawOptions& o, bool kernelGiven)
{
    (void)kernelGiven;  // a GeoJSON scene takes it; the file decides (Run.cpp)
    if (r.SceneFile)
        for (bool given : {!o.fuzziness.empty(), o.compare})
            if (given) Usage("--scene takes no --fuzziness or --compare");
    // All that can be told here is that a scene file was named; whether it holds a map shows when
    // it is read. Without one, these options would have no effect, so the first one given is
    // reported.
    if (!r.SceneFile)
        for (const auto& [given, flag] : {std::pair{!o.extent.empty(), "--extent"}, {!o.pixelSize.empty(), "--pixel-size"},
                                          {!o.crs.empty(), "--crs"}, {!o.sourceCrs.empty(), "--source-crs"},
                                          {!o.layer.empty(), "--layer"},
                                          {!o.sigmaField.empty(), "--sigma-field"},
                                          {!o.weightField.empty(), "--weight-field"},
                                          {!o.kernelField.empty(), "--kernel-field"},
                                          {!o.polygons.empty(), "--polygons"}})
            if (given) Usage(std::string(flag) + " goes with a GeoJSON --scene");
    if (r.Script) {
        for (bool given : {!o.sigma.empty(), !o.fuzziness.empty(), !o.size.empty(), !o.outputs.empty(), o.compare})
            if (given)
                Usage("--script takes no --sigma, --fuzziness, --size, --compare or -o: its lines set the controls "
                      "and its save lines write the files");
        // Leaves before the tests for the other modes. A script names its files in its own save
        // lines, so the demand for an output at the end must not reach it.
        return;
    }
    // Reached without a script only, because of the return above; that is why the flag alone is
    // enough to refuse.
    if (o.keepGoing) Usage("--keep-going goes with --script only");
    if (!o.sigma.empty() && !o.fuzziness.empty()) Usage("give --sigma or --fuzziness, not both");
    if (r.FuzzInput && !o.size.empty()) Usage("--fuzz takes the size of its input picture; leave out --size");
    if (r.FuzzInput && o.compare) Usage("--compare needs a shape, not --fuzz");
    if (!o.report.empty() && !o.compare) Usage("--report goes with --compare");
    if (o.compare)
        for (const TOutput& out : r.Outputs)
            if (out.Format == Raster::TPictureFormat::Bmp || out.Format == Raster::TPictureFormat::Pgm)
                Usage("-o: with --compare the difference map is written as .tif, .tiff, .npy or .png, not " +
                      Raster::Quoted(out.Path));
    // A comparison may go without any output file, and level lines count as output, so only a
    // plain render or blur with neither is refused.
    if (r.Outputs.empty() && r.LineOutputs.empty() && !o.compare) Usage("no output: give -o FILE");
}

// "MINX,MINY,MAXX,MAXY", "P", "EPSG:N"; their sense is the map's to check.
void ReadMapOptions(TRequest& r, const TRawOptions& o)
{
    // CheckCombinations has already refused these options without a scene file. Four finite
    // numbers are stored in the order typed.
    if (!o.extent.empty()) {
        const std::vector<double> v = FiniteNumbers("--extent", o.extent);
        if (v.size() != 4) Usage("--extent: expected MINX,MINY,MAXX,MAXY");
        r.Extent = {v[0], v[1], v[2], v[3]};
    }
    if (!o.pixelSize.empty()) {
        const double p = RealOf("--pixel-size", o.pixelSize);
        // Zero and negative sizes fail the second test, infinity and NaN the first. RealOf lets
        // "inf" and "nan" through, so both tests are needed.
        if (!std::isfinite(p) || !(p > 0)) Usage("--pixel-size: " + o.pixelSize + " is not a finite number above 0");
        r.PixelSize = p;
    }
    if (!o.layer.empty()) r.Layer = o.layer;
    // Copied even when empty, unlike the options around them: an empty name here means the option
    // was not given.
    r.SigmaField = o.sigmaField, r.WeightField = o.weightField, r.KernelField = o.kernelField;
    if (!o.polygons.empty()) r.Polygons = o.polygons;
    if (!o.crs.empty()) r.Crs = o.crs;
    if (!o.sourceCrs.empty()) r.SourceCrs = o.sourceCrs;
}

// A comparison is of the Gauss kernels unless told otherwise, and takes the
// kernel of whatever shape it compares.
void ReadKernel(TRequest& r, const TRawOptions& o, bool kernelGiven)
{
    const Scene::TShape shape = r.Scene.Shape;
    // The name is looked up in every mode, so an unknown kernel is refused even where the choice
    // is made later. When the option was not given, this looks up the default's own name.
    const Scene::TKernel kernel = Checked(shape, [&] { return Scene::KernelNamed(o.kernel); });
    r.Scene.Kernel = kernelGiven ? kernel : Scene::DefaultKernel(r.Compare);
    // For a comparison or a scene file, whether the kernel suits the shape is not decided here;
    // KernelGiven tells later code whether the user chose it.
    if (r.Compare || r.SceneFile) return;
    // With scene files gone by the return above, a request without a shape is a script or a blur,
    // and neither takes the Gauss kernel from this option.
    if (!r.HasShape && kernel == Scene::TKernel::Gauss)
        Usage("--kernel goes with " + ShapeFlags(" and ", Scene::TakesEitherKernel) +
              ": the other shapes have kernels of their own");
    if (r.HasShape) Checked(shape, [&] { Scene::CheckKernel(shape, kernel); });
}

void ReadWidth(TRequest& r, const TRawOptions& o)
{
    const Scene::TShape shape = r.Scene.Shape;
    if (!o.sigma.empty()) {
        // For a scene file a finite width is stored without the pixel limits, since 5 map units at
        // 2 units per pixel are 2.5 pixels and the scale is applied later. In the other modes, and
        // for infinity or NaN, the value goes through Scene::Sigma.
        const double sigma = RealOf("--sigma", o.sigma);
        // Text that is no usable number is quoted, as in every other message.
        const std::string shown = std::isfinite(sigma) ? o.sigma : "'" + o.sigma + "'";
        // A map's --sigma is in map units: its bounds are checked on the
        // width in pixels, as a feature's sigma is (Maps::ReadMap).
        if (r.SceneFile && std::isfinite(sigma)) r.Scene.Sigma = sigma;
        else r.Scene.Sigma = Checked(shape, [&] { return Scene::Sigma(sigma, shown); });
    }
    // CheckCombinations has refused this together with --sigma, so at most one of the two widths
    // is set. A number too large for long long arrives clamped, and the typed text goes along for
    // the message.
    if (!o.fuzziness.empty())
        r.Scene.Fuzziness =
            Checked(shape, [&] { return Scene::Fuzziness(WholeOf("--fuzziness", o.fuzziness), o.fuzziness); });
}

// An option given an empty value ("--sigma ''", often an unset shell
// variable) would read as an option not given at all, and the run would go
// on with the default.
void RefuseEmptyValues(const CLI::App& app)
{
    // Must run right after parsing, before the strings are read as "empty means not given". It
    // walks the parser's own options, so one added later is covered without a change here.
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_type_size() == 0) continue;  // a flag
        // A repeatable option has one result for each value, and each is looked at: "-o a.png -o
        // ''" is refused. The short name is preferred in the message, giving "-o: empty value".
        for (const std::string& value : option->results())
            if (value.empty())
                Usage((option->get_snames().empty() ? "--" + option->get_lnames().front()
                                                    : "-" + option->get_snames().front()) +
                      ": empty value");
    }
}

}  // namespace

std::string FlagOf(Scene::TField field, Scene::TShape shape)
{
    using Scene::TField;
    // The three fields that break out share the flag of the shape itself, because its points and
    // degrees are typed as that flag's value. Leaving out a default lets compilers warn when a new
    // field has no case.
    switch (field) {
    case TField::Shape:
    case TField::Points:
    case TField::Degrees: break;
    case TField::Kernel: return "--kernel";
    case TField::Sigma: return "--sigma";
    case TField::Fuzziness: return "--fuzziness";
    case TField::Size: return "--size";
    case TField::Threads: return "--threads";
    }
    return std::string("--") + Scene::InfoOf(shape).Name;
}

// Gives nullopt when help or the version was asked for and has been printed, so the caller has
// nothing left to render. A bad command line ends in TUsageError, thrown before any output is
// touched.
std::optional<TRequest> ParseCommandLine(int argc, char** argv)
{
    CLI::App app(Description(), "vormwaas-render");
    app.footer(Footer);
    // Wide enough that the longest option stands apart from its text.
    app.get_formatter()->column_width(32);
    // The program's own name first, as help2man and packaging tools read it.
    app.set_version_flag("--version", std::string("vormwaas-render ") + Vormwaas::Version);
    TRawOptions o;
    AddOptions(app, o);
    try {
        // Help and version requests are thrown by CLI11 as exceptions derived from ParseError, so
        // their handlers must stand before the general one; otherwise --help would be reported as
        // a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        app.exit(e);
        return std::nullopt;
    } catch (const CLI::CallForVersion& e) {
        app.exit(e);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        Usage(e.what());
    }
    // From here on an empty string in `o` can be trusted to mean that the option was absent.
    RefuseEmptyValues(app);
    TRequest r;
    // Comes before the other steps because it sets r.Scene.Shape, which the messages of Checked
    // use, and the Script, SceneFile and FuzzInput that the combination checks test.
    ChooseMode(r, o);
    r.KeepGoing = o.keepGoing;
    r.Compare = o.compare;
    if (!o.report.empty()) r.Report = o.report;
    // Sorts the outputs by extension, keeping their order within each list. An unknown extension
    // is refused here, so a misspelt name cannot surface after a long render.
    for (const std::string& path : o.outputs) {
        if (Raster::IsLineFileName(path)) {
            r.LineOutputs.push_back(path);
            continue;
        }
        const auto format = Raster::FormatOfFileName(path);
        if (!format) Usage("-o: " + Raster::UnknownFormatMessage(path));
        r.Outputs.push_back({path, *format});
    }
    ReadDisplay(r, o);
    // Needs the sorted outputs and r.Compare from above, and must precede CheckDisplay, ReadKernel
    // and ReadMapOptions, which count on the forbidden pairs being gone.
    CheckCombinations(r, o, app.count("--kernel") > 0);
    CheckDisplay(r, o);
    ReadKernel(r, o, app.count("--kernel") > 0);
    ReadWidth(r, o);
    // The kernel in r.Scene always has a value, so this flag is what separates a chosen kernel
    // from a default one. SigmaGiven and SizeGiven do the same for the width and the picture size.
    r.KernelGiven = app.count("--kernel") > 0;
    r.SigmaGiven = !o.sigma.empty();
    ReadMapOptions(r, o);
    if (!o.size.empty()) ParseSize(r, o.size);
    r.SizeGiven = !o.size.empty();
    // The shape passed to Checked has no influence on this message, since FlagOf answers
    // "--threads" for that field whatever the shape is.
    if (!o.threads.empty())
        r.Threads = Checked(r.Scene.Shape, [&] { return Scene::Threads(WholeOf("--threads", o.threads), o.threads); });
    if (!o.pngLevel.empty()) r.PngLevel = WholeIn("--png-level", o.pngLevel, 0, 9);
    // Placed last because it needs the final sides as well as both output lists and the comparison
    // flag.
    CheckSize(r);
    return r;
}

}  // namespace Render
