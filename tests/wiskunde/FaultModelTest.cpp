// The checked kernels against the fault model they replace: the same kernels
// run with the processor's traps unmasked (reference/TrapReference.h). For
// every kernel and many random and degenerate states, each row must fault
// where the trapped row faults, with the same fault, and otherwise give the
// reference's values; a whole picture must raise the trapped picture's first
// fault on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raster/FieldRender.h"
#include "reference/TrapReference.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/RowEvaluators.h"
#include "wiskunde/Wiskunde.h"

using namespace Wiskunde;

namespace {

// Pixels are the whole numbers 0 to 23 across and 0 to 17 down. A point such as {3, 4} in the
// states below is therefore hit exactly, while {3.5, 4.25} falls between pixels.
constexpr int Width = 24, Height = 18;
constexpr double Inf = std::numeric_limits<double>::infinity();

// Callers wrap one side of each comparison in std::string, because two const char* would be
// compared by address and not by text.
const char* Name(TFault f) { return f == TFault::None ? "no fault" : FaultMessage(f); }

// X doubles as the count of usable values: columns 0 to X - 1 were computed before the fault, and
// X equals Width when the row has none.
struct TCheckedRow {
    TFault Fault = TFault::None;
    int X = 0;
};

// The first fault of the row point by point (x0 + n when none), and the
// values before it.
TCheckedRow CheckedRow(TKernelKind kind, const KernelState& s, int y, std::vector<double>& values)
{
    values.assign(Width, 0.0);
    for (int x = 0; x < Width; ++x) {
        try {
            // A throw leaves this entry at the 0.0 it was assigned above, as well as all those
            // after it, so callers must read only below the returned X.
            values[std::size_t(x)] = Evaluate(kind, s, TRealPoint{double(x), double(y)});
        } catch (const FloatingPointError& e) {
            return {e.Fault(), x};
        }
    }
    return {TFault::None, Width};
}

// The reference's value within a few units: the same steps, though exp, log
// and atan may be another implementation's.
bool CloseTo(double value, double reference)
{
    // NaN is unequal even to itself, so it has to be settled before the comparisons below.
    if (std::isnan(reference)) return std::isnan(value);
    if (reference == value) return true;
    // The absolute term takes over where the relative one vanishes: for a reference of 0.4 the
    // tolerance is 4e-13, but for 1e-310 the product underflows to 0 and 1e-300 remains.
    return std::fabs(value - reference) <= 1e-12 * std::fabs(reference) + 1e-300;
}

// Checks one kernel and state in three layers: point by point against the trapped reference, then
// the fast rows against the point-by-point values, then the whole picture against the first fault
// found in row order. A failed ASSERT returns from this function only, so the caller goes on with
// its next kernel or state.
void ExpectSameFaults(TKernelKind kind, const KernelState& s, const std::string& what)
{
    SCOPED_TRACE(what + ", " + KernelName(kind));
    TFault firstInPicture = TFault::None;
    for (int y = 0; y < Height; ++y) {
        const TrapReference::TFirstFault expected = TrapReference::FirstFaultOfRow(kind, s, y, 0, Width);
        std::vector<double> values;
        const TCheckedRow got = CheckedRow(kind, s, y, values);
        ASSERT_EQ(Name(got.Fault), std::string(Name(expected.Fault))) << "row " << y;
        ASSERT_EQ(got.X, expected.X) << "row " << y;
        for (int x = 0; x < got.X; ++x) {
            const double reference = TrapReference::Evaluate(kind, s, TRealPoint{double(x), double(y)});
            ASSERT_TRUE(CloseTo(values[std::size_t(x)], reference))
                << "(" << x << ", " << y << "): " << values[std::size_t(x)] << " against " << reference;
        }
        // The fast rows of every unit: the same fault, or bit for bit the
        // same values.
        for (TVectorUnit unit : AllVectorUnits) {
            // Units this machine lacks are passed over, so how much is covered depends on where
            // the test runs.
            if (!VectorUnitAvailable(unit)) continue;
            std::vector<double> row(Width);
            try {
                EvaluateRowUsing(unit, kind, s, y, 0, Width, row.data());
                // Reaching this line means that the fast row raised nothing, which is right only
                // if the point-by-point row was free of faults too.
                ASSERT_EQ(got.Fault, TFault::None) << "row " << y << " ran through on unit " << int(unit);
                // Comparing bytes is stricter than ==: it tells -0.0 from 0.0, and it accepts a
                // NaN only with the same bits.
                for (int x = 0; x < Width; ++x)
                    ASSERT_EQ(std::memcmp(&row[std::size_t(x)], &values[std::size_t(x)], sizeof(double)), 0)
                        << "(" << x << ", " << y << ") on unit " << int(unit);
            } catch (const FloatingPointError& e) {
                // Only the kind of fault is compared here, not its column.
                ASSERT_EQ(Name(e.Fault()), std::string(Name(got.Fault))) << "row " << y << " on unit " << int(unit);
            }
        }
        // Later rows must not overwrite this. If row 2 overflows and row 9 is invalid, the picture
        // has to raise the overflow.
        if (firstInPicture == TFault::None) firstInPicture = got.Fault;
    }
    std::vector<double> picture(std::size_t(Width) * Height);
    // With several threads a lower row may well fault first in time; the fault raised must still
    // be that of the topmost faulting row.
    for (int threads : {1, 2, 3}) {
        TFault raised = TFault::None;
        try {
            Raster::RenderDensities(kind, s, Width, Height, threads, picture.data());
        } catch (const FloatingPointError& e) {
            raised = e.Fault();
        }
        EXPECT_EQ(Name(raised), std::string(Name(firstInPicture))) << threads << " threads";
    }
}

struct TStateCase {
    std::string what;
    KernelState state;
};

// One set of points serves all kernels: a and b are the segment, the ends SetCircle works from and
// two corners of the triangle, while c is the third corner and the single point.
KernelState StateOf(double sigma, TRealPoint a, TRealPoint b, TRealPoint c, double degrees)
{
    KernelState s{};
    TrapReference::SetSigma(s, sigma);
    s.SegA = a;
    s.SegB = b;
    s.TriP1 = a;
    s.TriP2 = b;
    s.TriP3 = c;
    s.Point = c;
    // SetCircle depends on SegA and SegB, so they must be stored before this call. The factor is
    // pi / 180: 360 degrees become about 6.2832 radians.
    TrapReference::SetCircle(s, degrees * 0.017453292519943295);
    return s;
}

// Each state is run through every kernel, not just the one its label speaks of, so an arc case is
// a segment and a triangle case as well.
std::vector<TStateCase> DegenerateStates()
{
    std::vector<TStateCase> cases;
    auto add = [&](std::string what, double sigma, TRealPoint a, TRealPoint b, TRealPoint c, double degrees = 360) {
        cases.push_back({std::move(what), StateOf(sigma, a, b, c, degrees)});
    };
    add("zero-length on a pixel", 1, {3, 4}, {3, 4}, {10, 10});
    add("zero-length between pixels", 1, {3.5, 4.25}, {3.5, 4.25}, {10, 10});
    add("zero-length at the origin", 0.5, {0, 0}, {0, 0}, {0, 0});
    add("two corners alike", 1, {2, 2}, {20, 15}, {2, 2});
    add("collinear corners", 1, {1, 1}, {5, 5}, {9, 9});
    add("arc radius 0 at the origin", 1, {0, 0}, {0, 0}, {5, 5}, 199.38);
    add("arc radius 0 on a pixel", 1, {5, 0}, {5, 0}, {5, 5}, 90);
    add("arc radius 0 between pixels", 2, {5.5, 3.25}, {5.5, 3.25}, {5, 5}, 270);
    add("arc radius so small that l underflows", 1, {10, 9}, {10, 9 + 1e-3}, {5, 5}, 199.38);
    add("arc radius tiny", 1, {10, 9}, {10, 9 + 1e-300}, {5, 5}, 45);
    add("arc radius subnormal", 0.5, {10, 9}, {10, 9 + 1e-320}, {5, 5}, 45);
    add("arc of angle 0", 2, {3, 3}, {17, 13}, {5, 5}, 0);
    add("arc beyond a turn", 2, {3, 3}, {17, 13}, {5, 5}, 725.5);
    add("arc whose l is below 2^-400", 5, {10, 9}, {10, 9.1}, {5, 5}, 199.38);
    // The ends lie 2e6 apart, with the right-hand one at x = 12, in the middle of the 24 columns.
    add("arc of radius 1e6 through the picture", 1, {-2e6 + 12, 9.5}, {12, 9.5}, {5, 5}, 10);
    add("arc of angle NaN", 1, {3, 3}, {17, 13}, {5, 5}, std::numeric_limits<double>::quiet_NaN());
    add("arc of a negative angle", 2, {3, 3}, {17, 13}, {5, 5}, -30);
    // Chosen at the edge of the range: 1e154 squared is 1e308 and still fits, but the ends differ
    // by 2e154, whose square of 4e308 is past the largest double, about 1.8e308.
    add("huge coordinates", 1, {1e154, -1e154}, {-1e154, 1e154}, {1e154, 1e154}, 120);
    // Here the difference of the ends, 3.4e308, overflows before anything is squared.
    add("coordinates near the largest double", 1, {1.7e308, 3}, {-1.7e308, 5}, {0, 1.7e308}, 120);
    add("huge coordinates across", 1, {-1e300, 2}, {1e300, 2}, {3, 1e300}, 10);
    add("tiny sigma", 1e-300, {2, 3}, {20, 11}, {7, 16}, 180);
    add("subnormal sigma", 5e-324, {2, 3}, {20, 11}, {7, 16}, 180);
    add("huge sigma", 1e300, {2, 3}, {20, 11}, {7, 16}, 180);
    add("sigma near the largest double", 1.7e308, {2, 3}, {20, 11}, {7, 16}, 360);
    add("small sigma, long segment", 1e-5, {0, 0}, {23, 17}, {0, 17}, 90);
    add("a segment along a row", 0.1, {0, 5}, {23, 5}, {11, 0}, 360);
    // Faults that a later step would swallow: h^2 overflows far off a short
    // segment (c1, c2 and the result stay finite), and a = 20 / 1e-307
    // overflows where b is finite but beyond the cut-off.
    add("a short segment far off", 1, {1e155, -1}, {1e155, 1}, {1e155, 3}, 90);
    add("sigma 1e-307 along a row", 1e-307, {0, 5}, {30, 5}, {0, 30}, 90);
    add("infinite end point", 1, {Inf, 2}, {3, 4}, {5, 6}, 90);
    add("infinite end points both ways", 1, {Inf, 2}, {-Inf, 4}, {5, 6}, 90);
    return cases;
}

// The seed is fixed, so a failing state comes back under the same number on the same standard
// library; the distributions may draw other values on another one.
std::vector<TStateCase> RandomStates(int count)
{
    std::mt19937_64 random(20261216);
    // Both ranges reach beyond the picture, so objects can lie partly or wholly outside it.
    std::uniform_real_distribution<double> coordinate(-4.0, 28.0);
    std::uniform_int_distribution<int> whole(-2, 26);
    const double sigmas[] = {0.1, 0.3, 1, 2.5, 5, 20, 1e-3};
    std::vector<TStateCase> cases;
    for (int i = 0; i < count; ++i) {
        // Whole-number corners make points land on pixels and lengths vanish.
        auto point = [&] {
            return i % 2 ? TRealPoint{coordinate(random), coordinate(random)}
                         : TRealPoint{double(whole(random)), double(whole(random))};
        };
        // Every fifth state repeats a as b, giving zero length. The choices go by i modulo 2, 3, 5
        // and 7, which share no factor and so mix freely: state 15 has fractional corners, b equal
        // to a, 199.38 degrees and sigma 0.3.
        const TRealPoint a = point(), b = i % 5 == 0 ? a : point(), c = point();
        const double degrees = i % 3 ? 360.0 * std::uniform_real_distribution<double>(0, 1)(random) : 199.38;
        cases.push_back({"random state " + std::to_string(i), StateOf(sigmas[i % 7], a, b, c, degrees)});
    }
    return cases;
}

class FaultModel : public ::testing::Test {};

TEST_F(FaultModel, DegenerateStatesFaultWhereTheTrapsFault)
{
    for (const TStateCase& c : DegenerateStates())
        for (TKernelKind kind : AllKernelKinds) ExpectSameFaults(kind, c.state, c.what);
}

TEST_F(FaultModel, RandomStatesFaultWhereTheTrapsFault)
{
    for (const TStateCase& c : RandomStates(60))
        for (TKernelKind kind : AllKernelKinds) ExpectSameFaults(kind, c.state, c.what);
}

// The setters raise what the trapped setters raise.
TEST_F(FaultModel, SettersFaultAsTrapped)
{
    // Besides both zeros, infinities and NaN, the list has two subnormal widths whose reciprocals
    // do not fit a double: 1 / 1e-310 would be 1e310.
    const double widths[] = {0.0, -0.0, 1.0, 5e-324, 1e-310, Inf, -Inf, std::numeric_limits<double>::quiet_NaN()};
    for (double width : widths) {
        KernelState trapped{}, checked{};
        auto set = [&] { TrapReference::SetSigma(trapped, width); };
        const TFault expected = TrapReference::FirstFaultOf(set);
        TFault got = TFault::None;
        try {
            SetSigma(checked, width);
        } catch (const FloatingPointError& e) {
            got = e.Fault();
        }
        EXPECT_EQ(Name(got), std::string(Name(expected))) << "width " << width;
        // The states must match after a fault too, so what a setter has written before it throws
        // is part of its behaviour. Reordering its assignments can fail here.
        EXPECT_EQ(std::memcmp(&checked, &trapped, sizeof checked), 0) << "width " << width;
    }
    // The pairs strain different steps: {1e300, 0} and {-1e300, 0} have a difference whose square
    // overflows, the two at 1.7e308 have a sum that does, and {3, 4} to {9, 12} is an ordinary
    // length of 10.
    const TRealPoint ends[][2] = {{{0, 0}, {0, 0}}, {{1e300, 0}, {-1e300, 0}}, {{1.7e308, 1}, {1.7e308, 2}},
                                  {{1e200, 1e200}, {-1e200, -1e200}}, {{Inf, 0}, {0, 0}}, {{3, 4}, {9, 12}}};
    for (const auto& end : ends) {
        KernelState trapped{}, checked{};
        // The ends are written directly instead of through SetSegment, so SetCircle is the only
        // setter that can fault.
        trapped.SegA = checked.SegA = end[0];
        trapped.SegB = checked.SegB = end[1];
        auto set = [&] { TrapReference::SetCircle(trapped, 1.0); };
        const TFault expected = TrapReference::FirstFaultOf(set);
        TFault got = TFault::None;
        try {
            SetCircle(checked, 1.0);
        } catch (const FloatingPointError& e) {
            got = e.Fault();
        }
        EXPECT_EQ(Name(got), std::string(Name(expected))) << end[0].X << " " << end[1].X;
        EXPECT_EQ(std::memcmp(&checked, &trapped, sizeof checked), 0) << end[0].X << " " << end[1].X;
    }
}

}  // namespace
