// The row evaluators against the windows' kernels of the unit state, bit for
// bit, on every vector unit this processor has: rows across the shapes, the
// cut-off lines, the end points, and rows that fault.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "wiskunde/FloatFaults.h"
#include "wiskunde/RowEvaluators.h"

using namespace Wiskunde;

namespace {

struct Shape {
    const char* name;
    TRealPoint a, b, c;  // segment a-b; triangle a, b, c
    double sigma;
};

const Shape kShapes[] = {
    {"first random shape", {7.497146725654602e-08, 7.782225001603365}, {277.25760644627735, 50.24007935076952},
     {87.88064803788438, 166.57029580697417}, 1.0},
    {"whole-pixel axis, wide", {100, 60}, {220, 190}, {30, 200}, 4.7},
    {"horizontal, narrow", {10, 20}, {300, 20}, {150, 21}, 0.1},
};

KernelState StateOf(const Shape& s, TKernelKind kind)
{
    KernelState k{};
    SetSigma(k, kind == TKernelKind::SkewedGauss ? s.sigma * 10 : s.sigma);
    SetTriangle(k, s.a, s.b, s.c);
    SetSegment(k, s.a, s.b);
    SetCircle(k, 4.0);
    SetPoint(k, s.c);
    return k;
}

std::vector<TVectorUnit> UnitsHere()
{
    std::vector<TVectorUnit> units;
    for (TVectorUnit u : AllVectorUnits)
        if (VectorUnitAvailable(u)) units.push_back(u);
    return units;
}

// check(kind, state, unit) for every shape, kernel and unit here, traced.
template <class Check>
void ForEveryShapeKernelAndUnit(Check check)
{
    for (const Shape& shape : kShapes)
        for (TKernelKind kind : AllKernelKinds) {
            const KernelState k = StateOf(shape, kind);
            for (TVectorUnit unit : UnitsHere()) {
                SCOPED_TRACE(std::string(shape.name) + " " + KernelName(kind) + " unit " + std::to_string(int(unit)));
                check(kind, k, unit);
            }
        }
}

}  // namespace

// The scalar kernels, point by point as the windows evaluated them, give the
// bits the rows must give for every pixel, at every row start and length
// (vector tails).
TEST(RowEvaluators, EveryUnitGivesTheScalarKernelsBits)
{
    ForEveryShapeKernelAndUnit([](TKernelKind kind, const KernelState& k, TVectorUnit unit) {
        int mismatches = 0;
        for (int y = 0; y < 248; y += 7) {
            const int x0 = y % 5, n = 322 - y % 13;
            std::vector<double> row(static_cast<std::size_t>(n));
            EvaluateRowUsing(unit, kind, k, y, x0, n, row.data());
            KernelState scalar = k;
            for (int i = 0; i < n; ++i) {
                const double expected = EvaluateWritingSlot(kind, scalar, TRealPoint{double(x0 + i), double(y)});
                mismatches += __builtin_bit_cast(std::uint64_t, expected) !=
                              __builtin_bit_cast(std::uint64_t, row[std::size_t(i)]);
            }
        }
        EXPECT_EQ(mismatches, 0);
    });
}

// A scene's fold in the rows: sums[i] + weight * value, with the value the
// windows' scalar kernel's, on every unit and every row start and length;
// a zero-length segment, and a sum that overflows, are told, not folded.
TEST(RowEvaluators, FoldedRowsAddTheWeightedScalarKernelsBits)
{
    ForEveryShapeKernelAndUnit([](TKernelKind kind, const KernelState& k, TVectorUnit unit) {
        int mismatches = 0, told = 0;
        for (int y = 0; y < 248; y += 11) {
            const int x0 = y % 5, n = 322 - y % 13;
            const double weight = 0.3 + y / 7.0;
            std::vector<double> sums(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) sums[std::size_t(i)] = i % 3 == 0 ? 0.0 : 1.0 / (i + y + 1);
            const std::vector<double> before = sums;
            told += FoldRowUncheckedUsing(unit, kind, k, y, x0, n, weight, sums.data());
            KernelState scalar = k;
            for (int i = 0; i < n; ++i) {
                const double value = EvaluateWritingSlot(kind, scalar, TRealPoint{double(x0 + i), double(y)});
                const double expected = before[std::size_t(i)] + weight * value;
                mismatches += __builtin_bit_cast(std::uint64_t, expected) !=
                              __builtin_bit_cast(std::uint64_t, sums[std::size_t(i)]);
            }
        }
        EXPECT_EQ(told, 0);
        EXPECT_EQ(mismatches, 0);
    });
    KernelState zero{};
    SetSigma(zero, 1.0);
    SetSegment(zero, {50, 50}, {50, 50});
    KernelState point{};
    SetSigma(point, 1.0);
    SetPoint(point, {36, 3});
    for (TVectorUnit unit : UnitsHere()) {
        std::vector<double> sums(40, 0.0);
        EXPECT_TRUE(FoldRowUncheckedUsing(unit, TKernelKind::CauchySegment, zero, 3, 0, 40, 1, sums.data()));
        EXPECT_TRUE(FoldRowUncheckedUsing(unit, TKernelKind::GaussSegment, zero, 50, 30, 40, 1, sums.data()));
        // The last pixel alone overflows: a vector's tail is watched too.
        std::vector<double> large(37, 0.0);
        large.back() = 1.7e308;
        EXPECT_FALSE(FoldRowUncheckedUsing(unit, TKernelKind::GaussPoint, point, 3, 0, 37, 1, large.data()));
        EXPECT_TRUE(FoldRowUncheckedUsing(unit, TKernelKind::GaussPoint, point, 3, 0, 37, 1e308, large.data()));
    }
}

// A segment of length 0 faults at every pixel: the fast row marks it and the
// row raises the invalid operation, on every unit.
TEST(RowEvaluators, AZeroLengthSegmentRaisesFromEveryUnit)
{
    KernelState k{};
    SetSigma(k, 1.0);
    SetSegment(k, {50, 50}, {50, 50});
    SetTriangle(k, {50, 50}, {50, 50}, {90, 10});
    for (TKernelKind kind : {TKernelKind::CauchySegment, TKernelKind::CauchyTriangle, TKernelKind::GaussSegment,
                             TKernelKind::SkewedGauss}) {
        for (TVectorUnit unit : UnitsHere()) {
            SCOPED_TRACE(std::string(KernelName(kind)) + " unit " + std::to_string(int(unit)));
            std::vector<double> row(40);
            EvaluateRowUnchecked(unit, kind, k, 3, 0, 40, row.data());
            EXPECT_TRUE(std::isnan(row[0]));
            try {
                EvaluateRowUsing(unit, kind, k, 3, 0, 40, row.data());
                ADD_FAILURE() << "no fault";
            } catch (const FloatingPointError& e) {
                EXPECT_EQ(e.Fault(), TFault::InvalidOperation);
            }
        }
    }
}

// The windows' triangle kernels leave P3->P1 in the segment slot; the
// explicit-state form used by the rows never touches it.
TEST(RowEvaluators, OnlyTheWindowsFormWritesTheSegmentSlot)
{
    KernelState k{};
    SetSigma(k, 1.0);
    SetSegment(k, {1, 2}, {3, 4});
    SetTriangle(k, {0, 0}, {10, 0}, {0, 10});
    const KernelState before = k;
    const double pure = Evaluate(TKernelKind::GaussTriangle, k, {2, 2});
    EXPECT_EQ(k.SegA.X, before.SegA.X);
    EXPECT_EQ(k.SegB.Y, before.SegB.Y);
    const double writing = EvaluateWritingSlot(TKernelKind::GaussTriangle, k, {2, 2});
    EXPECT_EQ(pure, writing);
    EXPECT_EQ(k.SegA.X, 0);
    EXPECT_EQ(k.SegA.Y, 10);
    EXPECT_EQ(k.SegB.X, 0);
    EXPECT_EQ(k.SegB.Y, 0);
}
