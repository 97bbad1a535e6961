#include "ObjectRender.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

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

// A band's objects are looked up once for this many rows.
constexpr int BandRows = 16;

struct TEntry {
    int Object, Part;
};

struct TRowRange {
    int First, Last;
};

TRowRange RowsOf(const TFuzzyObject& object, int part)
{
    TSupport support;
    if (!Wiskunde::SupportOf(object.Kind, object.PartState(part), support)) return {INT_MIN, INT_MAX};
    const auto row = [](double y) { return y <= INT_MIN ? INT_MIN : y >= INT_MAX ? INT_MAX : int(y); };
    return {row(std::floor(support.Top)), row(std::ceil(support.Bottom))};
}

// The columns of row y where a part may be other than +0.
TColumns ColumnsOf(const TFuzzyObject& object, const KernelState& s, int y, int x0, int n)
{
    TSupport support;
    if (!Wiskunde::SupportOf(object.Kind, s, support)) return {x0, x0 + n - 1};
    return Wiskunde::ColumnsOfRow(support, y, x0, n);
}

// One thread's rows of values: a part's, and an object's sum of parts.
struct TScratch {
    std::vector<double> Part, Sum;
    std::vector<TColumns> Columns;
};

class TRowFold {
public:
    TRowFold(const std::vector<TFuzzyObject>& objects, int x0, int n) : objects_(objects), x0_(x0), n_(n) {}

    // Row y of the picture into `out`: every entry's object, in order.
    void Row(int y, const std::vector<TEntry>& entries, double* out, TScratch& scratch) const
    {
        std::fill(out, out + n_, 0.0);
        for (std::size_t i = 0; i < entries.size();) {
            std::size_t end = i;
            while (end < entries.size() && entries[end].Object == entries[i].Object) ++end;
            Object(y, entries.data() + i, entries.data() + end, out, scratch);
            i = end;
        }
    }

private:
    void Object(int y, const TEntry* first, const TEntry* end, double* out, TScratch& scratch) const
    {
        const int index = first->Object;
        const TFuzzyObject& object = objects_[std::size_t(index)];
        scratch.Columns.clear();
        int low = x0_ + n_, high = x0_ - 1;
        for (const TEntry* e = first; e != end; ++e) {
            const TColumns c = ColumnsOf(object, object.PartState(e->Part), y, x0_, n_);
            scratch.Columns.push_back(c);
            if (!c.Empty()) low = std::min(low, c.First), high = std::max(high, c.Last);
        }
        if (high < low) return;
        // A single part is its object's density; parts are summed from +0,
        // each outside its columns adding +0.
        double* density = object.Parts() == 1 ? scratch.Part.data() : scratch.Sum.data();
        if (density == scratch.Sum.data()) std::fill(density + (low - x0_), density + (high - x0_ + 1), 0.0);
        for (const TEntry* e = first; e != end; ++e) {
            const TColumns c = scratch.Columns[std::size_t(e - first)];
            if (c.Empty()) continue;
            double* part = scratch.Part.data() + (c.First - x0_);
            try {
                Wiskunde::EvaluateRow(object.Kind, object.PartState(e->Part), y, c.First, c.Last - c.First + 1, part);
            } catch (const Wiskunde::FloatingPointError& fault) {
                throw TObjectFault(fault, index, e->Part);
            }
            if (density != scratch.Part.data())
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
    int x0_, n_;
};

}  // namespace

TObjectPicture::TObjectPicture(std::vector<TFuzzyObject> objects) : objects_(std::move(objects)) {}

void TObjectPicture::Render(int x0, int y0, int columns, int rows, int threads, double* out, std::uint8_t* levels,
                            std::atomic<long>* rowsDone, const TShouldStop& shouldStop) const
{
    // Each band lists the parts that may reach it, in the objects' order.
    std::vector<std::vector<TEntry>> bands(std::size_t((rows + BandRows - 1) / BandRows));
    for (int i = 0; i < int(objects_.size()); ++i)
        for (int k = 0; k < objects_[std::size_t(i)].Parts(); ++k) {
            const TRowRange reach = RowsOf(objects_[std::size_t(i)], k);
            const long long first = std::max<long long>(reach.First, y0) - y0;
            const long long last = std::min<long long>(reach.Last, (long long)y0 + rows - 1) - y0;
            for (long long b = first / BandRows; first <= last && b <= last / BandRows; ++b)
                bands[std::size_t(b)].push_back({i, k});
        }

    const TRowFold fold(objects_, x0, columns);
    std::atomic<int> firstFault{rows};
    std::vector<std::optional<TObjectFault>> faultOfRow{std::size_t(rows)};
    const auto row = [&](int i) {
        if (i > firstFault.load(std::memory_order_relaxed)) return;
        thread_local TScratch scratch;
        scratch.Part.resize(std::size_t(columns));
        scratch.Sum.resize(std::size_t(columns));
        double* line = out + std::size_t(i) * std::size_t(columns);
        try {
            fold.Row(y0 + i, bands[std::size_t(i / BandRows)], line, scratch);
            if (levels) GrayLevels(line, std::size_t(columns), levels + std::size_t(i) * std::size_t(columns));
        } catch (const TObjectFault& fault) {
            faultOfRow[std::size_t(i)] = fault;
            int seen = firstFault.load();
            while (i < seen && !firstFault.compare_exchange_weak(seen, i)) {
            }
        }
        if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
    };
    if (!ForEachRowUntil(rows, ThreadCount(threads), row, [&] { return shouldStop && shouldStop(); }))
        throw TRenderStopped();
    const int i = firstFault.load();
    if (i < rows) throw *faultOfRow[std::size_t(i)];
}

}  // namespace Raster
