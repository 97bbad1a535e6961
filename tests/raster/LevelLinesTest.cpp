#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "raster/ColorMapTables.h"
#include "raster/DisplayMap.h"
#include "raster/FieldRender.h"
#include "raster/LevelLines.h"

namespace {

using Raster::TLevelLine;
using Wiskunde::TRealPoint;

std::vector<double> Grid(int width, int height, const Raster::TDensityAt& f)
{
    std::vector<double> grid;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) grid.push_back(f({double(x), double(y)}));
    return grid;
}

// Whether `line` joins (x1, y1) and (x2, y2), either way round.
bool Joins(const TLevelLine& line, double x1, double y1, double x2, double y2)
{
    const auto at = [](const TRealPoint& p, double x, double y) {
        return std::abs(p.X - x) < 1e-9 && std::abs(p.Y - y) < 1e-9;
    };
    const TRealPoint &a = line.Points.front(), &b = line.Points.back();
    return line.Points.size() == 2 && ((at(a, x1, y1) && at(b, x2, y2)) || (at(a, x2, y2) && at(b, x1, y1)));
}

// A saddle of f = (x - 1/2)(y - 1/2) + c on one cell: the corners alone do not
// say which pairs of edges the lines join; the exact centre value c does.
TEST(LevelLines, ASaddleIsDecidedByTheExactCentre)
{
    for (const double c : {0.1, -0.1}) {
        const auto f = [c](const TRealPoint& p) { return (p.X - 0.5) * (p.Y - 0.5) + c; };
        const std::vector<double> grid = Grid(2, 2, f);
        const std::vector<TLevelLine> lines = Raster::LevelLines(grid.data(), 2, 2, 0, f);
        ASSERT_EQ(lines.size(), 2u) << c;
        for (const TLevelLine& line : lines) EXPECT_FALSE(line.Closed);
        const auto joined = [&](double x1, double y1, double x2, double y2) {
            return Joins(lines[0], x1, y1, x2, y2) || Joins(lines[1], x1, y1, x2, y2);
        };
        if (c > 0) {
            // The corners above 0, (0, 0) and (1, 1), meet across the centre:
            // the lines cut off (1, 0) and (0, 1).
            EXPECT_TRUE(joined(0.7, 0, 1, 0.3));
            EXPECT_TRUE(joined(0.3, 1, 0, 0.7));
        } else {
            EXPECT_TRUE(joined(0.3, 0, 0, 0.3));
            EXPECT_TRUE(joined(1, 0.7, 0.7, 1));
        }
    }
}

// A cone's level line is a circle; along a cell edge the cone is not
// linear, so a vertex found by interpolating between pixels would be off it.
TEST(LevelLines, ALineInsideThePictureIsAClosedRingOnTheExactLevel)
{
    const auto cone = [](const TRealPoint& p) { return 10 - std::hypot(p.X - 5.3, p.Y - 4.6); };
    const std::vector<double> grid = Grid(11, 10, cone);
    const std::vector<TLevelLine> lines = Raster::LevelLines(grid.data(), 11, 10, 7, cone);
    ASSERT_EQ(lines.size(), 1u);
    const TLevelLine& ring = lines[0];
    EXPECT_TRUE(ring.Closed);
    ASSERT_GT(ring.Points.size(), 20u);
    EXPECT_EQ(ring.Points.front().X, ring.Points.back().X);
    EXPECT_EQ(ring.Points.front().Y, ring.Points.back().Y);
    for (const TRealPoint& p : ring.Points) {
        EXPECT_NEAR(std::hypot(p.X - 5.3, p.Y - 4.6), 3, 1e-9);
        EXPECT_TRUE(p.X == std::round(p.X) || p.Y == std::round(p.Y));  // on a cell edge
    }
    // A circle of radius 4.2 about (4, 4.6) in 14 x 10 pixels is cut by the
    // left border alone: one open line from border to border.
    const auto offset = [](const TRealPoint& p) { return 10 - std::hypot(p.X - 4, p.Y - 4.6); };
    const std::vector<double> wide = Grid(14, 10, offset);
    const std::vector<TLevelLine> cut = Raster::LevelLines(wide.data(), 14, 10, 10 - 4.2, offset);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_FALSE(cut[0].Closed);
    EXPECT_EQ(cut[0].Points.front().X, 0);
    EXPECT_EQ(cut[0].Points.back().X, 0);
}

TEST(LevelLines, TheMassLevelIsTheDensityWhereTheSumFromTheTopReachesTheShare)
{
    const double grid[] = {1, 4, 2, 3};  // total 10
    EXPECT_EQ(Raster::MassLevel(grid, 4, 0.4), 4);   // 4 reaches 4
    EXPECT_EQ(Raster::MassLevel(grid, 4, 0.5), 3);   // 4 + 3 reaches 5
    EXPECT_EQ(Raster::MassLevel(grid, 4, 0.95), 1);  // only all of it reaches 9.5
    const double empty[] = {0, 0};
    EXPECT_EQ(Raster::MassLevel(empty, 2, 0.5), 0);
}

// The display map's rule at the edges of its entries: floor(t * 256) for
// t in [0, 1), the end entries beyond, NaN as the low end.
TEST(DisplayMap, EntriesAtTheirEdges)
{
    // Over 0 to 2 every fraction d / 2 is exact.
    const Raster::TDisplayMap viridis{Raster::TColorMap::Viridis, 0, 2};
    const auto& table = Raster::ColorMapTables::Viridis;
    struct TCase {
        double Density;
        int Entry;
    } cases[] = {{0, 0},
                 {2 * std::nextafter(1.0 / 256, 0), 0},
                 {2.0 / 256, 1},
                 {1, 128},
                 {2 * std::nextafter(1.0, 0), 255},
                 {2, 255},
                 {1e300, 255},
                 {-3, 0},
                 {std::nan(""), 0}};
    for (const TCase& c : cases) {
        const Raster::TRgb rgb = viridis.ColourOf(c.Density);
        EXPECT_EQ(rgb.R, table[c.Entry][0]) << c.Density;
        EXPECT_EQ(rgb.G, table[c.Entry][1]) << c.Density;
        EXPECT_EQ(rgb.B, table[c.Entry][2]) << c.Density;
    }
}

TEST(DisplayMap, GrayOverARangeIsTheWindowsLevelOfTheFraction)
{
    // 0.3 gives 179 in the x87's 80 bits (178 in double).
    const Raster::TDisplayMap windows, stretched{Raster::TColorMap::Gray, 0, 2};
    EXPECT_TRUE(windows.IsWindowsGray());
    EXPECT_FALSE(stretched.IsWindowsGray());
    EXPECT_EQ(windows.ColourOf(0.3).R, 179);
    EXPECT_EQ(stretched.ColourOf(0.6).R, 179);  // 0.6 / 2 is the double nearest 0.3
    const std::vector<double> d = {-1, 0, 0x1.010101010101p-9, 0.3, 0.5, 1, 2};
    std::vector<std::uint8_t> painted(d.size()), levels(d.size());
    windows.Paint(d.data(), d.size(), painted.data());
    Raster::GrayLevels(d.data(), d.size(), levels.data());
    EXPECT_EQ(painted, levels);
    EXPECT_EQ(levels[2], 254);
}

}  // namespace
