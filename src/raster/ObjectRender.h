// A picture of many fuzzy objects: at every pixel the fold
//     total := +0;  total := total + Weight * density(object)
// over the objects in their order, one double product and one double sum
// each. An object is one kernel state, or a chain of edges (a polyline, or a
// closed one: a polygon) whose density is the sum of its edges' segment
// densities in order from +0, the closing edge last.
//
// A region is one part, its rows evaluated by Wiskunde::RegionRow.
//
// An object is left out of a row's pixels only where its density is exactly
// +0 (Wiskunde::SupportOf): x + w * (+0) is x for every x the fold can hold,
// since a sum that starts at +0 is never -0. So the pictures are those of the
// plain fold, bit for bit, on any number of threads and in any tiling.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "../wiskunde/FloatFaults.h"
#include "../wiskunde/Regions.h"
#include "../wiskunde/RowEvaluators.h"
#include "FieldRender.h"

namespace Raster {

struct TFuzzyObject {
    Wiskunde::TKernelKind Kind;
    // The width, and the shape of an object that is not a chain.
    Wiskunde::KernelState State;
    // A chain's points, each edge a segment of Kind; empty for one shape.
    std::vector<Wiskunde::TRealPoint> Chain;
    bool Closed = false;
    double Weight = 1;
    // A filled region: its one part is the region's density (Kind unused).
    std::shared_ptr<const Wiskunde::TRegion> Region = nullptr;

    // The parts summed for the density: a chain's edges, or the one shape.
    int Parts() const;
    // Part k's kernel state.
    Wiskunde::KernelState PartState(int k) const;
};

// A fault of one object's part (Part -1: the fold's own product or sum
// overflowed at that object), the first in row order and, within its row, in
// the objects' order.
class TObjectFault : public Wiskunde::FloatingPointError {
public:
    TObjectFault(const Wiskunde::FloatingPointError& fault, int object, int part)
        : Wiskunde::FloatingPointError(fault), Object(object), Part(part)
    {
    }
    int Object, Part;
};

// The rows [First, Last] outside which part Part of object Object is +0.
struct TPartRows {
    int Object, Part;
    int First, Last;
};

class TObjectPicture {
public:
    explicit TObjectPicture(std::vector<TFuzzyObject> objects);

    // The densities of the `columns` x `rows` pixels from (x0, y0), rows first
    // into `out`; with `levels`, their gray levels too. A fault raises
    // TObjectFault; `shouldStop` can end it early (TRenderStopped).
    void Render(int x0, int y0, int columns, int rows, int threads, double* out, std::uint8_t* levels = nullptr,
                std::atomic<long>* rowsDone = nullptr, const TShouldStop& shouldStop = nullptr) const;

    const std::vector<TFuzzyObject>& Objects() const { return objects_; }

private:
    std::vector<TFuzzyObject> objects_;
    std::vector<TPartRows> parts_;  // every part's, in order
};

}  // namespace Raster
