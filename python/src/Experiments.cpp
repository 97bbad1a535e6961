// The brute-force experiment (throwing pixels, spreading them) and the
// panel's replay.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Convert.h"
#include "Functions.h"
#include "panel/Replay.h"
#include "raster/PixelFuzzMath.h"
#include "raster/RandomSquares.h"

namespace PyModule {

// --- the brute-force experiment -------------------------------------------------

TSize PictureSizeOf(const py::array& picture, const char* name)
{
    // Checked first, because shape(0) and shape(1) below exist only for an array with that many
    // dimensions.
    if (picture.ndim() != 2)
        throw py::value_error(std::string(name) + ": expected a 2-D picture (height, width), got " +
                              std::to_string(picture.ndim()) + " dimensions");
    // NumPy gives the height first. The sides stay long long until they are checked, so a huge one
    // is refused and not cut down to an int.
    const long long height = picture.shape(0), width = picture.shape(1);
    // The sides a picture file may have, as --fuzz reads them.
    if (width > Scene::MaxSide || height > Scene::MaxSide)
        throw py::value_error(std::string(name) + ": " + std::to_string(width) + "x" + std::to_string(height) +
                              " is not 1 to " + std::to_string(Scene::MaxSide) + " pixels a side");
    // An empty picture, say of shape (0, 5), passes the test above and is refused here.
    if (width < 1 || height < 1 || !Scene::FitsInMemory(width, height))
        throw py::value_error(std::string(name) + ": " + std::to_string(width) + "x" + std::to_string(height) +
                              " is not 1 to " + Scene::MaxPixelsText + " pixels");
    return {int(width), int(height)};
}

// True, or a level other than 255 (white), is a source.
Raster::TBitmap SourcesOf(py::handle value)
{
    // Lists are taken too: nested bools become a bool array, but nested ints become a wider
    // integer type and are refused below. Converting them would wrap 256 to 0.
    const py::array picture = py::module_::import("numpy").attr("asarray")(value);
    const py::dtype type = picture.dtype();
    const bool isBool = type.kind() == 'b';
    if (!isBool && !type.is(py::dtype::of<std::uint8_t>()))
        throw py::type_error("sources: expected a bool or uint8 picture, got an array of " +
                             std::string(py::str(type.attr("name"))));
    const TSize wh = PictureSizeOf(picture, "sources");
    // Reads the bytes of a bool array as uint8, where False is 0 and True is 1, so that one loop
    // serves both types.
    const auto levels = py::array_t<std::uint8_t>(picture.attr("view")(py::dtype::of<std::uint8_t>()));
    const auto pixels = levels.unchecked<2>();
    // The value that is no source: False for bools, 255 for gray levels. A level of 254 is
    // therefore a source as full as 0.
    const std::uint8_t white = isBool ? 0 : 255;
    Raster::TBitmap bitmap(wh.Width, wh.Height);
    for (int y = 0; y < wh.Height; ++y)
        for (int x = 0; x < wh.Width; ++x)
            bitmap.SetPixel(x, y, pixels(y, x) == white ? Raster::clWhite : Raster::clBlack);
    return bitmap;
}

py::array_t<double> PixelFuzz(py::handle sources, py::handle sigma)
{
    const double width = SigmaOf(sigma);
    // Built in a lambda so that `blur` can be const while the constructor's refusal is still
    // turned into a ValueError naming sigma. A width that is too wide is reported before the
    // sources are looked at.
    const Raster::TBlur blur = [&] {
        try {
            return Raster::TBlur(width);
        } catch (const Raster::TBlurTooWide& e) {
            throw py::value_error(std::string("sigma: ") + e.what());
        }
    }();
    const Raster::TBitmap bitmap = SourcesOf(sources);
    // Kept on the heap because the returned array takes over the grid and uses its memory without
    // a copy.
    auto grid = std::make_unique<Raster::TAccumGrid>(bitmap.Width(), bitmap.Height());
    {
        py::gil_scoped_release unlocked;
        blur.Spread(*grid, bitmap);
    }
    // Taken in a statement of its own: within the call below, the grid might be moved from before
    // Row(0) was read.
    double* values = grid->Row(0);
    return ArrayOwnedBy(std::move(grid), values, TArrayShape{bitmap.Height(), bitmap.Width()});
}

py::tuple ThrowPixels(py::handle count, py::handle pixelSize, py::handle size, py::handle state)
{
    // The upper bounds keep each count and side within an int, and the state within 32 bits.
    const int squares = int(WholeOf(count, "count", 0, 1 << 30));
    const int side = int(WholeOf(pixelSize, "pixel_size", 0, 1 << 15));
    const TSize wh = SizeOf(size);
    auto generator = std::uint32_t(WholeOf(state, "state", 0, 0xFFFFFFFFLL));
    Raster::TBitmap picture(wh.Width, wh.Height);
    // Created while the interpreter lock is held; the unlocked block below writes through the bare
    // pointer only. A new array is contiguous by rows, so the pointer can simply step along.
    py::array_t<bool> black(TArrayShape{wh.Height, wh.Width});
    bool* out = black.mutable_data();
    {
        py::gil_scoped_release unlocked;
        picture.BrushColor = Raster::clWhite;
        picture.FillRect(0, 0, wh.Width, wh.Height);
        // Advances `generator` as it draws, which is why the value returned afterwards is the
        // state to go on from.
        Raster::ThrowSquares(picture, generator, side, squares);
        for (int y = 0; y < wh.Height; ++y)
            for (int x = 0; x < wh.Width; ++x) *out++ = picture.Pixel(x, y) == Raster::clBlack;
    }
    return py::make_tuple(black, generator);
}

// --- replay ----------------------------------------------------------------------

py::object SavedArray(Experiments::TSavedPicture& p)
{
    const TArrayShape shape{p.Height, p.Width};
    // Moves the values out, so a saved picture can be turned into an array just once.
    if (Raster::HoldsDensities(p.Format)) return ArrayOf(std::move(p.Densities), shape);
    return ArrayOf(std::move(p.Levels), shape);
}

py::list RunScript(py::handle text)
{
    if (!PyUnicode_Check(text.ptr())) throw py::type_error("text: expected a str, got " + TypeName(text));
    const std::string script = TextOf(text);
    // The replay runs without the interpreter lock, so pictures are gathered as plain C++ values
    // and become arrays only when the lock is held again.
    std::vector<Experiments::TSavedPicture> saved;
    std::optional<Experiments::TReplayError> error;
    Experiments::TReplayOptions options;
    options.OnError = [&](const Experiments::TReplayError& e) { error = e; };
    {
        py::gil_scoped_release unlocked;
        Experiments::RunScript(script, options, [&](const Experiments::TSavedPicture& p) { saved.push_back(p); });
    }
    // Exit code 2: a line that is no command, or not available then. Every
    // other failure of a command is a kernel's fault.
    if (error && error->ExitCode == 2) throw py::value_error(error->Message);
    // Raising here drops the pictures saved before the failing line; the caller gets either the
    // whole list or the error.
    if (error) {
        PyErr_SetString(kernelFault, error->Message.c_str());
        throw py::error_already_set();
    }
    py::list pictures;
    for (Experiments::TSavedPicture& p : saved) pictures.append(py::make_tuple(p.Name, SavedArray(p)));
    return pictures;
}
}  // namespace PyModule
