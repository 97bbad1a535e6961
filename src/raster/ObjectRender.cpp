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
    if (Chain.empty() || Region) return 1;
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

// A part that may reach the chunk: its kernel state, and the rows and
// support where it is other than +0 (everywhere, when it has no support).
// A region's support is a box: its columns are Left to Right.
struct TReach {
    int Object, Part;
    int First, Last;
    bool Bounded;
    TSupport Support;
    KernelState State;
    int Left = INT_MIN, Right = INT_MAX;
};

int RowOf(double y) { return y <= INT_MIN ? INT_MIN : y >= INT_MAX ? INT_MAX : int(y); }

TReach ReachOf(const std::vector<TFuzzyObject>& objects, int object, int part)
{
    const TFuzzyObject& o = objects[std::size_t(object)];
    TReach r{object, part, INT_MIN, INT_MAX, false, {}, o.PartState(part)};
    if (o.Region) {
        double left, top, right, bottom;
        if (Wiskunde::RegionSupport(*o.Region, left, top, right, bottom)) {
            r.First = RowOf(std::floor(top)), r.Last = RowOf(std::ceil(bottom));
            r.Left = RowOf(std::floor(left)), r.Right = RowOf(std::ceil(right));
        }
        return r;
    }
    r.Bounded = Wiskunde::SupportOf(o.Kind, r.State, r.Support);
    if (r.Bounded) r.First = RowOf(std::floor(r.Support.Top)), r.Last = RowOf(std::ceil(r.Support.Bottom));
    return r;
}

// The columns of [x0, x0 + n) from left to right.
TColumns ColumnsBetween(int left, int right, int x0, int n)
{
    return {std::max(left, x0), std::min(right, x0 + n - 1)};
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

// The parts active on each row of a chunk, in their order: row i's are
// Active[Start[i]] .. Active[Start[i + 1] - 1], indices into the chunk's
// reaches. A row then meets only its own parts.
struct TActiveParts {
    std::vector<int> Start, Active;
};

TActiveParts ActivePartsOf(const std::vector<TReach>& reaches, int first, int last)
{
    TActiveParts a;
    a.Start.assign(std::size_t(last - first + 2), 0);
    const auto rowsOf = [&](const TReach& r) {
        return std::pair{std::max(first, r.First) - first, std::min(last, r.Last) - first};
    };
    for (const TReach& r : reaches) {
        const auto [from, to] = rowsOf(r);
        for (int i = from; i <= to; ++i) ++a.Start[std::size_t(i) + 1];
    }
    for (std::size_t i = 1; i < a.Start.size(); ++i) a.Start[i] += a.Start[i - 1];
    a.Active.resize(std::size_t(a.Start.back()));
    std::vector<int> filled(a.Start.begin(), a.Start.end() - 1);
    for (int k = 0; k < int(reaches.size()); ++k) {
        const auto [from, to] = rowsOf(reaches[std::size_t(k)]);
        for (int i = from; i <= to; ++i) a.Active[std::size_t(filled[std::size_t(i)]++)] = k;
    }
    return a;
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
        const TColumns c = r.Bounded ? Wiskunde::ColumnsOfRow(r.Support, middle, x0, columns)
                                     : ColumnsBetween(r.Left, r.Right, x0, columns);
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
    TRowFold(const std::vector<TFuzzyObject>& objects, const std::vector<TReach>& reaches,
             const TActiveParts& active, int firstRow, int x0, int n)
        : objects_(objects), reaches_(reaches), active_(active), firstRow_(firstRow), x0_(x0), n_(n)
    {
    }

    // Row y of the picture into `out`: the parts active on it, object by
    // object in order. A single part is folded in its kernel's row, unchecked;
    // should a sum come out not finite, the row is done again the checked
    // way, which raises the first fault in the objects' order or gives the
    // same sums.
    void Row(int y, double* out, TScratch& scratch) const
    {
        const int i = y - firstRow_;
        const int* begin = active_.Active.data() + active_.Start[std::size_t(i)];
        const int* end = active_.Active.data() + active_.Start[std::size_t(i) + 1];
        if (!FoldedRow(y, begin, end, out, scratch)) CheckedRow(y, begin, end, out, scratch);
    }

private:
    // The parts from `first` on that belong to its object.
    const int* ObjectEnd(const int* first, const int* end) const
    {
        const int object = Reach(first).Object;
        const int* i = first + 1;
        while (i != end && Reach(i).Object == object) ++i;
        return i;
    }

    const TReach& Reach(const int* i) const { return reaches_[std::size_t(*i)]; }

    TColumns ColumnsOf(const TReach& r, int y) const
    {
        return r.Bounded ? Wiskunde::ColumnsOfRow(r.Support, y, x0_, n_) : ColumnsBetween(r.Left, r.Right, x0_, n_);
    }

    // False when a sum came out not finite.
    bool FoldedRow(int y, const int* begin, const int* end, double* out, TScratch& scratch) const
    {
        std::fill(out, out + n_, 0.0);
        for (const int* i = begin; i != end;) {
            const int* next = ObjectEnd(i, end);
            const TReach& r = Reach(i);
            const TFuzzyObject& object = objects_[std::size_t(r.Object)];
            if (object.Parts() > 1 || object.Region) {
                Object(y, i, next, out, scratch);
            } else if (const TColumns c = ColumnsOf(r, y); !c.Empty()) {
                if (Wiskunde::FoldRowUnchecked(object.Kind, r.State, y, c.First, c.Last - c.First + 1, object.Weight,
                                               out + (c.First - x0_)))
                    return false;
            }
            i = next;
        }
        return true;
    }

    void CheckedRow(int y, const int* begin, const int* end, double* out, TScratch& scratch) const
    {
        std::fill(out, out + n_, 0.0);
        for (const int* i = begin; i != end;) {
            const int* next = ObjectEnd(i, end);
            Object(y, i, next, out, scratch);
            i = next;
        }
    }

    // One object's parts, each evaluated checked, summed and folded.
    void Object(int y, const int* first, const int* end, double* out, TScratch& scratch) const
    {
        const int index = Reach(first).Object;
        const TFuzzyObject& object = objects_[std::size_t(index)];
        scratch.Columns.clear();
        int low = x0_ + n_, high = x0_ - 1;
        for (const int* i = first; i != end; ++i) {
            const TColumns c = ColumnsOf(Reach(i), y);
            scratch.Columns.push_back(c);
            if (!c.Empty()) low = std::min(low, c.First), high = std::max(high, c.Last);
        }
        if (high < low) return;
        // A single part is its object's density; parts are summed from +0,
        // each outside its columns adding +0.
        const bool summed = object.Parts() > 1;
        double* density = summed ? scratch.Sum.data() : scratch.Part.data();
        if (summed) std::fill(density + (low - x0_), density + (high - x0_ + 1), 0.0);
        for (const int* i = first; i != end; ++i) {
            const TColumns c = scratch.Columns[std::size_t(i - first)];
            if (c.Empty()) continue;
            double* part = scratch.Part.data() + (c.First - x0_);
            const TReach& r = Reach(i);
            try {
                if (object.Region)
                    RegionPart(*object.Region, y, c, part);
                else
                    Wiskunde::EvaluateRow(object.Kind, r.State, y, c.First, c.Last - c.First + 1, part);
            } catch (const Wiskunde::FloatingPointError& fault) {
                throw TObjectFault(fault, index, r.Part);
            }
            if (summed)
                for (int x = c.First - x0_; x <= c.Last - x0_; ++x) density[x] = density[x] + scratch.Part[std::size_t(x)];
        }
        Fold(object.Weight, density, low - x0_, high - x0_, out, index);
    }

    // A region's rule raises no flag: coordinates whose squares overflow, or
    // edges whose squared lengths underflow, give a density that is not
    // finite, which is the region's fault and not the weighted sum's.
    static void RegionPart(const Wiskunde::TRegion& region, int y, TColumns c, double* part)
    {
        const int n = c.Last - c.First + 1;
        Wiskunde::RegionRow(region, y, c.First, n, part);
        for (int x = 0; x < n; ++x)
            if (!std::isfinite(part[x]))
                throw Wiskunde::FloatingPointError(part[x] != part[x] ? Wiskunde::TFault::InvalidOperation
                                                                      : Wiskunde::TFault::Overflow);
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
    const TActiveParts& active_;
    int firstRow_, x0_, n_;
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
        const TActiveParts active = ActivePartsOf(reaches, y0 + chunk, last);
        const TRowFold fold(objects_, reaches, active, y0 + chunk, x0, columns);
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
