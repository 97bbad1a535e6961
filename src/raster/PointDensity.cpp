#include "PointDensity.h"

namespace Raster {

double DensityAt(const std::vector<TFuzzyObject>& objects, const Wiskunde::TRealPoint& P)
{
    double total = +0.0;
    for (const TFuzzyObject& object : objects) {
        double density = +0.0;
        // A region's one part is its own density, not a kernel's.
        if (object.Region) density = density + Wiskunde::RegionDensity(*object.Region, P);
        else
            for (int k = 0; k < object.Parts(); ++k)
                density = density + Wiskunde::Evaluate(object.Kind, object.PartState(k), P);
        total = total + object.Weight * density;
    }
    return total;
}

}  // namespace Raster
