// Prints region densities for the oracle test (test_region_oracle.py): each
// input line is
//     gauss|cauchy SIGMA RINGS  N x y ... (per ring)  M x y ... (points)
// and each output line holds the M densities (RegionDensity) in %a.
// A line "phi X", "erfc X", "owen H A" or "atan2 Y X" prints that function.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "wiskunde/Probability.h"
#include "wiskunde/Regions.h"

using Wiskunde::TRealPoint;

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        double a, b;
        if (kind == "phi") {
            in >> a;
            std::printf("%a\n", Wiskunde::NormalProbability(a));
            continue;
        }
        if (kind == "erfc") {
            in >> a;
            std::printf("%a\n", Wiskunde::Erfc(a));
            continue;
        }
        if (kind == "owen") {
            in >> a >> b;
            std::printf("%a\n", Wiskunde::OwenT(a, b));
            continue;
        }
        if (kind == "atan2") {
            in >> a >> b;
            std::printf("%a\n", Wiskunde::Atan2(a, b));
            continue;
        }
        double sigma;
        std::size_t rings;
        in >> sigma >> rings;
        std::vector<std::vector<TRealPoint>> points(rings);
        for (auto& ring : points) {
            std::size_t n;
            in >> n;
            ring.resize(n);
            for (auto& p : ring) in >> p.X >> p.Y;
        }
        const Wiskunde::TRegion region = Wiskunde::MakeRegion(points, kind == "gauss", sigma);
        std::size_t m;
        in >> m;
        for (std::size_t i = 0; i < m; ++i) {
            TRealPoint p;
            in >> p.X >> p.Y;
            std::printf(i ? " %a" : "%a", Wiskunde::RegionDensity(region, p));
        }
        std::printf("\n");
    }
}
