// How densities are shown: colorize (the command line's PNG colours) and
// contours (its level lines of the exact density).
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "Functions.h"
#include "Scenes.h"
#include "files/LevelLinesFile.h"
#include "raster/DisplayMap.h"
#include "raster/LevelLines.h"
#include "raster/PointDensity.h"
#include "raster/ShownText.h"

namespace PyModule {

namespace {

// A value that isn't a str raises TypeError, while a str that names no map raises ValueError
// quoting it beside the names there are.
Raster::TColorMap ColorMapOf(py::handle name)
{
    if (!PyUnicode_Check(name.ptr())) throw py::type_error("colormap: expected a str, got " + TypeName(name));
    const std::string text = TextOf(name);
    const auto map = Raster::ColorMapNamed(text);
    if (!map) throw py::value_error("colormap: " + Raster::Quoted(text) + " is not " + Raster::ColorMapNames());
    return *map;
}

// Checks run in order: the map's name, the two ends each finite, then the pair together by
// RangeProblem. With several wrong, the first alone is reported.
Raster::TDisplayMap DisplayOf(py::handle colormap, py::handle range)
{
    Raster::TDisplayMap display;
    display.Map = ColorMapOf(colormap);
    const py::sequence ends = SequenceOf(range, "range", 2, "(lo, hi)");
    display.Lo = FiniteOf(ends[0], "range[0]");
    display.Hi = FiniteOf(ends[1], "range[1]");
    if (const std::string problem = Raster::RangeProblem(display.Lo, display.Hi); !problem.empty())
        throw py::value_error("range: " + problem);
    return display;
}

// Finite numbers, or none for None.
std::vector<double> NumbersOf(py::handle value, const std::string& name)
{
    std::vector<double> numbers;
    // None and an empty sequence both come out empty, so Contours treats either as not given.
    if (value.is_none()) return numbers;
    // A str is a sequence to Python too, so it is refused by name here rather than at its first
    // character.
    if (PyUnicode_Check(value.ptr()) || !PySequence_Check(value.ptr()))
        throw py::type_error(name + ": expected a sequence of numbers, got " + TypeName(value));
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    for (std::size_t i = 0; i < items.size(); ++i)
        numbers.push_back(FiniteOf(items[i], name + "[" + std::to_string(i) + "]"));
    return numbers;
}

// With `geo`, in map coordinates, as the GeoJSON.
py::list LinesAsArrays(const std::vector<Raster::TLevelSet>& sets, const Files::TGeoReference* geo)
{
    py::list result;
    for (const Raster::TLevelSet& set : sets) {
        py::list lines, closed;
        for (const Raster::TLevelLine& line : set.Lines) {
            // One row a point; the loop below fills x and y in turn, so it relies on the array
            // being C-ordered and exactly this long.
            py::array_t<double> points(TArrayShape{py::ssize_t(line.Points.size()), 2});
            double* out = points.mutable_data();
            for (const Wiskunde::TRealPoint& p : line.Points) {
                const Wiskunde::TRealPoint q = geo ? Files::MapPosition(p, *geo) : p;
                *out++ = q.X, *out++ = q.Y;
            }
            lines.append(points);
            // Kept in step with `lines`: closed[i] tells of lines[i].
            closed.append(py::bool_(line.Closed));
        }
        py::dict item;
        item["level"] = set.Level;
        item["mass_share"] = set.MassShare ? py::object(py::float_(*set.MassShare)) : py::object(py::none());
        item["lines"] = lines;
        item["closed"] = closed;
        result.append(item);
    }
    return result;
}

}  // namespace

// The result has the shape of the densities plus a last axis of 3, so (248, 322) gives (248, 322,
// 3).
py::array_t<std::uint8_t> Colorize(py::handle densities, py::handle colormap, py::handle range)
{
    const py::array d = RealArrayOf(densities, "densities");
    const Raster::TDisplayMap display = DisplayOf(colormap, range);
    TArrayShape shape(d.shape(), d.shape() + d.ndim());
    shape.push_back(3);
    py::array_t<std::uint8_t> pixels(shape);
    // Points into `d`, which may be a converted copy and so has to outlive the painting.
    const double* values = static_cast<const double*>(d.data());
    std::uint8_t* out = pixels.mutable_data();
    const std::size_t count = std::size_t(d.size());
    {
        // From here to the end of the block only the raw pointers taken above may be used. The
        // value_error is a plain C++ exception until pybind11 translates it, by when unwinding has
        // taken the GIL back.
        py::gil_scoped_release unlocked;
        if (std::any_of(values, values + count, [](double v) { return std::isnan(v); }))
            throw py::value_error("densities: holds a NaN, which has no colour");
        if (display.Channels() == 3) {
            display.Paint(values, count, out);
        } else {
            // One gray level a pixel, given as red, green and blue alike.
            display.Paint(values, count, out + 2 * count);
            // Spreads the grays in place, front to back, from the last third of the buffer. Pixel
            // i writes up to 3i + 2, never past its own gray at 2 * count + i, so no gray is lost
            // unread. With count 4 the grays lie at 8 to 11: pixel 2 reads 10 and writes 6 to 8,
            // pixel 3 reads 11 and writes 9 to 11.
            for (std::size_t i = 0; i < count; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = out[2 * count + i];
        }
    }
    return pixels;
}

namespace {

// What contours() draws on: the scene's objects, the picture's size, its
// description, and a map's grid.
struct TLinesSource {
    std::unique_ptr<TObjectScene> Objects;
    TSize Size;
    std::string Description;
    // Empty for a scene that is not a map; the lines then stay in picture coordinates.
    std::optional<Files::TGeoReference> Geo;
};

TLinesSource SourceOf(py::handle scene, py::handle size, const TMapArguments& map)
{
    TSceneArgument argument = SceneArgumentOf(scene, map);
    TLinesSource source;
#if VORMWAAS_MAPS
    if (argument.IsMap) {
        Maps::TMap read = MapOf(argument.Tree, argument.Shown, map, size);
        // All that is needed from `read` is taken before its scene and places are moved out below.
        source.Size = HeldSize({read.Scene.Width, read.Scene.Height});
        source.Description = Maps::Description(read);
        source.Geo = Files::TGeoReference{read.Extent.MinX, read.Extent.MaxY, read.PixelSize, read.Crs.Wkt,
                                          read.Crs.Urn(), read.ValueUnit()};
        const char* points = Maps::NamesOf(read).Points;
        source.Objects = std::make_unique<TObjectScene>(std::move(read.Scene), std::move(read.Places), points);
        return source;
    }
#endif
    Scene::TManyScene read = SceneOf(argument);
    // A size given replaces the scene's own. Either one passes HeldSize, since Contours holds the
    // whole grid in memory.
    source.Size = HeldSize(size.is_none() ? TSize{read.Width, read.Height} : SidesOf(size));
    // Written back before the description and the object scene are made, so that both see the size
    // drawn.
    read.Width = source.Size.Width, read.Height = source.Size.Height;
    source.Description = Scene::Description(read);
    source.Objects = std::make_unique<TObjectScene>(std::move(read));
    return source;
}

}  // namespace

// Checks the plain arguments before reading the scene, renders the whole density grid, then traces
// the level lines from it with the exact density at hand as a callback.
py::object Contours(py::handle scene, py::handle levels, py::handle mass, py::handle size, py::handle geojson,
                    py::handle threads, py::handle pixelSize, py::handle extent, py::handle crs, py::handle sigma,
                    py::handle kernel, py::handle polygons)
{
    const std::vector<double> at = NumbersOf(levels, "levels"), shares = NumbersOf(mass, "mass");
    for (std::size_t i = 0; i < shares.size(); ++i)
        if (!(shares[i] > 0 && shares[i] < 1))
            throw py::value_error("mass[" + std::to_string(i) + "]: " + Shown(shares[i]) +
                                  " is not a share above 0 and below 1");
    if (at.empty() && shares.empty()) throw py::value_error("levels, mass: give at least one level or share");
    // Refuses text such as "no", which Python would count as true.
    if (!IsBool(geojson)) throw py::type_error("geojson: expected a bool, got " + TypeName(geojson));
    const int threadCount = ThreadsOf(threads);
    // Filled by position, so the order must follow the fields of TMapArguments; None stands where
    // contours takes no such argument.
    const TLinesSource source = SourceOf(scene, size, {pixelSize, extent, crs, py::none(), sigma, kernel, py::none(), py::none(), py::none(),
                                                        py::none(), polygons});
    const TSize wh = source.Size;
    // Each side is widened before multiplying, as an int product could overflow: 50000 * 50000 is
    // 2.5e9.
    std::vector<double> grid(std::size_t(wh.Width) * std::size_t(wh.Height));
    source.Objects->Render(0, 0, wh, threadCount, grid.data());
    std::vector<Raster::TLevelSet> sets;
    {
        // The callback runs without the GIL, so it must not touch Python objects.
        py::gil_scoped_release unlocked;
        sets = Raster::LevelSets(grid.data(), wh.Width, wh.Height, at, shares, [&](const Wiskunde::TRealPoint& p) {
            return Raster::DensityAt(source.Objects->Picture.Objects(), p);
        });
    }
    const Files::TGeoReference* geo = source.Geo ? &*source.Geo : nullptr;
    // IsBool lets NumPy's bool through as well, so truth is asked of the object rather than
    // compared with True.
    if (PyObject_IsTrue(geojson.ptr()) != 1) return LinesAsArrays(sets, geo);
    // Parsed again, so the caller gets Python dicts and lists, not JSON text.
    return py::module_::import("json").attr("loads")(Files::LevelLinesGeoJson(sets, source.Description, geo));
}

}  // namespace PyModule
