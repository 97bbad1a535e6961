#include "ObjectRender.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "../wiskunde/KernelSupport.h"

namespace Raster {

using Wiskunde::KernelState;
using Wiskunde::TColumns;
using Wiskunde::TSupport;

int TFuzzyObject::Parts() const
{
    if (Chain.empty()) return 1;
    return int(Chain.size()) - (Closed ? 0 : 1);
}

KernelState TFuzzyObject::PartState(int k) const
{
    if (Chain.empty()) return State;
    KernelState s = State;
    Wiskunde::SetSegment(s, Chain[std::size_t(k)], Chain[(std::size_t(k) + 1) % Chain.size()]);
    return s;
}

namespace {

// The parts that reach a chunk of rows are found, and their supports worked
// out, once for the chunk: the memory this takes follows the chunk, not the
// whole scene.
constexpr int ChunkRows = 256;

// A part that may reach the chunk, and the rows and support where it is
// other than +0 (everywhere, when it has no support).
struct TReach {
    int Object, Part;
    int First, Last;
    bool Bounded;
    TSupport Support;
};

int RowOf(double y) { return y <= INT_MIN ? INT_MIN : y >= INT_MAX ? INT_MAX : int(y); }

TReach ReachOf(const std::vector<TFuzzyObject>& objects, int object, int part)
{
    TReach r{object, part, INT_MIN, INT_MAX, false, {}};
    const TFuzzyObject& o = objects[std::size_t(object)];
    r.Bounded = Wiskunde::SupportOf(o.Kind, o.PartState(part), r.Support);
    if (r.Bounded) r.First = RowOf(std::floor(r.Support.Top)), r.Last = RowOf(std::ceil(r.Support.Bottom));
    return r;
}

// Every part, in order, whose rows meet [first, last], its support worked
// out again (the picture keeps only the rows).
std::vector<TReach> ReachesOf(const std::vector<TFuzzyObject>& objects, const std::vector<TPartRows>& parts,
                              int first, int last)
{
    std::vector<TReach> reaches;
    for (const TPartRows& p : parts)
        if (p.First <= last && p.Last >= first) reaches.push_back(ReachOf(objects, p.Object, p.Part));
    return reaches;
}

// About how many pixel evaluations the chunk [first, last] of `columns`
// from x0 takes, for the threads it is worth (ThreadsForWork): every pixel
// once for the fold, and each part over the columns of its middle row.
double WorkOf(const std::vector<TReach>& reaches, int first, int last, int x0, int columns)
{
    double work = double(last - first + 1) * columns;
    for (const TReach& r : reaches) {
        const int from = std::max(first, r.First), to = std::min(last, r.Last);
        const int middle = from + (to - from) / 2;
        const TColumns c = r.Bounded ? Wiskunde::ColumnsOfRow(r.Support, middle, x0, columns) : TColumns{0, columns - 1};
        if (!c.Empty()) work += double(to - from + 1) * (c.Last - c.First + 1);
    }
    return work;
}

// One thread's rows of values: a part's, and an object's sum of parts.
struct TScratch {
    std::vector<double> Part, Sum;
    std::vector<TColumns> Columns;
};

class TRowFold {
public:
    TRowFold(const std::vector<TFuzzyObject>& objects, const std::vector<TReach>& reaches, int x0, int n)
        : objects_(objects), reaches_(reaches), x0_(x0), n_(n)
    {
    }

    // Row y of the picture into `out`: the parts that reach it, object by
    // object in order.
    void Row(int y, double* out, TScratch& scratch) const
    {
        std::fill(out, out + n_, 0.0);
        const auto reaches = [y](const TReach& r) { return r.First <= y && y <= r.Last; };
        for (auto i = reaches_.begin(); i != reaches_.end();) {
            if (!reaches(*i)) {
                ++i;
                continue;
            }
            auto end = i;
            while (end != reaches_.end() && end->Object == i->Object) ++end;
            Object(y, &*i, &*end, reaches, out, scratch);
            i = end;
        }
    }

private:
    template <class Reaches>
    void Object(int y, const TReach* first, const TReach* end, const Reaches& reaches, double* out,
                TScratch& scratch) const
    {
        const int index = first->Object;
        const TFuzzyObject& object = objects_[std::size_t(index)];
        scratch.Columns.clear();
        int low = x0_ + n_, high = x0_ - 1;
        for (const TReach* r = first; r != end; ++r) {
            const TColumns c = !reaches(*r)   ? TColumns{x0_, x0_ - 1}
                               : r->Bounded ? Wiskunde::ColumnsOfRow(r->Support, y, x0_, n_)
                                            : TColumns{x0_, x0_ + n_ - 1};
            scratch.Columns.push_back(c);
            if (!c.Empty()) low = std::min(low, c.First), high = std::max(high, c.Last);
        }
        if (high < low) return;
        // A single part is its object's density; parts are summed from +0,
        // each outside its columns adding +0.
        const bool summed = object.Parts() > 1;
        double* density = summed ? scratch.Sum.data() : scratch.Part.data();
        if (summed) std::fill(density + (low - x0_), density + (high - x0_ + 1), 0.0);
        for (const TReach* r = first; r != end; ++r) {
            const TColumns c = scratch.Columns[std::size_t(r - first)];
            if (c.Empty()) continue;
            double* part = scratch.Part.data() + (c.First - x0_);
            try {
                Wiskunde::EvaluateRow(object.Kind, object.PartState(r->Part), y, c.First, c.Last - c.First + 1, part);
            } catch (const Wiskunde::FloatingPointError& fault) {
                throw TObjectFault(fault, index, r->Part);
            }
            if (summed)
                for (int x = c.First - x0_; x <= c.Last - x0_; ++x) density[x] = density[x] + scratch.Part[std::size_t(x)];
        }
        Fold(object.Weight, density, low - x0_, high - x0_, out, index);
    }

    // The operands are finite, so a value that is not is an overflow.
    static void Fold(double weight, const double* density, int from, int to, double* out, int index)
    {
        bool finite = true;
        for (int x = from; x <= to; ++x) {
            out[x] = out[x] + weight * density[x];
            finite &= std::isfinite(out[x]);
        }
        if (!finite) throw TObjectFault(Wiskunde::FloatingPointError(Wiskunde::TFault::Overflow), index, -1);
    }

    const std::vector<TFuzzyObject>& objects_;
    const std::vector<TReach>& reaches_;
    int x0_, n_;
};

}  // namespace

// The rows of every part are found once: a render of a few rows (a band of
// the command line's, a slice of the page's) then looks only at the parts
// that reach them.
TObjectPicture::TObjectPicture(std::vector<TFuzzyObject> objects) : objects_(std::move(objects))
{
    for (int i = 0; i < int(objects_.size()); ++i)
        for (int k = 0; k < objects_[std::size_t(i)].Parts(); ++k) {
            const TReach r = ReachOf(objects_, i, k);
            parts_.push_back({i, k, r.First, r.Last});
        }
}

// A chunk at a time: each chunk's rows run to their first fault
// (RowsToFirstFault), and a fault ends the render before the next chunk, so
// the fault raised is the first in row order whatever the threads.
void TObjectPicture::Render(int x0, int y0, int columns, int rows, int threads, double* out, std::uint8_t* levels,
                            std::atomic<long>* rowsDone, const TShouldStop& shouldStop) const
{
    for (int chunk = 0; chunk < rows; chunk += ChunkRows) {
        const int count = std::min(ChunkRows, rows - chunk);
        const int last = y0 + chunk + count - 1;
        const std::vector<TReach> reaches = ReachesOf(objects_, parts_, y0 + chunk, last);
        const TRowFold fold(objects_, reaches, x0, columns);
        RowsToFirstFault<TObjectFault>(
            count, ThreadsForWork(threads, WorkOf(reaches, y0 + chunk, last, x0, columns)),
            [&](int i) {
                thread_local TScratch scratch;
                scratch.Part.resize(std::size_t(columns));
                scratch.Sum.resize(std::size_t(columns));
                const std::size_t at = std::size_t(chunk + i) * std::size_t(columns);
                fold.Row(y0 + chunk + i, out + at, scratch);
                if (levels) GrayLevels(out + at, std::size_t(columns), levels + at);
            },
            rowsDone, shouldStop);
    }
}

}  // namespace Raster
