// Pictures of many objects: where a kernel is left out it is exactly +0, and
// the fold over objects equals the plain one, evaluated at every pixel, bit
// for bit, on any number of threads and in any tiling.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/ObjectRender.h"
#include "wiskunde/EdgeKernels.h"
#include "wiskunde/KernelSupport.h"

namespace {

using Raster::TFuzzyObject;
using Wiskunde::KernelState;
using Wiskunde::TKernelKind;
using Wiskunde::TRealPoint;

KernelState Width(double sigma)
{
    KernelState s{};
    Wiskunde::SetSigma(s, sigma);
    return s;
}

KernelState SegmentState(TRealPoint a, TRealPoint b, double sigma)
{
    KernelState s = Width(sigma);
    Wiskunde::SetSegment(s, a, b);
    return s;
}

KernelState PointState(TRealPoint p, double sigma)
{
    KernelState s = Width(sigma);
    Wiskunde::SetPoint(s, p);
    return s;
}

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The lemma the Gauss segment's bounds rest on: its normal distribution is
// exactly 1 from 8.5 on and exactly +0 from -8.5 down, as the kernel itself
// computes it.
TEST(KernelSupport, TheNormalDistributionSaturatesExactlyFromEightAndAHalf)
{
    std::vector<double> xs;
    for (double x = 8.5; x < 64; x += 1.0 / 4096) xs.push_back(x);
    for (double x : {std::nextafter(8.5, 9.0), 1e3, 1e100, 1e300}) xs.push_back(x);
    for (double x : xs) {
        Wiskunde::TWatch watch;
        ASSERT_EQ(Bits(Wiskunde::Pure::NormalCdfOf<double>(x, watch)), Bits(1.0)) << x;
        ASSERT_EQ(Bits(Wiskunde::Pure::NormalCdfOf<double>(-x, watch)), Bits(0.0)) << -x;
    }
    // Not a bound that is merely loose: just inside, it is not yet saturated.
    Wiskunde::TWatch watch;
    EXPECT_LT(Wiskunde::Pure::NormalCdfOf<double>(8.0, watch), 1.0);
}

// Every pixel of the tile outside a row's columns is +0, for shapes whose
// edges pass close to pixels at every angle, tiny and wide kernels, and
// objects far from the origin seen through a tile there.
TEST(KernelSupport, EveryPixelOutsideTheColumnsIsPositiveZero)
{
    struct Case {
        TKernelKind kind;
        KernelState s;
        int x0, y0;
    };
    std::vector<Case> cases;
    for (double sigma : {0.001, 0.3, 1.0, 2.0, 7.3}) {
        for (int k = 0; k < 24; ++k) {
            const double angle = k * 0.2618 + 1e-9 * (k % 3);
            const TRealPoint a{60.5, 50.25}, b{60.5 + 31 * std::cos(angle), 50.25 + 31 * std::sin(angle)};
            cases.push_back({TKernelKind::GaussSegment, SegmentState(a, b, sigma), 0, 0});
        }
        cases.push_back({TKernelKind::GaussSegment, SegmentState({3, 40}, {110, 40 + 1e-9}, sigma), 0, 0});
        cases.push_back({TKernelKind::GaussSegment, SegmentState({40, -7}, {40, 90}, sigma), 0, 0});
        cases.push_back({TKernelKind::GaussPoint, PointState({57.5, 49.999}, sigma), 0, 0});
        cases.push_back(
            {TKernelKind::GaussSegment, SegmentState({60030.7, 40010}, {60080, 40066.6}, sigma), 60000, 40000});
    }
    KernelState triangle = Width(1.5);
    Wiskunde::SetTriangle(triangle, {10, 10}, {100, 30}, {40, 90});
    cases.push_back({TKernelKind::GaussTriangle, triangle, 0, 0});

    constexpr int W = 128, H = 112;
    std::vector<double> row(W);
    for (const Case& c : cases) {
        Wiskunde::TSupport support;
        ASSERT_TRUE(Wiskunde::SupportOf(c.kind, c.s, support));
        long inside = 0;
        for (int y = c.y0; y < c.y0 + H; ++y) {
            Wiskunde::EvaluateRow(c.kind, c.s, y, c.x0, W, row.data());
            const Wiskunde::TColumns columns = Wiskunde::ColumnsOfRow(support, y, c.x0, W);
            const bool rowReached = y >= std::floor(support.Top) && y <= std::ceil(support.Bottom);
            for (int x = c.x0; x < c.x0 + W; ++x) {
                const double v = row[std::size_t(x - c.x0)];
                if (rowReached && x >= columns.First && x <= columns.Last) {
                    inside += v != 0;
                    continue;
                }
                ASSERT_EQ(Bits(v), Bits(0.0))
                    << Wiskunde::KernelName(c.kind) << " sigma " << c.s.Sigma << " at (" << x << ", " << y << ")";
            }
        }
        // A width far below the pixels' spacing may leave every pixel 0.
        if (c.s.Sigma >= 0.3) {
            EXPECT_GT(inside, 0) << "the case misses its tile";
        }
    }
}

TEST(KernelSupport, KernelsWithoutACutOffOrOutOfBoundsHaveNone)
{
    Wiskunde::TSupport support;
    EXPECT_FALSE(Wiskunde::SupportOf(TKernelKind::CauchySegment, SegmentState({0, 0}, {9, 9}, 1), support));
    EXPECT_FALSE(Wiskunde::SupportOf(TKernelKind::CauchyPoint, PointState({4, 4}, 1), support));
    KernelState arc = SegmentState({0, 0}, {20, 0}, 1);
    Wiskunde::SetCircle(arc, 3);
    EXPECT_FALSE(Wiskunde::SupportOf(TKernelKind::FuzzyArc, arc, support));
    EXPECT_FALSE(Wiskunde::SupportOf(TKernelKind::SkewedGauss, SegmentState({0, 0}, {9, 9}, 1), support));
    // A degenerate segment faults at every pixel, and must: no support.
    EXPECT_FALSE(Wiskunde::SupportOf(TKernelKind::GaussSegment, SegmentState({5, 5}, {5, 5}, 1), support));
    EXPECT_FALSE(Wiskunde::SupportOf(TKernelKind::GaussSegment, SegmentState({0, 0}, {1e13, 0}, 1), support));
    EXPECT_FALSE(Wiskunde::SupportOf(TKernelKind::GaussPoint, PointState({0, 0}, 1e40), support));
}

TFuzzyObject Single(TKernelKind kind, KernelState s, double weight) { return {kind, s, {}, false, weight}; }

TFuzzyObject Chain(TKernelKind kind, std::vector<TRealPoint> points, bool closed, double sigma, double weight)
{
    return {kind, Width(sigma), std::move(points), closed, weight};
}

// A mixed scene: kernels with and without cut-offs, chains open and closed,
// negative and fractional weights, objects partly off the picture.
std::vector<TFuzzyObject> MixedScene()
{
    KernelState arc = SegmentState({40, 60}, {140, 60}, 1.5);
    Wiskunde::SetCircle(arc, 4.5);
    return {
        Single(TKernelKind::GaussSegment, SegmentState({10, 10}, {150, 95}, 2), 1),
        Chain(TKernelKind::GaussSegment, {{20, 90}, {60, 20}, {100, 85}, {160, 15}}, false, 1.25, 0.75),
        Single(TKernelKind::CauchyPoint, PointState({120, 40}, 3), -0.5),
        Chain(TKernelKind::GaussSegment, {{30, 30}, {90, 35}, {70, 80}}, true, 0.7, 3),
        Single(TKernelKind::FuzzyArc, arc, 0.1),
        Single(TKernelKind::GaussPoint, PointState({-3, 50}, 4), 2.5),
        Chain(TKernelKind::CauchySegment, {{5, 100}, {170, 100}, {170, 5}}, true, 0.5, -1.25),
        Single(TKernelKind::SkewedGauss, SegmentState({100, 70}, {150, 90}, 6), 1e-3),
        Single(TKernelKind::GaussSegment, SegmentState({-80, 60}, {400, 61}, 0.01), 1),
    };
}

// The fold written out plainly: every part at every pixel, no support.
std::vector<double> PlainFold(const std::vector<TFuzzyObject>& objects, int width, int height)
{
    const std::size_t n = std::size_t(width);
    std::vector<double> total(n * std::size_t(height), 0.0), part(n), sum(n);
    for (int y = 0; y < height; ++y) {
        double* row = total.data() + std::size_t(y) * std::size_t(width);
        for (const TFuzzyObject& o : objects) {
            std::fill(sum.begin(), sum.end(), 0.0);
            for (int k = 0; k < o.Parts(); ++k) {
                Wiskunde::EvaluateRow(o.Kind, o.PartState(k), y, 0, width, part.data());
                for (int x = 0; x < width; ++x) sum[std::size_t(x)] = sum[std::size_t(x)] + part[std::size_t(x)];
            }
            for (int x = 0; x < width; ++x) row[x] = row[x] + o.Weight * sum[std::size_t(x)];
        }
    }
    return total;
}

void ExpectSameBits(const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(Bits(a[i]), Bits(b[i])) << what << " at " << i;
}

TEST(ObjectPicture, IsThePlainFoldOnAnyThreadsAndTiles)
{
    constexpr int W = 173, H = 301;  // past one chunk of rows
    const std::vector<TFuzzyObject> objects = MixedScene();
    const std::vector<double> plain = PlainFold(objects, W, H);
    const Raster::TObjectPicture picture(objects);
    for (int threads : {1, 3}) {
        std::vector<double> whole(plain.size());
        picture.Render(0, 0, W, H, threads, whole.data());
        ExpectSameBits(whole, plain, threads == 1 ? "one thread" : "three threads");
    }
    // Uneven tiles, each put back where it belongs.
    std::vector<double> tiled(plain.size(), -1.0);
    for (int y0 = 0; y0 < H; y0 += 70)
        for (int x0 = 0; x0 < W; x0 += 50) {
            const int w = std::min(50, W - x0), h = std::min(70, H - y0);
            std::vector<double> tile(std::size_t(w) * std::size_t(h));
            picture.Render(x0, y0, w, h, 2, tile.data());
            for (int y = 0; y < h; ++y)
                std::copy_n(tile.data() + std::size_t(y) * std::size_t(w), w,
                            tiled.data() + std::size_t(y0 + y) * W + std::size_t(x0));
        }
    ExpectSameBits(tiled, plain, "tiles");
}

// A closed chain of three points is the triangle kernel itself, bit for bit.
TEST(ObjectPicture, AClosedChainOfThreeIsTheTriangle)
{
    constexpr int W = 120, H = 90;
    for (auto [edge, triangle] : {std::pair{TKernelKind::GaussSegment, TKernelKind::GaussTriangle},
                                  std::pair{TKernelKind::CauchySegment, TKernelKind::CauchyTriangle}}) {
        KernelState s = Width(1.7);
        Wiskunde::SetTriangle(s, {10.5, 12}, {110, 30.25}, {44, 85});
        std::vector<double> expected(W * H), got(W * H);
        Raster::RenderDensities(triangle, s, W, H, 1, expected.data());
        const Raster::TObjectPicture picture({Chain(edge, {s.TriP1, s.TriP2, s.TriP3}, true, 1.7, 1)});
        picture.Render(0, 0, W, H, 2, got.data());
        ExpectSameBits(got, expected, Wiskunde::KernelName(triangle));
    }
}

TEST(ObjectPicture, FaultsNameTheFirstObjectOfTheFirstRow)
{
    struct TCase {
        const char* name;
        std::vector<TFuzzyObject> objects;
        int object, part;
        Wiskunde::TFault fault;
    };
    const TCase cases[] = {
        // Object 2's second edge is degenerate: it faults at every pixel, so
        // at row 0, where object 0 is sound and object 1 too.
        {"a chain's edge",
         {Single(TKernelKind::GaussPoint, PointState({5, 5}, 1), 1),
          Single(TKernelKind::CauchySegment, SegmentState({0, 0}, {30, 20}, 1), 1),
          Chain(TKernelKind::GaussSegment, {{1, 1}, {9, 9}, {9, 9}}, false, 1, 1),
          Chain(TKernelKind::CauchySegment, {{2, 2}, {2, 2}}, false, 1, 1)},
         2, 1, Wiskunde::TFault::InvalidOperation},
        // Found when the row is done again checked after the unchecked fold
        // saw it; object 0's row before it is sound.
        {"a single shape",
         {Single(TKernelKind::CauchySegment, SegmentState({0, 0}, {30, 20}, 1), 1),
          Single(TKernelKind::GaussSegment, SegmentState({8, 8}, {8, 8}, 1), 2),
          Single(TKernelKind::CauchySegment, SegmentState({3, 3}, {3, 3}, 1), 1)},
         1, 0, Wiskunde::TFault::InvalidOperation},
        // The fold's own sum overflows where the second point's weighted peak
        // meets the first's. Each weighted peak is 1e307 / (2 pi 0.01) =
        // 1.6e308, finite alone.
        {"the fold's sum",
         {Single(TKernelKind::GaussPoint, PointState({20, 20}, 0.1), 1e307),
          Single(TKernelKind::GaussPoint, PointState({20, 20}, 0.1), 1e307)},
         1, -1, Wiskunde::TFault::Overflow},
    };
    constexpr int W = 40, H = 30;
    std::vector<double> out(W * H);
    for (const TCase& c : cases) {
        const Raster::TObjectPicture picture(c.objects);
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            try {
                picture.Render(0, 0, W, H, threads, out.data());
                ADD_FAILURE() << "no fault";
            } catch (const Raster::TObjectFault& fault) {
                EXPECT_EQ(fault.Object, c.object);
                EXPECT_EQ(fault.Part, c.part);
                EXPECT_EQ(fault.Fault(), c.fault);
            }
        }
    }
}

}  // namespace
