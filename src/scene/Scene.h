// A scene: one shape with its points, its kernel and width, and the picture's
// size, with the rules every front end applies to them. The command line, the
// Python module and the sweep only translate their own spelling into a scene
// and the errors here into theirs; a rule changed here holds for all of them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Limits.h"
#include "Controls.h"
#include "Kernels.h"
#include "wiskunde/FloatFaults.h"
#include "raster/Comparison.h"
#include "raster/FieldRender.h"
#include "wiskunde/RowEvaluators.h"

namespace Scene {

enum class TShape { Segment, Triangle, Arc, Skewed, Point };
// A scene's objects are the shapes, the chains of edges, whose edges are
// segments, and the filled regions (wiskunde/Regions.h), whose rings take
// the place of points.
enum class TChain { None, Polyline, Polygon, Region };

struct TScene;

// Two of a shape's points that its kernels take as a segment, an edge or a
// diameter, named as a fault's reason names them ("the two end points").
struct TPointPair {
    std::size_t First, Second;
    const char* Names;
};

// How a shape's points can leave its kernels nothing to work with, for the
// reason of a fault (FaultReason): its pairs in the order the kernels use
// them, so the first degenerate one is the one that faulted; whether a pair
// of length 0 divides x/0 (an arc's rho) besides the 0/0 of a direction; and
// what rounds to 0 when the two points differ.
struct TDegenerateForms {
    std::span<const TPointPair> Pairs;
    bool DividesByZero;
    const char* TooClose;
};

// The shape table: everything a front end needs to know of a shape, and of
// a scene's chains of edges. The scene reader, the map reader, the command
// line's help, the Python module's docstrings, the page and the scene file's
// schema (tools/SceneSchema.cpp) read it. Adding a shape is an entry here,
// its kernels in the kernel table (wiskunde/RowEvaluators.cpp) and their
// steps.
inline constexpr std::size_t NoMostPoints = std::size_t(-1);  // a chain's points
struct TShapeInfo {
    TShape Shape;            // a chain's edges' shape
    TChain Chain;
    const char* Name;        // as scene files, Python and the sweep name it; the command line puts "--" before it
    std::size_t LeastPoints, MostPoints;  // (x, y) points
    // The kernel in each kernel family (Kernels.h); a shape with a kernel of
    // its own has the same kernel in all, and takes only the default.
    Wiskunde::TKernelKind Kinds[KernelFamilyCount];
    bool TakesDegrees;       // the arc's extent follows its points
    bool Closed;             // its outline closes: an edge runs from the last point to the first
    double SliderScale;      // pixels per position of the panel's slider
    const char* Help;        // the command line's help of its flag; null for a chain, which has none
    const char* PointsForm;  // the points as Python's picture functions name them
    const char* PointsNote;  // what the points are, beyond their number, for the scene's docs and schema
    // Puts the points (and an arc's extent) into a kernel state whose width
    // is set; a chain's renderer sets each edge's.
    void (*Set)(Wiskunde::KernelState& s, const TScene& scene);
    Raster::TDescribeShape Describe;  // the shape's part of a picture's description
    // The brute-force counterpart of its Gauss kernel, or null and why not.
    const Raster::TOutline* Outline;
    const char* NoCounterpart;
    TDegenerateForms Degenerate;

    bool IsChain() const { return Chain != TChain::None; }
};
extern const TShapeInfo Shapes[8];
// A single shape's entry (no chain's).
const TShapeInfo& InfoOf(TShape shape);
// The entry of a scene object's shape: a chain's, or its single shape's.
const TShapeInfo& InfoOf(TChain chain, TShape shape);
// The single shapes' names in a front end's spelling: "segment, triangle,
// arc, skewed or point" with `last` " or ". With `keep`, only the shapes it
// keeps; with `chains`, the chains too, in the table's order.
std::string ShapeList(const std::function<std::string(const char* name)>& spell, const char* last,
                      bool (*keep)(const TShapeInfo&) = nullptr, bool chains = false);
// Whether a shape takes every kernel family's kernel, not one of its own.
bool TakesEitherKernel(const TShapeInfo& info);
// "2 points", "1 point", "3 or more points".
std::string PointCount(const TShapeInfo& info);
// The count and the note: "2 points, the ends of a diameter".
std::string PointsDescription(const TShapeInfo& info);

// The slider's scales: its positions are tenths of a pixel, or whole pixels
// for the skewed Gaussian. The brute-force blur reads them in tenths.
inline constexpr double Tenths = 0.1, WholePixels = 1.0;
inline constexpr double BlurSliderScale = Tenths;
// A slider position as a kernel width: one double product.
double SliderWidth(int position, double scale);

// What a rule refused; each front end spells the field its own way.
enum class TField { Shape, Points, Kernel, Sigma, Fuzziness, Degrees, Size, Threads };

// A refused value: what() says what is wrong, without the field's name.
class TSceneError : public std::invalid_argument {
public:
    TSceneError(TField field, const std::string& what) : std::invalid_argument(what), Field(field) {}
    TField Field;
};

// A kernel fault of a scene, with the field that caused it. what() is the
// fault's own text ("Invalid floating point operation"), after a plain
// reason when the scene's points explain it: "the two end points are the
// same point (Invalid floating point operation)".
class TSceneFault : public Wiskunde::FloatingPointError {
public:
    TSceneFault(TField field, const Wiskunde::FloatingPointError& fault, const std::string& reason = "")
        : Wiskunde::FloatingPointError(fault), Field(field),
          message_(reason.empty() ? Wiskunde::FaultMessage(fault.Fault())
                                   : reason + " (" + Wiskunde::FaultMessage(fault.Fault()) + ")")
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }
    TField Field;

private:
    std::string message_;
};

// The rules, one a field. Each takes the value and `shown`, the value as the
// front end wrote it, for the message; each returns the value it accepts.
double Finite(TField field, double value, const std::string& shown);
// A width in pixels, from SmallestSigma to LargestSigma (Limits.h).
double Sigma(double value, const std::string& shown);
int Fuzziness(long long position, const std::string& shown);
double Degrees(double value, const std::string& shown);
long long InRange(TField field, long long value, const std::string& shown, long long low, long long high);
using Scene::OutOfRange;  // "12 is out of range 1-10"
TShape ShapeNamed(const std::string& name);
TKernel KernelNamed(const std::string& name);
// "cauchy", "gauss": the name KernelNamed reads.
const char* KernelName(TKernel kernel);
// Gauss only for the shapes that take either kernel (segments, triangles and
// points): the others have kernels of their own.
void CheckKernel(TShape shape, TKernel kernel);
// A picture's width or height, 1 to MaxSide.
int Side(long long value, const std::string& shown);
// Threads for the rows, 0 (one per core) to LargestThreadCount.
int Threads(long long value, const std::string& shown);
// A picture held whole in memory: at most MaxPixels.
bool FitsInMemory(long long width, long long height);
void CheckHeldPixels(long long width, long long height);

// The kernel a scene is given unless told: Cauchy, but Gauss for a
// comparison, which is of the Gauss kernels.
TKernel DefaultKernel(bool compare);

struct TScene {
    TShape Shape = TShape::Segment;
    std::vector<Wiskunde::TRealPoint> Points;
    double Degrees = AngleRange.Start;  // an arc's extent
    TKernel Kernel = TKernel::Cauchy;
    // The width: sigma in pixels, or a position of the panel's slider.
    std::optional<double> Sigma;
    std::optional<int> Fuzziness;
    int Width = Scene::PictureWidth, Height = Scene::PictureHeight;

    Wiskunde::TKernelKind Kind() const;
    // Sigma, or the slider's position scaled as the panel scales it (times 1
    // for the skewed Gaussian, times 0.1 otherwise), or its start position.
    double KernelWidth() const;
    // The field that sets the width: Sigma or Fuzziness.
    TField WidthField() const;
};

// The kernel state of the scene; a fault raises TSceneFault naming the
// width's field or the shape's points.
Wiskunde::KernelState StateOf(const TScene& scene);

// Why the scene's shape faulted, when its points explain `fault`: a
// segment, skewed axis or arc diameter whose two points are the same point
// (or so close that the length between them rounds to 0), a triangle with
// two equal corners; or an arc or skewed Gaussian whose width is too far
// from its size for the kernel's own steps (the arc's cut-off underflows,
// the skewed spread's determinant rounds to 0). Empty when the scene is
// sound or the fault is not the one such a scene gives, so a reason is only
// ever given for a fault that happened and only where it follows.
std::string FaultReason(const TScene& scene, Wiskunde::TFault fault);
// The fault of a render of the scene, naming its points, with its reason.
TSceneFault ShapeFault(const TScene& scene, const Wiskunde::FloatingPointError& fault);
// Puts the shape into `s`, whose width is set; a fault raises FloatingPointError.
void SetShape(Wiskunde::KernelState& s, const TScene& scene);

// The shape's brute-force counterpart (Raster::Compare); throws
// Raster::TNoBruteForceCounterpart for a shape without one.
const Raster::TOutline& OutlineOf(const TScene& scene);

// "GaussSegment, sigma 1, segment (0, 0)-(10, 0)": a kernel state's
// description, in the words of the shape whose kernel `kind` is.
std::string DescribeKernel(Wiskunde::TKernelKind kind, const Wiskunde::KernelState& s);

// The text that describes the scene in its files and reports.
std::string Description(const TScene& scene, const Wiskunde::KernelState& s);

}  // namespace Scene
