/*
 * Runs the panel's commands on one drawing surface and one kernel state. Commands that define
 * something, at random or by two mouse presses, put its points into the kernel state and enable
 * the button that renders it. Rendering sets the width, evaluates row by row into WorkBitmap, and
 * shows a copy together with the densities behind it. Drawing on the shown picture goes through
 * Canvas, which discards those densities, so a save cannot pair them with a picture that has since
 * changed. The host supplies the canvas and the message pump, which can let a mouse press change
 * the kernel state in the middle of a render.
 */
#include "Experiment.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "raster/FieldRender.h"
#include "raster/GrayScale.h"
#include "raster/RandomSquares.h"
#include "raster/SliderScales.h"
#include "raster/UniformRandom.h"
#include "wiskunde/FloatFaults.h"

namespace Experiments {

using Raster::clBlack;
using Raster::clWhite;
using Raster::TBitmap;
using Raster::TColor;
using Wiskunde::TKernelKind;

namespace {
int Round(double v) { return static_cast<int>(std::lrint(v)); }  // half to even
}  // namespace

// Carries no points: the renders take the geometry from kernel_, and this scene only supplies the
// kernel's kind and width.
Scene::TScene PanelScene(Scene::TShape shape, const TControls& controls)
{
    Scene::TScene scene;
    scene.Shape = shape;
    scene.Kernel = Scene::TKernel(controls.KindIndex);
    scene.Fuzziness = controls.Fuzziness;
    scene.Degrees = controls.AngleDegrees;
    return scene;
}

// The arrays are static, so the returned span stays valid after the call. A button that reads no
// controls gets an empty span.
std::span<const TControlField> ControlsReadBy(int button)
{
    static constexpr TControlField optics[] = {&TControls::Fuzziness, &TControls::KindIndex};
    static constexpr TControlField circle[] = {&TControls::Fuzziness, &TControls::AngleDegrees};
    static constexpr TControlField width[] = {&TControls::Fuzziness};
    static constexpr TControlField squares[] = {&TControls::PixelSize, &TControls::PixelCount};
    switch (button) {
    case FuzzyOptics: return optics;
    case FuzzyCircle: return circle;
    case ShowSkewed:
    case PixelFuzzying: return width;
    case ThrowRandomPixels: return squares;
    default: return {};
    }
}

// Takes from `panel` only the fields the button reads and the rest from `others`. For
// PixelFuzzying that is Fuzziness alone, so a changed angle or pixel count cannot affect it.
TControls ControlsSeenBy(int button, const TControls& panel, const TControls& others)
{
    TControls seen = others;
    for (const TControlField field : ControlsReadBy(button)) seen.*field = panel.*field;
    return seen;
}

// Keeps references to all four, which therefore have to outlive the experiment; the random
// generator's state advances in the caller's variable.
TExperiment::TExperiment(TSurface& surface, Wiskunde::KernelState& kernel, std::uint32_t& generator, THost& host)
    : surface_(surface), kernel_(kernel), generator_(generator), host_(host)
{
}

// --- availability ---------------------------------------------------------------

bool TExperiment::ButtonEnabled(int button) const { return buttonEnabled_.at(std::size_t(button)); }

void TExperiment::SetButtonEnabled(int button, bool enabled)
{
    // Buttons count from 1, and a number outside the range is ignored here, whereas ButtonEnabled
    // throws std::out_of_range for an index beyond the array.
    if (button >= 1 && button <= ButtonCount) buttonEnabled_[std::size_t(button)] = enabled;
}

std::string TExperiment::UnavailableReason(int button) const
{
    if (ButtonEnabled(button)) return {};
    switch (button) {
    case FuzzyOptics: return "no segment or triangle yet";
    case PixelFuzzying: return "no thrown pixels to fuzz (throw again after each fuzz)";
    case ShowSkewed: return "no axis defined yet (define-skewed)";
    case FuzzyCircle: return "no diameter defined yet (define-circle)";
    default: return "not available";
    }
}

void TExperiment::Start()
{
    ClearPicture();
    for (int i = 1; i <= ButtonCount; ++i) buttonEnabled_[std::size_t(i)] = true;
    SetMouseMode(false, FuzzyCircle);
    SetMouseMode(false, ShowSkewed);
    // Each of these needs what another command makes first: a segment or triangle, an axis, a
    // diameter or thrown pixels.
    for (const int i : {FuzzyOptics, FuzzyCircle, ShowSkewed, PixelFuzzying}) buttonEnabled_[std::size_t(i)] = false;
}

// --- the ten commands ---------------------------------------------------------------

void TExperiment::Run(int button, const TControls& panel)
{
    // Fields the command does not read are set to their defaults. Availability is not tested here,
    // and an unknown button does nothing.
    const TControls controls = ControlsSeenBy(button, panel, TControls{});
    switch (button) {
    case NewLineSegment: return RunNewLineSegment();
    case FuzzyOptics: return RunFuzzyOptics(controls);
    case NewTriangle: return RunNewTriangle();
    case ThrowRandomPixels: return RunThrowRandomPixels(controls);
    case DefineSkewed: return RunDefine(ShowSkewed);
    case DefineCircle: return RunDefine(FuzzyCircle);
    case PixelFuzzying: return RunPixelFuzzying(controls);
    case ShowSkewed: return RunShowSkewed(controls);
    case FuzzyCircle: return RunFuzzyCircle(controls);
    case SavePicture: return RunSavePicture(PictureFileName);
    default: break;
    }
}

void TExperiment::RunNewLineSegment()
{
    ClearPicture();
    RandomSegment();
    // RunFuzzyOptics chooses between segment and triangle by this flag, so it has to follow the
    // shape drawn last.
    triangleMode_ = false;
    buttonEnabled_[FuzzyOptics] = true;
}

void TExperiment::RunNewTriangle()
{
    ClearPicture();
    RandomTriangle();
    triangleMode_ = true;
    buttonEnabled_[FuzzyOptics] = true;
}

void TExperiment::RunFuzzyOptics(const TControls& controls)
{
    const Scene::TScene scene = PanelScene(triangleMode_ ? Scene::TShape::Triangle : Scene::TShape::Segment, controls);
    SetFuzzSigma(scene.KernelWidth());
    RenderField(scene.Kind());
}

// "Using Mouse to Define" of the tab whose render button is `target`.
void TExperiment::RunDefine(int target)
{
    // Only arms the mouse; the target's button is enabled by the second press, in Press.
    ClearPicture();
    SetMouseMode(true, target);
}

void TExperiment::RunFuzzyCircle(const TControls& controls)
{
    const Scene::TScene scene = PanelScene(Scene::TShape::Arc, controls);
    SetFuzzSigma(scene.KernelWidth());
    // Set again at every render, so a new angle counts without defining the diameter again.
    Wiskunde::SetCircle(kernel_, Raster::AngleRadiansOf(controls.AngleDegrees));
    RenderField(scene.Kind());
}

void TExperiment::RunShowSkewed(const TControls& controls)
{
    const Scene::TScene scene = PanelScene(Scene::TShape::Skewed, controls);
    SetFuzzSigma(scene.KernelWidth());
    RenderField(scene.Kind());
}

void TExperiment::RunThrowRandomPixels(const TControls& controls)
{
    ClearPicture();
    ThrowPixels(controls.PixelSize, controls.PixelCount);
    buttonEnabled_[PixelFuzzying] = true;
}

void TExperiment::RunPixelFuzzying(const TControls& controls)
{
    // The blur has its own slider scale and no scene, so the width does not come from PanelScene.
    SetFuzzSigma(Scene::SliderWidth(controls.Fuzziness, Scene::BlurSliderScale));
    PixelFuzz();
    // The fuzzed picture has replaced the thrown squares in WorkBitmap, so there is nothing left
    // to fuzz. If PixelFuzz throws, this line is not reached and the button stays enabled.
    buttonEnabled_[PixelFuzzying] = false;
}

void TExperiment::RunSavePicture(const std::string& name) { host_.Save(name, ShownDensities()); }

// --- the mouse definition -------------------------------------------------------------

int TExperiment::PressesWanted() const
{
    if (!surface_.MouseActive) return 0;
    return surface_.FirstClickDone ? 1 : 2;
}

// Returns whether the press was used. The first press clears the picture and sets the start; the
// second draws the line, stores the segment and ends the definition.
bool TExperiment::Press(TMouseButton button, int X, int Y)
{
    if (!surface_.MouseActive || button == TMouseButton::Right) return false;
    if (surface_.FirstClickDone) {
        // Draws from where the first press left the pen with MoveTo.
        Canvas().LineTo(X, Y);
        surface_.FirstClickDone = false;
        surface_.MouseActive = false;
        surface_.ClickEnd = TRealPoint{double(X), double(Y)};
        // The skewed axis and the circle's diameter both go in as the segment; the mouse target
        // only decides which button is enabled.
        Wiskunde::SetSegment(kernel_, surface_.ClickStart, surface_.ClickEnd);
        SetButtonEnabled(surface_.MouseTarget, true);
        // Called after the flag is set, so that the host sees the new availability.
        host_.ApplyAvailability();
    } else {
        ClearPicture();
        Canvas().MoveTo(X, Y);
        surface_.FirstClickDone = true;
        surface_.ClickStart = TRealPoint{double(X), double(Y)};
    }
    Canvas().Ellipse(X - 1, Y - 1, X + 1, Y + 1);
    host_.ShownPictureChanged();
    return true;
}

// --- the drawing surface ------------------------------------------------------------------

// Every drawing on the shown picture makes it more than its densities.
TBitmap& TExperiment::Canvas()
{
    shownDensities_.reset();
    return host_.ShownCanvas();
}

void TExperiment::SetMouseMode(bool active, int target)
{
    surface_.MouseActive = active;
    surface_.MouseTarget = target;
}

// Whitens the shown picture and WorkBitmap alike, since thrown squares are drawn on the second;
// going through Canvas also drops the shown densities.
void TExperiment::ClearPicture()
{
    TBitmap& shown = Canvas();
    shown.BrushColor = clWhite;
    shown.FillRect(0, 0, surface_.PicWidth, surface_.PicHeight);
    surface_.WorkBitmap->BrushColor = clWhite;
    surface_.WorkBitmap->FillRect(0, 0, surface_.PicWidth, surface_.PicHeight);
    host_.ShownPictureChanged();
}

void TExperiment::ShowWorkBitmap() { ShowWorkBitmap(std::nullopt); }

void TExperiment::ShowWorkBitmap(std::optional<TDensityPicture> densities)
{
    // A copy, so that later rows written to WorkBitmap do not alter the picture on show.
    host_.ShowPicture(surface_.WorkBitmap->Copy());
    // Empty for thrown squares, which have no densities behind them.
    shownDensities_ = std::move(densities);
}

// The width of a render or a fuzzing; a width of 0 fails here, before any
// pixel, with the division by zero of 1 / (sqrt(2 pi) * 0).
void TExperiment::SetKernelWidth() { Wiskunde::SetSigma(kernel_, surface_.FuzzSigma); }

// --- field renderer -------------------------------------------------------------------------

// The state can change only in the pump between rows (a mouse definition
// completed during the render), so each row is evaluated from a snapshot
// taken after the pump. A triangle kernel's pass through the segment slot is
// made once per row; it writes the slot before it reads it, so nothing in
// the row can tell. Only a row that faulted is evaluated again, straight
// into WorkBitmap, pixel by pixel as the windows' kernels run, so it stops at
// the first fault with the earlier pixels written, the later ones untouched
// and the slot as the faulting edge left it.
void TExperiment::RenderField(TKernelKind kind)
{
    SetKernelWidth();
    const int width = surface_.PicWidth, height = surface_.PicHeight;
    // Rows first: with a width of 400, pixel (3, 2) is at index 2 * 400 + 3 = 803.
    std::vector<double> densities(std::size_t(width) * std::size_t(height));
    std::vector<TColor> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        host_.PumpMessages();
        double* d = densities.data() + std::size_t(y) * std::size_t(width);
        const Wiskunde::KernelState snapshot = kernel_;
        try {
            Wiskunde::EvaluateRow(kind, snapshot, y, 0, width, d);
        } catch (const Wiskunde::FloatingPointError&) {
            RenderFaultingRow(kind, y);
        }
        for (int x = 0; x < width; ++x) row[std::size_t(x)] = Raster::DensityToGray(d[x]);
        // Leaves the live state as a pixel-by-pixel evaluation would, with the triangle's edge
        // from P3 to P1 in the segment slot. A row without pixels would have written nothing,
        // hence the test of the width.
        if (Wiskunde::WritesSegmentSlot(kind) && width > 0) Wiskunde::SetSegment(kernel_, kernel_.TriP3, kernel_.TriP1);
        std::copy(row.begin(), row.end(), surface_.WorkBitmap->ScanLine(y));
    }
    // Reached only when every row succeeded. After a fault the shown picture and its densities
    // stay as they were, though WorkBitmap already holds the rows before it.
    ShowWorkBitmap(TDensityPicture{std::move(densities), Scene::DescribeKernel(kind, kernel_)});
}

// Raises the row's first fault; never returns.
void TExperiment::RenderFaultingRow(TKernelKind kind, int y)
{
    TBitmap& work = *surface_.WorkBitmap;
    for (int x = 0; x < work.Width(); ++x) {
        // Uses kernel_ and not the snapshot, so that the changed slot remains after the fault.
        // Nothing is pumped in between, so both start out equal.
        const double v = Wiskunde::EvaluateWritingSlot(kind, kernel_, TRealPoint{double(x), double(y)});
        work.SetPixel(x, y, Raster::DensityToGray(v));
    }
    // Guards the caller, which would otherwise go on to use the incomplete densities of this row.
    throw std::logic_error("a row that faulted ran through when evaluated again");
}

// --- random segments and triangles --------------------------------------------------------------

void TExperiment::RandomSegment()
{
    // Two statements fix the order in which the generator is used. As arguments of one call the
    // points could be drawn in either order, and the same seed could give another segment.
    const TRealPoint A = Raster::RandomPoint(generator_, surface_.PicWidth, surface_.PicHeight);
    const TRealPoint B = Raster::RandomPoint(generator_, surface_.PicWidth, surface_.PicHeight);
    Wiskunde::SetSegment(kernel_, A, B);
    TBitmap& canvas = Canvas();
    canvas.PenColor = clBlack;
    // Only the drawing is rounded to pixels; the kernel keeps the exact points.
    canvas.MoveTo(Round(A.X), Round(A.Y));
    canvas.LineTo(Round(B.X), Round(B.Y));
    host_.ShownPictureChanged();
}

void TExperiment::RandomTriangle()
{
    const TRealPoint P1 = Raster::RandomPoint(generator_, surface_.PicWidth, surface_.PicHeight);
    const TRealPoint P2 = Raster::RandomPoint(generator_, surface_.PicWidth, surface_.PicHeight);
    const TRealPoint P3 = Raster::RandomPoint(generator_, surface_.PicWidth, surface_.PicHeight);
    // The triangle has its own points in the kernel state, from which RenderField later fills the
    // segment slot.
    Wiskunde::SetTriangle(kernel_, P1, P2, P3);
    TBitmap& canvas = Canvas();
    canvas.PenColor = clBlack;
    canvas.MoveTo(Round(P1.X), Round(P1.Y));
    canvas.LineTo(Round(P2.X), Round(P2.Y));
    canvas.LineTo(Round(P3.X), Round(P3.Y));
    // Back to the first corner, to close the outline.
    canvas.LineTo(Round(P1.X), Round(P1.Y));
    host_.ShownPictureChanged();
}

// --- random pixels and pixel fuzzing ----------------------------------------------------------------

void TExperiment::ThrowPixels(int pixelSize, int count)
{
    ClearPicture();
    Raster::ThrowSquares(*surface_.WorkBitmap, generator_, pixelSize, count);
    ShowWorkBitmap();
}

void TExperiment::PixelFuzz()
{
    // The blur takes FuzzSigma directly; this call comes first so that a width of 0 fails before
    // AccumGrid or WorkBitmap is touched.
    SetKernelWidth();
    const Raster::TBlur blur(surface_.FuzzSigma);
    blur.Spread(surface_.AccumGrid, *surface_.WorkBitmap, [this] { host_.PumpMessages(); });
    // WorkBitmap is the source of Spread and the target here, so it may be overwritten only once
    // the spreading is complete.
    Raster::MapGrid(surface_.AccumGrid, *surface_.WorkBitmap);
    ShowWorkBitmap(TDensityPicture{surface_.AccumGrid.RowsFirst(), Raster::DescribeFuzz(surface_.FuzzSigma)});
}

}  // namespace Experiments
