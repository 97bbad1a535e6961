/*
 * Carries out one parsed request: it replays a script, renders one shape or a scene file, blurs a
 * picture, or compares a closed form with brute force. CheckFiles has to run first, because the
 * Run functions then write their outputs without comparing those paths again. The shape, scene and
 * blur runs each supply a function that fills a band of rows, and StreamOutputs passes it to the
 * picture writers and keeps a copy of the densities when level lines are wanted. Replayed pictures
 * are streamed from finished arrays, and a comparison writes its difference whole. Along the way
 * the libraries' exceptions become TUsageError or TRunError with the responsible flag in front,
 * which settles the exit status.
 */
#include "Run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <optional>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "Progress.h"
#include "Version.h"
#include "files/DifferenceMap.h"
#include "files/LevelLinesFile.h"
#include "files/QgisStyle.h"
#include "raster/LevelLines.h"
#include "raster/PointDensity.h"
#include "raster/Comparison.h"
#include "files/AtomicFile.h"
#include "files/PictureFiles.h"
#include "files/PictureStream.h"
#include "panel/Replay.h"
#include "raster/ObjectRender.h"
#include "scene/Objects.h"
#include "scene/SceneJson.h"
#include "scene/SceneSize.h"
#if VORMWAAS_MAPS
#include "maps/MapScene.h"
#include "maps/VectorSource.h"
#endif
#include "raster/FieldRender.h"
#include "raster/PixelFuzzMath.h"
#include "wiskunde/FloatFaults.h"

namespace Render {

using Wiskunde::TRealPoint;

namespace {

// An input read from "-" is replaced as surely as a named one when the output
// is the file the shell opened for it.
const std::string StandardInputName = "/dev/stdin";

// The width's flag depends on the shape, so messages ask the scene which field holds its width
// instead of assuming --sigma.
std::string WidthFlag(const TRequest& r) { return FlagOf(r.Scene.WidthField(), r.Scene.Shape); }

// Read with the system's calls, which say why they fail: a stream opens a
// folder and reads nothing from it. `what` names the file in a message; a
// file longer than `limit` bytes (an endless one among them) is refused.
std::string ReadInput(const std::string& path, const char* what, long long limit, const char* tooLongReason)
{
    const std::string named = std::string(what) + " '" + path + "'";
    const auto refuse = [&](int error) { throw TUsageError("cannot read " + named + ": " + std::strerror(error)); };
    const auto tooLong = [&] { return TUsageError("cannot read " + named + ": " + tooLongReason); };
    // Descriptor 0 stands for "-". It belongs to the process, so each close below is skipped for
    // it.
    const int fd = path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) refuse(errno);
    // A file known to be too long is refused unread; a pipe or a device when
    // its bytes reach the bound.
    struct stat status;
    // Standard input redirected from a regular file is caught here too, since the test looks at
    // the descriptor and not at the path. If fstat fails, the loop below still enforces the limit.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > limit) {
        if (fd != 0) close(fd);
        throw tooLong();
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal that arrives before any byte was read is no failure, so the read is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it, and the message must give the
            // reason the read failed.
            const int error = errno;
            if (fd != 0) close(fd);
            refuse(error);
        }
        if (n == 0) break;
        // The sum is tested before the append, so the text never grows past the limit. With a
        // limit of 100 and 96 bytes held, a read of 4 is kept and a read of 5 is refused; exactly
        // the limit is accepted.
        if ((long long)(text.size() + std::size_t(n)) > limit) {
            if (fd != 0) close(fd);
            throw tooLong();
        }
        text.append(buffer, std::size_t(n));
    }
    if (fd != 0) close(fd);
    return text;
}

std::vector<Files::TOutputFile> OutputFiles(const std::vector<TOutput>& outputs)
{
    std::vector<Files::TOutputFile> files;
    for (const TOutput& o : outputs) files.push_back({o.Path, o.Format});
    return files;
}

// Runs `steps` and passes its result through. Only a floating-point fault is renamed to a
// TRunError with the flag in front; other exceptions, a TUsageError among them, leave unchanged.
template <class Steps>
auto FaultsNamed(const std::string& flag, Steps steps)
{
    try {
        return steps();
    } catch (const Wiskunde::FloatingPointError& e) {
        throw TRunError(flag + ": " + e.what());
    }
}

// The level lines of the whole picture into every .geojson output.
void WriteLevelLines(const TRequest& r, const std::vector<double>& grid, const Files::TPictureHeader& header,
                     const Raster::TDensityAt& densityAt)
{
    // One call computes both kinds of level, so a fault cannot be assigned to one of them:
    // --contours is named whenever explicit levels were given, --mass-contours only when there are
    // none.
    const std::vector<Raster::TLevelSet> sets = FaultsNamed(r.Levels.empty() ? "--mass-contours" : "--contours", [&] {
        return Raster::LevelSets(grid.data(), header.Width, header.Height, r.Levels, r.MassShares, densityAt);
    });
    // The text is built once and written to each path. A picture without a georeference passes a
    // null pointer here.
    const std::string text =
        Files::LevelLinesGeoJson(sets, header.Description, header.Geo ? &*header.Geo : nullptr);
    for (const std::string& path : r.LineOutputs)
        Files::WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Every output from the same bands, the level lines from the whole picture
// and a map's QGIS styles after them; a file that cannot be written is a
// failed run, like a fault in the computation.
void StreamOutputs(const TRequest& r, const Files::TPictureHeader& header, int bandRows,
                   const Files::TFillBand& fill, const Raster::TDensityAt& densityAt = nullptr)
{
    try {
        std::vector<double> grid;
        if (r.LineOutputs.empty()) {
            Files::StreamPicture(OutputFiles(r.Outputs), header, bandRows, fill);
        } else {
            // Level lines need the whole picture at once, one double per pixel: 322 by 248 pixels
            // take 79856 doubles, or 638848 bytes. Without line outputs the grid stays empty and
            // only bands are held.
            grid.resize(std::size_t(header.Width) * std::size_t(header.Height));
            Files::StreamPicture(OutputFiles(r.Outputs), header, bandRows,
                                 [&](int first, int rows, double* densities, std::uint8_t* levels) {
                                     // The band must be filled before it is copied. Its rows land
                                     // at `first` times the width: at width 322, a band starting
                                     // at row 10 goes to index 3220 of the grid.
                                     fill(first, rows, densities, levels);
                                     std::copy_n(densities, std::size_t(rows) * std::size_t(header.Width),
                                                 grid.data() + std::size_t(first) * std::size_t(header.Width));
                                 });
            WriteLevelLines(r, grid, header, densityAt);
        }
        // Only a map's header carries Geo, so a TIFF of a plain scene gets no style file.
        if (header.Geo)
            for (const TOutput& o : r.Outputs)
                if (o.Format == Raster::TPictureFormat::Tiff) Files::WriteQgisStyle(o.Path, header.Display);
    } catch (const Files::TCannotCreateFile& e) {
        throw TRunError(e.what());
    }
}

}  // namespace

// Also refuses an output that is one of the run's own inputs. The pictures a script saves are not
// known yet; RunScriptRequest checks those as they come.
void CheckFiles(const TRequest& r)
{
    struct TNamed {
        std::string Flag, Path;
    };
    // Every path the run may write is gathered with its flag, so that a clash can name both sides.
    // Whether a scene file is a map is known only after reading it, so the style's path is
    // reserved for the TIFF of any scene file.
    std::vector<TNamed> outputs;
    for (const TOutput& o : r.Outputs) outputs.push_back({"-o", o.Path});
    for (const std::string& path : r.LineOutputs) outputs.push_back({"-o", path});
    // A map's GeoTIFF takes its QGIS style beside it.
    if (r.SceneFile)
        for (const TOutput& o : r.Outputs)
            if (o.Format == Raster::TPictureFormat::Tiff) outputs.push_back({"-o", Files::QgisStylePath(o.Path)});
    if (r.Report) outputs.push_back({"--report", *r.Report});
    std::vector<TNamed> inputs;
    for (const auto& [flag, path] : {std::pair{"--script", r.Script}, {"--scene", r.SceneFile}, {"--fuzz", r.FuzzInput}})
        if (path) inputs.push_back({flag, *path});
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const TNamed& o = outputs[i];
        if (const int refusal = Files::OutputRefusal(o.Path))
            throw TUsageError(o.Flag + ": cannot write '" + o.Path + "': " + std::strerror(refusal));
        // Comparing with the earlier outputs alone still meets each pair once: of three outputs,
        // the second is held against the first, and the third against both.
        for (std::size_t j = 0; j < i; ++j)
            if (Files::SameFile(outputs[j].Path, o.Path))
                throw TUsageError(o.Flag + ": '" + o.Path + "' is the file of " + outputs[j].Flag + " '" +
                                  outputs[j].Path + "' too; each output needs a file of its own");
        // Files are compared and not spellings, so "-" has to be turned into a path that leads to
        // the file behind standard input.
        for (const TNamed& in : inputs)
            if (Files::SameFile(in.Path == "-" ? StandardInputName : in.Path, o.Path))
                throw TUsageError(o.Flag + ": '" + o.Path + "' is the file of " + in.Flag + " '" + in.Path +
                                  "', which it would replace; write the output to another file");
    }
}

int RunScriptRequest(const TRequest& r)
{
    const std::string script = ReadInput(*r.Script, "script", Scene::MaxScriptFileBytes, Scene::ScriptFileTooLong);
    Experiments::TReplayOptions options;
    options.KeepGoing = r.KeepGoing;
    options.OnError = [](const Experiments::TReplayError& e) {
        std::fprintf(stderr, "vormwaas-render: %s\n", e.Message.c_str());
    };
    // SameFile needs a path, so a script from standard input is represented by the device's name.
    const std::string scriptPath = *r.Script == "-" ? StandardInputName : *r.Script;
    return Experiments::RunScript(script, options, [&](const Experiments::TSavedPicture& p) {
        // The names come from the script itself and appear only as it runs, so this test is made
        // for each saved picture before its file is written.
        if (Files::SameFile(scriptPath, p.Name))
            throw std::runtime_error("'" + p.Name + "' is the script being replayed, which it would replace");
        const std::size_t width = std::size_t(p.Width);
        // The picture is already computed, so the band function only copies slices out of it. The
        // header has no georeference, the default display and no legend.
        Files::StreamPicture({{p.Name, p.Format}}, {p.Width, p.Height, p.Description, Files::DefaultPngLevel, {}, {}, false},
                             Files::BandRows(p.Width), [&](int first, int rows, double* densities, std::uint8_t* levels) {
                                 // At width 322, four rows from row 10 are the 1288 values from
                                 // index 3220 on.
                                 const std::size_t from = std::size_t(first) * width, count = std::size_t(rows) * width;
                                 std::copy_n(p.Densities.data() + from, count, densities);
                                 // The writer passes null for `levels` when it has no use for
                                 // them.
                                 if (levels) std::copy_n(p.Levels.data() + from, count, levels);
                             });
    });
}

// The scene's kernel state; a fault names its field.
Wiskunde::KernelState SceneState(const TRequest& r)
{
    try {
        return Scene::StateOf(r.Scene);
    } catch (const Scene::TSceneFault& e) {
        throw TRunError(FlagOf(e.Field, r.Scene.Shape) + ": " + e.what());
    }
}

// Geo is left empty here; RunMapRequest fills it in afterwards for a map.
Files::TPictureHeader HeaderOf(const TRequest& r, int width, int height, std::string description)
{
    return {width, height, std::move(description), r.PngLevel, {}, r.Display, r.Legend};
}

// Renders a single shape in bands. The kernel state is worked out once, before an output is begun,
// and serves both the bands and the single points at which level lines ask for an exact density.
int RunSceneRequest(const TRequest& r)
{
    const Wiskunde::KernelState s = SceneState(r);
    const Wiskunde::TKernelKind kind = r.Scene.Kind();
    const int width = r.Scene.Width, height = r.Scene.Height;
    const int threads = Raster::ThreadCount(r.Threads);
    // The render counts finished rows here while the progress display reads them, hence the
    // atomic.
    std::atomic<long> rows{0};
    try {
        TProgress progress("rendering", rows, height);
        StreamOutputs(
            r, HeaderOf(r, width, height, Scene::Description(r.Scene, s)), Files::BandRows(width),
            [&](int first, int count, double* densities, std::uint8_t* levels) {
                Raster::RenderBand(kind, s, width, first, count, threads, densities, levels, &rows);
            },
            [&](const TRealPoint& p) { return Wiskunde::Evaluate(kind, s, p); });
    } catch (const Wiskunde::FloatingPointError& e) {
        // A fault in the bands is put down to the shape's points. One met while tracing level
        // lines has already become a TRunError naming its own flag, and passes this handler by.
        throw TRunError(FlagOf(Scene::TField::Points, r.Scene.Shape) + ": " + Scene::ShapeFault(r.Scene, e).what());
    }
    return 0;
}

namespace {

// Dereferences SceneFile, so it may be called only in a run that has one.
std::string ScenePlace(const TRequest& r) { return "--scene '" + *r.SceneFile + "'"; }

// Called once the final size is known and before rendering, so an impossible size costs no
// computation. Level lines have a bound of their own because they hold the whole picture in
// memory, which the banded formats do not.
void CheckOutputSizes(const TRequest& r, int width, int height)
{
    for (const TOutput& o : r.Outputs) {
        const std::string problem = Files::SizeProblem(o.Format, width, height);
        if (!problem.empty()) throw TUsageError(ScenePlace(r) + ": the picture " + problem);
    }
    if (!r.LineOutputs.empty() && !Scene::FitsInMemory(width, height))
        throw TUsageError(ScenePlace(r) + ": level lines take pictures of up to " + Scene::MaxPixelsText +
                          " pixels, and this one is " + std::to_string(width) + "x" + std::to_string(height));
}

TRunError TooBig(const TRequest& r, const Scene::TSceneCount& count, const std::vector<std::string>* places = nullptr)
{
    return TRunError(ScenePlace(r) + ": " + Scene::TooBigMessage(count, places));
}

// The scene's objects into every output, band by band; a fault names the
// object as `names` does.
void StreamObjects(const TRequest& r, const Scene::TManyScene& scene, const Scene::TObjectNames& names,
                   Files::TPictureHeader header)
{
    std::atomic<long> rows{0};
    try {
        // Built inside the try, so that faults and lack of memory while the objects are prepared
        // reach the same handlers as those from rendering.
        const Raster::TObjectPicture picture(Scene::FuzzyObjects(scene, names));
        TProgress progress("rendering", rows, scene.Height);
        StreamOutputs(
            r, header, Files::BandRows(scene.Width),
            [&](int first, int count, double* densities, std::uint8_t* levels) {
                picture.Render(0, first, scene.Width, count, r.Threads, densities, levels, &rows);
            },
            [&](const TRealPoint& p) { return Raster::DensityAt(picture.Objects(), p); });
    } catch (const Raster::TObjectFault& e) {
        throw TRunError("--scene: " + std::string(Scene::SceneFault(scene, e, names).what()));
    } catch (const Scene::TObjectSceneFault& e) {
        throw TRunError(std::string("--scene: ") + e.what());
    } catch (const std::bad_alloc&) {
        // The lowered objects and their rows' reaches grow with the points,
        // the bands with the width: the larger need is named.
        const Scene::TSceneCount count = Scene::CountScene(scene);
        // Each pixel of a band needs a density of 8 bytes and a level of 1: 64 rows of 1000 pixels
        // would take 576000 bytes. The product is taken in double, so a great width cannot
        // overflow an int.
        const double bandBytes = double(Files::BandRows(scene.Width)) * scene.Width * (sizeof(double) + 1);
        // When the bands are the larger need, the exception goes on to main, which blames the
        // picture; otherwise the message counts the scene's points.
        if (double(count.Points) * Scene::BytesPerScenePoint < bandBytes) throw;
        throw TooBig(r, count, names.Places);
    }
}

#if VORMWAAS_MAPS
// An empty result means the fault lies in the file itself, and RefuseMap then names the scene file
// instead of a flag.
std::string MapFlag(Maps::TMapField field)
{
    switch (field) {
    case Maps::TMapField::Extent: return "--extent";
    case Maps::TMapField::PixelSize: return "--pixel-size";
    case Maps::TMapField::Crs: return "--crs";
    case Maps::TMapField::SourceCrs: return "--source-crs";
    case Maps::TMapField::Sigma: return "--sigma";
    case Maps::TMapField::Layer: return "--layer";
    case Maps::TMapField::Polygons: return "--polygons";
    case Maps::TMapField::File: break;
    }
    return "";
}

// Copies only what the command line gave, so the map's defaults survive for the rest. Both callers
// do this inside their try, where a TMapError still gets its flag.
Maps::TMapOptions MapOptionsOf(const TRequest& r)
{
    Maps::TMapOptions options;
    if (r.Extent) options.Extent = Maps::TExtent{(*r.Extent)[0], (*r.Extent)[1], (*r.Extent)[2], (*r.Extent)[3]};
    options.PixelSize = r.PixelSize;
    options.Crs = r.Crs;
    options.SourceCrs = r.SourceCrs;
    if (r.SigmaGiven) options.Sigma = r.Scene.Sigma;
    if (r.KernelGiven) options.Kernel = r.Scene.Kernel;
    // An empty field name means the flag was not given, and must not overwrite the default.
    for (const auto& [given, field] : {std::pair{&r.SigmaField, &options.SigmaField},
                                       {&r.WeightField, &options.WeightField}, {&r.KernelField, &options.KernelField}})
        if (!given->empty()) *field = *given;
    if (r.Polygons) options.Polygons = Maps::PolygonsNamed(*r.Polygons);
    return options;
}

// Being noreturn, it lets VectorSource end in its handler without a return value.
[[noreturn]] void RefuseMap(const TRequest& r, const Maps::TMapError& e)
{
    const std::string flag = MapFlag(e.Field);
    throw TUsageError((flag.empty() ? ScenePlace(r) : flag) + ": " + e.what());
}

// The file's tree is let go before the render: it takes several times the
// memory of its text.
int RunMapRequest(const TRequest& r, nlohmann::json&& root)
{
    if (r.SizeGiven) throw TUsageError("--size: a map's size follows from its extent and --pixel-size");
    Maps::TMap map;
    try {
        map = Maps::ReadMap(root, MapOptionsOf(r));
        // `root` refers to the caller's own value, so this frees the tree even though the caller's
        // variable lives on through the render.
        root = nullptr;
    } catch (const Maps::TMapError& e) {
        RefuseMap(r, e);
    }
    for (const std::string& note : map.Notes) std::cerr << "vormwaas-render: " << ScenePlace(r) << ": " << note << "\n";
    CheckOutputSizes(r, map.Scene.Width, map.Scene.Height);
    Files::TPictureHeader header = HeaderOf(r, map.Scene.Width, map.Scene.Height, Maps::Description(map));
    // The grid is anchored at its upper left corner, the least x and the greatest y. Setting Geo
    // also makes StreamOutputs write the QGIS styles and georeference the level lines.
    header.Geo = Files::TGeoReference{map.Extent.MinX, map.Extent.MaxY, map.PixelSize, map.Crs.Wkt, map.Crs.Urn(),
                                      map.ValueUnit()};
    StreamObjects(r, map.Scene, Maps::NamesOf(map), header);
    return 0;
}
#endif

#if VORMWAAS_MAPS
// Vector data other than GeoJSON text, as OGR reads it; nothing when OGR
// does not open the file.
std::optional<nlohmann::json> VectorSource(const TRequest& r)
{
    // The vector reader takes a path, which standard input does not have.
    if (*r.SceneFile == "-") return std::nullopt;
    try {
        return Maps::ReadVectorSource(*r.SceneFile, r.Layer, MapOptionsOf(r));
    } catch (const Maps::TMapError& e) {
        RefuseMap(r, e);
    }
}
#endif

}  // namespace

int RunObjectSceneRequest(const TRequest& r)
{
#if VORMWAAS_MAPS
    // A file that does not begin as JSON goes to the vector reader first. If that does not open
    // it, the JSON reader below gets its turn and its message is the one reported.
    if (*r.SceneFile != "-" && !Maps::StartsAsJson(*r.SceneFile))
        if (std::optional<nlohmann::json> features = VectorSource(r)) return RunMapRequest(r, std::move(*features));
#endif
    // Declared outside the block so that the file's text is freed at the block's end, before a
    // scene is rendered.
    Scene::TSceneOrMap read;
    {
        const std::string text = ReadInput(*r.SceneFile, "scene", Scene::MaxSceneFileBytes, Scene::SceneFileTooLong);
        try {
            read = Scene::ReadSceneOrMap(text);
        } catch (const Scene::TSceneFileError& e) {
#if VORMWAAS_MAPS
            // GeoJSONSeq and the like are no one JSON text.
            if (std::optional<nlohmann::json> features = VectorSource(r)) return RunMapRequest(r, std::move(*features));
#endif
            throw TUsageError(ScenePlace(r) + ": " + e.what());
        } catch (const std::bad_alloc&) {
            read = {};
            // No scene was built, so the count in the message is taken from the text.
            throw TooBig(r, Scene::CountSceneText(text));
        }
    }
    const bool geoJson = read.Map.has_value();
#if VORMWAAS_MAPS
    if (geoJson) return RunMapRequest(r, std::move(*read.Map));
#else
    if (geoJson) throw TUsageError(ScenePlace(r) + ": a GeoJSON map, and this vormwaas-render was built without maps");
#endif
    // These flags can be judged only now, since the file's content decides whether it is a map.
    // The first one given in this order is named: with --layer and --sigma both present, --sigma.
    for (const auto& [given, flag] : {std::pair{r.SigmaGiven, "--sigma"}, {r.KernelGiven, "--kernel"},
                                      {r.Extent.has_value(), "--extent"}, {r.PixelSize.has_value(), "--pixel-size"},
                                      {r.Crs.has_value(), "--crs"}, {r.SourceCrs.has_value(), "--source-crs"},
                                      {r.Layer.has_value(), "--layer"},
                                      {!r.SigmaField.empty(), "--sigma-field"},
                                      {!r.WeightField.empty(), "--weight-field"},
                                      {!r.KernelField.empty(), "--kernel-field"},
                                      {r.Polygons.has_value(), "--polygons"}})
        if (given)
            throw TUsageError(std::string(flag) + " goes with a GeoJSON --scene; a scene file's objects carry their "
                                                  "own kernels and widths");
    if (!read.Refused.empty()) throw TUsageError(ScenePlace(r) + ": " + read.Refused);
    Scene::TManyScene scene = std::move(read.Scene);
    // The comma keeps both assignments under the if: --size replaces the file's width and height
    // together, before the size check.
    if (r.SizeGiven) scene.Width = r.Scene.Width, scene.Height = r.Scene.Height;
    CheckOutputSizes(r, scene.Width, scene.Height);
    StreamObjects(r, scene, {}, HeaderOf(r, scene.Width, scene.Height, Scene::Description(scene)));
    return 0;
}

namespace {

// The blur reads its input as it goes; a row that cannot be read is the
// input's fault, as a header that cannot be.
template <class Steps>
auto InputNamed(Steps steps)
{
    try {
        return steps();
    } catch (const Files::TUnreadablePicture& e) {
        throw TUsageError(std::string("--fuzz: ") + e.what());
    }
}

}  // namespace

int RunFuzzRequest(const TRequest& r)
{
    const std::unique_ptr<Files::TPictureReader> input = InputNamed([&] { return Files::OpenPicture(*r.FuzzInput); });
    const int width = input->Width(), height = input->Height();
    for (const TOutput& o : r.Outputs) {
        const std::string problem = Files::SizeProblem(o.Format, width, height);
        if (!problem.empty()) throw TUsageError("--fuzz: the picture " + problem);
    }
    const double sigma = r.Scene.KernelWidth();
    // Two failures part here: a width too great for the blur is a bad command line, while a
    // floating-point fault is a failed run. The TUsageError passes through FaultsNamed untouched.
    const Raster::TBlur blurring = FaultsNamed(WidthFlag(r), [&] {
        try {
            return Raster::TBlur(sigma);
        } catch (const Raster::TBlurTooWide& e) {
            throw TUsageError(WidthFlag(r) + ": " + e.what());
        }
    });
    const int bandRows = Files::BandRows(width);
    // The row number is ignored because ReadRow takes none: the input is read strictly in
    // sequence, so the blur has to ask for each row once, from the top down.
    Raster::TRollingBlur blur =
        blurring.Rolling(width, height, bandRows, [&](int, Raster::TColor* line) { input->ReadRow(line); });
    std::atomic<long> rows{0};
    TProgress progress("blurring", rows, height);
    // Wrapped as well, because the input's rows are read while the outputs are being written.
    InputNamed([&] {
        // No function for single points is passed, since a blurred picture has no closed form; its
        // level lines rest on the grid alone.
        StreamOutputs(r, HeaderOf(r, width, height, Raster::DescribeFuzz(sigma) + ", input " + *r.FuzzInput), bandRows,
                      [&](int first, int count, double* densities, std::uint8_t* levels) {
                          blur.Band(first, count, densities);
                          if (levels) Raster::GrayLevels(densities, std::size_t(count) * std::size_t(width), levels);
                          // Rows are counted a whole band at a time, after the band is done.
                          rows += count;
                      });
        return 0;
    });
    return 0;
}

namespace {

void PrintTable(const Raster::TComparison& c)
{
    std::printf("%-22s %16s %16s\n", "brute force - closed", "all pixels", "within 2 sigma");
    auto row = [](const char* name, double all, double near) { std::printf("%-22s %16.6g %16.6g\n", name, all, near); };
    row("largest |difference|", c.All.MaxAbsDifference, c.NearOutline.MaxAbsDifference);
    auto at = [](const Raster::TComparisonFigures& f) {
        // Two ints of 11 characters with brackets, comma and space make 26, and the closing null
        // 27, so 32 is enough for any coordinates.
        char text[32];
        std::snprintf(text, sizeof text, "(%d, %d)", f.MaxX, f.MaxY);
        return std::string(text);
    };
    // The temporary strings live until the whole printf call is over, so their pointers stay
    // valid.
    std::printf("%-22s %16s %16s\n", "  at (x, y)", at(c.All).c_str(), at(c.NearOutline).c_str());
    row("rms difference", c.All.RmsDifference, c.NearOutline.RmsDifference);
    row("mass, closed form", c.All.MassClosedForm, c.NearOutline.MassClosedForm);
    row("mass, brute force", c.All.MassBruteForce, c.NearOutline.MassBruteForce);
    row("mass ratio", c.All.MassRatio, c.NearOutline.MassRatio);
    std::printf("splat radius R = %d, weight sum S = %.9f, S^2 = %.9f, %ld outline pixels\n", c.Radius, c.WeightSum,
                c.WeightSum * c.WeightSum, c.OutlinePixels);
}

// PNG files have an encoder of their own for differences; the other formats receive the difference
// values through the ordinary picture writer. A report is written after the pictures, and a file
// that cannot be created ends the run at that point.
void WriteComparison(const TRequest& r, const Raster::TComparison& c, const std::string& description)
{
    try {
        for (const TOutput& o : r.Outputs) {
            if (o.Format == Raster::TPictureFormat::Png)
                Files::WriteFileAtomically(o.Path, Files::EncodeDifferencePng(c.Width, c.Height, c.Difference.data(),
                                                                              "brute force - closed form: " + description));
            else
                Files::WritePicture(o.Path, o.Format,
                                    {c.Width, c.Height, nullptr, c.Difference.data(),
                                     "brute force - closed form: " + description});
        }
        if (r.Report) {
            const std::string json = Raster::ReportJson(c, description, Vormwaas::Signature);
            Files::WriteFileAtomically(*r.Report, std::vector<std::uint8_t>(json.begin(), json.end()));
        }
    } catch (const Files::TCannotCreateFile& e) {
        throw TRunError(e.what());
    }
}

}  // namespace

int RunCompareRequest(const TRequest& r)
{
    const Wiskunde::KernelState s = SceneState(r);
    const Wiskunde::TKernelKind kind = r.Scene.Kind();
    Raster::TComparison c;
    try {
        c = Raster::Compare(kind, Scene::OutlineOf(r.Scene), s, r.Scene.Width, r.Scene.Height, r.Threads);
    } catch (const Raster::TNoBruteForceCounterpart& e) {
        // A kernel with no brute-force counterpart is a request that cannot be met, hence a usage
        // error; a floating-point fault is a failed run.
        throw TUsageError(std::string("--compare: ") + e.what());
    } catch (const Wiskunde::FloatingPointError& e) {
        throw TRunError(FlagOf(Scene::TField::Points, r.Scene.Shape) + ": " + Scene::ShapeFault(r.Scene, e).what());
    }
    const std::string description = Scene::Description(r.Scene, s);
    WriteComparison(r, c, description);
    // Printed last, so a table on standard output means that the pictures and the report were
    // written.
    PrintTable(c);
    return 0;
}

}  // namespace Render
