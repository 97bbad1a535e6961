// The region kernels' own rules: the same bits for a ring however it is
// given, rows as the point-by-point rule, the winding number where far from
// every edge, refusals with their ring. Accuracy against mpmath is
// test_region_oracle.py's.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "wiskunde/Probability.h"
#include "wiskunde/Regions.h"
#include "wiskunde/VectorExp.h"
#include "wiskunde/VectorUnits.h"

namespace {

using Wiskunde::TRealPoint;
using Wiskunde::TRegion;
using TRings = std::vector<std::vector<TRealPoint>>;

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

const std::vector<TRealPoint> LShape = {{3.25, 2}, {41, 2.5}, {40, 15}, {16, 14.75}, {17.5, 47}, {2, 46}};
const std::vector<TRealPoint> Hole = {{6, 6}, {12, 6.5}, {12, 30}, {6, 30}};
const std::vector<TRealPoint> Probes = {{3.25, 2}, {10, 10}, {16, 14.75}, {20, 8}, {40, 40}, {9, 9},
                                        {-25, 3}, {12, 20}, {16.1, 14.7}, {4, 2.0000001}};

std::vector<TRealPoint> Reversed(std::vector<TRealPoint> r) { return {r.rbegin(), r.rend()}; }
std::vector<TRealPoint> Rotated(std::vector<TRealPoint> r, std::size_t k)
{
    std::rotate(r.begin(), r.begin() + std::ptrdiff_t(k), r.end());
    return r;
}
std::vector<TRealPoint> Repeated(std::vector<TRealPoint> r)
{
    r.insert(r.begin() + 2, r[2]);
    r.push_back(r.front());
    return r;
}

TEST(RegionKernel, ARingGivenReversedRotatedOrWithRepeatsGivesTheSameBits)
{
    for (bool gauss : {true, false}) {
        const TRegion base = Wiskunde::MakeRegion({LShape, Hole}, gauss, 1.75);
        const TRings variants[] = {{Reversed(LShape), Hole},
                                   {Rotated(LShape, 3), Reversed(Hole)},
                                   {Repeated(Rotated(Reversed(LShape), 1)), Rotated(Hole, 2)}};
        for (const TRings& rings : variants) {
            const TRegion other = Wiskunde::MakeRegion(rings, gauss, 1.75);
            for (TRealPoint p : Probes)
                EXPECT_EQ(Bits(Wiskunde::RegionDensity(base, p)), Bits(Wiskunde::RegionDensity(other, p)))
                    << gauss << " at " << p.X << ", " << p.Y;
        }
    }
}

// A ring that keeps coming back to its least point: each return could start
// the canonical form, and the continuations decide (a star of spikes from
// one corner, 40,000 of them, some alike).
TEST(RegionKernel, ARingReturningToItsLeastPointIsCanonicalFromAnyStart)
{
    std::vector<TRealPoint> star;
    for (int i = 0; i < 40000; ++i) {
        const double t = 0.0001 * (i % 7919);
        star.push_back({0, 0});
        star.push_back({30 + 5 * t, 2 + t});
        star.push_back({29 + 5 * t, 3 + t});
    }
    const TRegion base = Wiskunde::MakeRegion({star}, true, 2);
    const TRegion other = Wiskunde::MakeRegion({Rotated(Reversed(star), 12346)}, true, 2);
    ASSERT_EQ(base.Rings[0].Points.size(), other.Rings[0].Points.size());
    for (std::size_t i = 0; i < base.Rings[0].Points.size(); ++i) {
        ASSERT_EQ(base.Rings[0].Points[i].X, other.Rings[0].Points[i].X) << i;
        ASSERT_EQ(base.Rings[0].Points[i].Y, other.Rings[0].Points[i].Y) << i;
    }
    EXPECT_EQ(base.Rings[0].Sign, other.Rings[0].Sign);
    const TRegion small = Wiskunde::MakeRegion({{{0, 0}, {5, 1}, {0, 0}, {3, 2}, {0, 0}, {4, -1}}}, true, 1);
    EXPECT_EQ(small.Rings[0].Points[1].X, 3);  // (0, 0) then the least continuation
}

TEST(RegionKernel, RowsAreThePointByPointDensities)
{
    for (bool gauss : {true, false}) {
        const TRegion region = Wiskunde::MakeRegion({LShape, Hole}, gauss, 1.5);
        std::vector<double> row(90);
        for (int y = -20; y <= 70; y += 3) {
            Wiskunde::RegionRow(region, y, -20, int(row.size()), row.data());
            for (int i = 0; i < int(row.size()); ++i)
                ASSERT_EQ(Bits(row[std::size_t(i)]), Bits(Wiskunde::RegionDensity(region, {double(i - 20), double(y)})))
                    << gauss << " at " << i - 20 << ", " << y;
        }
    }
}

TEST(RegionKernel, GaussIsExactlyTheWindingNumberFarFromEveryEdgeAndNearlySoAtTheBorder)
{
    const std::vector<TRealPoint> outer = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    const std::vector<TRealPoint> hole = {{60, 60}, {140, 60}, {140, 140}, {60, 140}};
    const TRegion region = Wiskunde::MakeRegion({outer, hole}, true, 2);
    EXPECT_EQ(Bits(Wiskunde::RegionDensity(region, {30, 30})), Bits(1.0));
    EXPECT_EQ(Bits(Wiskunde::RegionDensity(region, {100, 100})), Bits(0.0));  // in the hole
    EXPECT_EQ(Bits(Wiskunde::RegionDensity(region, {-21, 50})), Bits(0.0));   // outside
    EXPECT_EQ(Bits(Wiskunde::RegionDensity(region, {170, 20})), Bits(1.0));
    // Where the fill starts, the formula it replaces is already that number.
    const double far = Wiskunde::FarWidths * 2;
    for (TRealPoint p : std::vector<TRealPoint>{{far, 100}, {100, 60 - far}, {-far, -far}})
        EXPECT_NEAR(Wiskunde::GaussRegionFormula(region, p), Wiskunde::RegionWinding(region, p), 1e-16);
    // Just inside the far distance the formula is used.
    EXPECT_FALSE(Wiskunde::FarFromEdges(region, {far - 1e-9, 100}));
    EXPECT_TRUE(Wiskunde::FarFromEdges(region, {far, 100}));
}

TEST(RegionKernel, OverlappingHolesAndSelfIntersectionsCountByWindingNumber)
{
    const std::vector<TRealPoint> outer = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    const std::vector<TRealPoint> a = {{50, 50}, {120, 50}, {120, 120}, {50, 120}};
    const std::vector<TRealPoint> b = {{80, 80}, {150, 80}, {150, 150}, {80, 150}};
    const TRegion region = Wiskunde::MakeRegion({outer, a, Reversed(b)}, true, 1);
    EXPECT_EQ(Wiskunde::RegionDensity(region, {100, 100}), -1.0);
    EXPECT_EQ(Wiskunde::RegionDensity(region, {65, 65}), 0.0);
    // A figure eight: its lobes wind opposite ways; the first point's lobe counts +1.
    const TRegion eight = Wiskunde::MakeRegion({{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}, true, 1);
    EXPECT_EQ(Wiskunde::RegionDensity(eight, {20, 50}) + Wiskunde::RegionDensity(eight, {80, 50}), 0.0);
    EXPECT_EQ(std::fabs(Wiskunde::RegionDensity(eight, {20, 50})), 1.0);
}

TEST(RegionKernel, ARingOfFewerThanThreeDistinctPointsIsRefusedWithItsPlace)
{
    const std::vector<TRealPoint> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    struct Case {
        TRings Rings;
        std::size_t Ring;
    } cases[] = {
        {{{{0, 0}, {1, 1}, {0, 0}}}, 0},
        {{square, {{1, 1}, {1, 1}, {2, 2}, {2, 2}, {1, 1}}}, 1},
        {{square, square, {{3, 3}, {3, 3}, {3, 3}}}, 2},
        {{}, 0},
    };
    for (const Case& c : cases) {
        try {
            Wiskunde::MakeRegion(c.Rings, true, 1);
            ADD_FAILURE() << "ring " << c.Ring << " accepted";
        } catch (const Wiskunde::TRegionError& e) {
            EXPECT_EQ(e.Ring, c.Ring) << e.what();
        }
    }
    EXPECT_NO_THROW(Wiskunde::MakeRegion({{{0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 0}}}, true, 1));
}

TEST(RegionKernel, AtanTwoOfTwoZerosIsZeroAndRegionsHaveNoZeroByZero)
{
    EXPECT_EQ(Bits(Wiskunde::Atan2(0.0, 0.0)), Bits(0.0));
    EXPECT_EQ(Bits(Wiskunde::Atan2(-0.0, -0.0)), Bits(0.0));
    // At a vertex and on an edge every kernel is finite and its quarter or half.
    const TRegion big = Wiskunde::MakeRegion({{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}}, true, 1);
    EXPECT_NEAR(Wiskunde::RegionDensity(big, {0, 0}), 0.25, 1e-16);
    EXPECT_NEAR(Wiskunde::RegionDensity(big, {500, 0}), 0.5, 1e-16);
}

}  // namespace

// Erf is 1 from 6 on without evaluating erfc: that is right only if the
// computed erfc stays below 2^-54 there (1 - erfc then rounds to 1), which
// this sweep checks, step 2^-16 from 6 to 28 where erfc becomes +0.
TEST(RegionKernel, ErfcIsBelowHalfAnUnitOfOneFromSixOn)
{
    double largest = 0;
    for (double z = 6; z < 28; z += 0x1p-16) largest = std::max(largest, Wiskunde::Erfc(z));
    EXPECT_LT(largest, 0x1p-54);
    EXPECT_GT(largest, 0x1p-56);  // erfc 6 = 2.2e-17: the sweep reached the edge
    EXPECT_EQ(Wiskunde::Erf(6), 1.0);
    EXPECT_LT(Wiskunde::Erf(5), 1.0);
}

// The vector rows (the Cauchy edges W pixels at a time, the Gauss rule's
// nodes a vector at a time) against the scalar rule, bit for bit: odd row
// lengths, pixels on edges and vertices, widths from 0.01 to 500 and a
// region 60,000 pixels out.
TEST(RegionKernel, VectorRowsGiveTheScalarRulesBits)
{
    struct TCase {
        TRings rings;
        double sigma;
        int y0, x0;
    };
    const std::vector<TRealPoint> far = {{60000.5, 60001}, {60040, 60003.25}, {60020, 60030}};
    const std::vector<TCase> cases = {{{LShape, Hole}, 1.5, -20, -20}, {{LShape, Hole}, 0.01, -2, -3},
                                      {{LShape}, 500, -20, -20},       {{far}, 0.7, 59990, 59990}};
    for (bool gauss : {true, false})
        for (const TCase& c : cases) {
            const TRegion region = Wiskunde::MakeRegion(c.rings, gauss, c.sigma);
            std::vector<double> vector(77), scalar(77);
            for (int y = c.y0; y < c.y0 + 70; y += 3) {
                Wiskunde::AllowVectorRows(true);
                Wiskunde::RegionRow(region, y, c.x0, int(vector.size()), vector.data());
                Wiskunde::AllowVectorRows(false);
                Wiskunde::RegionRow(region, y, c.x0, int(scalar.size()), scalar.data());
                for (std::size_t i = 0; i < vector.size(); ++i)
                    ASSERT_EQ(Bits(vector[i]), Bits(scalar[i])) << gauss << " sigma " << c.sigma << " at " << i << ", " << y;
            }
        }
    Wiskunde::AllowVectorRows(true);
}

// Every vector unit this processor runs gives the widest unit's bits for
// the region lane forms (which the test above pins to the scalar rule), so
// a machine that picks a narrower unit draws the same regions.
TEST(RegionKernel, EveryVectorUnitGivesTheSameLanes)
{
    using Wiskunde::TVectorUnit;
    const TVectorUnit widest = Wiskunde::WidestVectorUnit();
    constexpr int n = 77;
    struct TLanes {
        std::vector<double> cauchy, angle, cross, dot, near, nodes;
    };
    const auto lanes = [&](TVectorUnit unit) {
        TLanes l;
        for (double sigma : {0.01, 1.5, 500.0})
            for (std::size_t k = 0; k < LShape.size(); ++k) {
                const TRealPoint A = LShape[k], B = LShape[(k + 1) % LShape.size()];
                const double edge[4] = {A.X, A.Y, B.X, B.Y};
                for (int y : {-3, 2, 14, 30}) {
                    std::vector<double> sums(n), angle(n), cross(n), dot(n), near(n);
                    EXPECT_TRUE(Wiskunde::CauchyRegionEdgeRow(unit, edge, sigma, y, -20, n, sums.data()));
                    EXPECT_TRUE(Wiskunde::GaussRegionEdgeRow(unit, edge, 10 * sigma, y, -20, n, angle.data(),
                                                             cross.data(), dot.data(), near.data()));
                    for (int i = 0; i < n; ++i)  // a near pixel's angle is not the rule's
                        if (near[std::size_t(i)] != 0) angle[std::size_t(i)] = 0;
                    for (auto [to, from] : {std::pair{&l.cauchy, &sums}, {&l.angle, &angle}, {&l.cross, &cross},
                                            {&l.dot, &dot}, {&l.near, &near}})
                        to->insert(to->end(), from->begin(), from->end());
                }
            }
        for (double h : {0.0, 0.3, 2.0, 8.75})
            for (double k : {0.0, 0.1, 1.0, 2.0, 8.75}) {
                double terms[16];
                if (k > h) continue;
                EXPECT_TRUE(Wiskunde::TriangleNodeTerms(unit, h * h, k, k * h, terms));
                l.nodes.insert(l.nodes.end(), terms, terms + 16);
            }
        return l;
    };
    if (widest == TVectorUnit::Generic) GTEST_SKIP() << "no vector unit on this machine";
    const TLanes reference = lanes(widest);
    for (TVectorUnit unit : Wiskunde::AllVectorUnits) {
        if (unit == TVectorUnit::Generic || unit == widest || !Wiskunde::VectorUnitAvailable(unit)) continue;
        const TLanes l = lanes(unit);
        for (auto [a, b] : {std::pair{&l.cauchy, &reference.cauchy}, {&l.angle, &reference.angle},
                            {&l.cross, &reference.cross}, {&l.dot, &reference.dot}, {&l.near, &reference.near},
                            {&l.nodes, &reference.nodes}})
            for (std::size_t i = 0; i < a->size(); ++i)
                ASSERT_EQ(Bits((*a)[i]), Bits((*b)[i])) << Wiskunde::VectorUnitName(unit) << " lane " << i;
    }
}
