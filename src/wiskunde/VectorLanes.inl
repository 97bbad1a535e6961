// exp, the normal distribution and the Gauss kernels on a vector of lanes,
// each lane bit for bit the scalar code's. Included once per vector unit,
// inside that unit's target region, after the unit has defined
//   Vd, Vu, Mask   vectors of doubles, of 64-bit words, a comparison's result
//   W              the number of lanes
//   Splat(v), Iota()            v in every lane; 0, 1, 2, ... W-1
//   Gather(table, index)        table[index[i]] in lane i
//   LaneBits(mask)              bit i set for each true lane i
// Arithmetic is written with GCC's vector operators: each is the IEEE
// operation lane by lane, and -ffp-contract=off keeps a * b + c unfused, as
// the scalar code keeps it.
//
// Faults: a lane computes exactly what the scalar code computes for its
// pixel, and watches what the scalar code watches (CheckedArithmetic.h): a
// lane that saw an infinity or a NaN there is NaN, and the row is evaluated
// again, checked. What the scalar code skips behind a branch, a lane
// computes on a stand-in and throws away; a stand-in of 1 keeps an
// exponential on its table path, with the lanes that count.
//
// The kernels themselves (GaussEdge, SkewedGauss, GaussPoint here, the arc in
// VectorArc.inl) stay lane forms of their own beside the scalar templates of
// KernelSteps.h: a lane form works out a row's constants once, settles whole
// vectors beyond a cut-off without dividing, and replaces the scalar code's
// branches by selects on stand-ins, none of which the scalar template can
// take without slowing the checked evaluation. The row tests
// (VectorRowsTest, RowEvaluatorsTest, FaultModelTest) pin every lane form to
// its scalar kernel bit for bit, faults included.
//
// The steps written once for the scalar code and the lanes come in here,
// inside the unit's target region (DoubleDouble.inl says why), and take the
// unit's number kit TLanes below.
#include "DoubleDouble.inl"
#include "ElementarySteps.inl"
#include "ExtendedSteps.inl"
#include "NormalSteps.inl"

[[gnu::always_inline]] inline Vd Abs(Vd x) { return (Vd)((Vu)x & Splat(std::uint64_t{0x7fffffffffffffff})); }

[[gnu::always_inline]] inline Vd Select(Mask m, Vd yes, Vd no) { return m ? yes : no; }

// |x| > bound, compared by the words: for magnitudes their order is the
// numbers' order, with NaN above infinity, and no flag is raised.
[[gnu::always_inline]] inline Mask MagnitudeAbove(Vd x, double bound)
{
#if defined(__wasm__)
    // WebAssembly has no flags to raise, and no unsigned comparison of 64-bit
    // lanes, which clang makes of the words' comparison, lane by lane.
    return ~(Abs(x) <= Splat(bound));
#else
    return (Mask)(Vu)Abs(x) > (Mask)Splat(__builtin_bit_cast(std::uint64_t, bound));
#endif
}

[[gnu::always_inline]] inline bool AllLanes(Mask m) { return LaneBits(m) == (1u << W) - 1; }

// The unit's number kit (ExtendedSteps.inl and ElementarySteps.inl list
// what it gives).
struct TLanes {
    using Real = Vd;
    using Word = Vu;
    using Mask = decltype(Vd{} < Vd{});
    [[gnu::always_inline]] static Vd Constant(double v) { return Splat(v); }
    [[gnu::always_inline]] static Vu Bits(Vd x) { return (Vu)x; }
    [[gnu::always_inline]] static Vd FromBits(Vu w) { return (Vd)w; }
    [[gnu::always_inline]] static Mask Below(Vu a, std::uint64_t b) { return (Mask)(a < Splat(b)); }
    [[gnu::always_inline]] static Mask Equal(Vu a, std::uint64_t b) { return (Mask)(a == Splat(b)); }
    [[gnu::always_inline]] static Vd Choose(Mask m, Vd yes, Vd no) { return Select(m, yes, no); }
    [[gnu::always_inline]] static Mask Not(Mask m) { return ~m; }
    [[gnu::always_inline]] static Mask Both(Mask m, Mask n) { return m & n; }
    [[gnu::always_inline]] static Mask Either(Mask m, Mask n) { return m | n; }
    [[gnu::always_inline]] static Vd Magnitude(Vd x) { return Abs(x); }
    [[gnu::always_inline]] static inline Vd Exponential(Vd x);  // Exp, below
    [[gnu::always_inline]] static Vd High27(Vd x) { return (Vd)((Vu)x & Splat(~((std::uint64_t{1} << 27) - 1))); }
    [[gnu::always_inline]] static Vd Entry(const std::uint64_t* table, Vu row) { return (Vd)Gather(table, row); }
    [[gnu::always_inline]] static Vu WordAt(const std::uint64_t* table, Vu row) { return Gather(table, row); }
    // Flipping the sign bit of the top 12 bits gives k + 2048, which the low
    // bits of 2^52 turn into a double exactly.
    [[gnu::always_inline]] static Vd SignedTop12(Vu w)
    {
        const Vu biased = (w >> 52) ^ Splat(std::uint64_t{0x800});
        return (Vd)(biased | Splat(__builtin_bit_cast(std::uint64_t, 0x1p52))) - Splat(0x1p52 + 2048.0);
    }
};

// Exp's table path (ElementarySteps.inl), for 2^-54 <= |x| < 512 only.
[[gnu::always_inline]] inline Vd ExpByTable(Vd x)
{
    const TExpReductionOf<TLanes> e = ExpReduced<TLanes>(x);
    const Vd scale = (Vd)e.scaleBits;
    return scale + scale * e.tmp;
}

// The lanes in `lanes` replaced by the scalar Exp of x.
[[gnu::noinline]] Vd WithScalarExp(Vd x, Vd y, unsigned lanes)
{
    double in[W], out[W];
    std::memcpy(in, &x, sizeof x);
    std::memcpy(out, &y, sizeof y);
    for (int i = 0; i < W; ++i)
        if (lanes >> i & 1) out[i] = Wiskunde::Exp(in[i]);
    std::memcpy(&y, out, sizeof y);
    return y;
}

// g++ would square a constant itself, without the flag. WebAssembly has no
// flags to raise.
[[gnu::always_inline]] inline void HideFromFolding([[maybe_unused]] Vd& v)
{
#if defined(__aarch64__)
    __asm__("" : "+w"(v));
#elif !defined(__wasm__)
    __asm__("" : "+v"(v));
#endif
}

// The lanes off the table path. From -1024 down, and at -infinity, Exp
// gives +0; for finite x it multiplies 2^-767 by itself to raise underflow,
// and so do the lanes. They are common in the kernels (Phi of a point far
// inside a segment) and not worth a call each. The rest (|x| in [512, 1024)
// and x >= 1024, +infinity, NaN) calls the scalar Exp.
[[gnu::noinline]] Vd OffTable(Vd x, Vd y, Mask offTable)
{
    const Vu w = (Vu)x;
    const Vu minusInfinity = Splat(__builtin_bit_cast(std::uint64_t, -std::numeric_limits<double>::infinity()));
    const Mask vanishing = (Mask)((w >= Splat(__builtin_bit_cast(std::uint64_t, ExpSteps::Vanishing))) & (w <= minusInfinity));
    const Mask finite = vanishing & (Mask)(w != minusInfinity);
    Vd factor = Select(finite, Splat(ExpSteps::UnderflowFactor), Splat(1.0));
    HideFromFolding(factor);
    y = Select(vanishing, Select(finite, factor * factor, Splat(0.0)), y);
    const unsigned rest = LaneBits(offTable & ~vanishing);
    return rest != 0 ? WithScalarExp(x, y, rest) : y;
}

// Exp lane by lane: the table path, 1 + x below 2^-54, and OffTable for the
// rest. The lanes are told apart by their exponent fields, as Exp does: a
// floating-point comparison would flag a NaN, which Exp does not.
[[gnu::always_inline]] inline Vd Exp(Vd x)
{
#if defined(__wasm__)
    // Tiny and Large are powers of two: the same lanes, compared as numbers
    // (see MagnitudeAbove).
    const Mask tiny = Abs(x) < Splat(ExpSteps::Tiny);
    const Mask onTable = ~tiny & (Abs(x) < Splat(ExpSteps::Large));
#else
    const Mask exponent = (Mask)(((Vu)x >> 52) & Splat(ExpSteps::ExponentField));
    const Mask tiny = exponent < (Mask)Splat(ExpSteps::TinyExponent);
    const Mask onTable = ~tiny & (exponent < (Mask)Splat(ExpSteps::LargeExponent));
#endif
    // The common case in the kernels, where the other paths would select
    // nothing.
    if (AllLanes(onTable)) return ExpByTable(x);
    const Vd zero = Splat(0.0);
    Vd y = ExpByTable(Select(onTable, x, zero));
    y = Select(tiny, Splat(1.0) + Select(tiny, x, zero), y);
    const Mask offTable = ~(tiny | onTable);
    return LaneBits(offTable) != 0 ? OffTable(x, y, offTable) : y;
}

[[gnu::always_inline]] inline Vd TLanes::Exponential(Vd x) { return Exp(x); }

// Lanes holding an infinity or a NaN, compared by the words.
[[gnu::always_inline]] inline Mask NotFinite(Vd x) { return MagnitudeAbove(x, std::numeric_limits<double>::max()); }

// Every lane in `watched` becomes a NaN, as TWatch::Mark marks a scalar.
[[gnu::always_inline]] inline Vd Marked(Mask watched, Vd v)
{
    return Select(watched, Splat(std::numeric_limits<double>::quiet_NaN()), v);
}

// NormalCdf lane by lane (NormalSteps.inl), its exponent watched as
// NormalCdfOf watches it.
[[gnu::always_inline]] inline Vd NormalCdf(Vd x, Mask& watched)
{
    const auto watch = [&watched](Vd exponent) { watched |= NotFinite(exponent); };
    return NormalCdfSteps<TLanes>(x, watch, [](Vd) {});
}

// SaturatedNormal <= x <= 2^500: where NormalCdf is exactly 1 and its
// exponent -x x / 2 is finite, so it watches nothing.
[[gnu::always_inline]] inline Mask Saturated(Vd x)
{
    return (x >= Splat(Pure::SaturatedNormal)) & (x <= Splat(0x1p500));
}

// One Gauss edge along a row: what GaussEdge works out from A, B and the
// row's Y alone, once.
struct TEdgeAlongRow {
    double AX;
    double eX, minusEY;
    // L / sigma, the same quotient in every lane inside the cut-off: divided
    // once for the row, not once a vector.
    double lengthInSigmas;
    double eYVY, eXVY;  // the row's share of the two dot products
    double sigma, normFactor;
    // What the scalar kernel watches of L and sigma, seen once for the row.
    bool watched;
    // Most vectors of a row lie wholly beyond the cut-off. Where sigma is a
    // normal number, a numerator above `surelyOutside` gives |b| > 2 pi
    // however b rounds (6.2832 |sigma| is off by half a unit at most), and
    // numerators up to `cannotFault` give finite quotients (below 2^1000),
    // so there is nothing to watch. Such a vector is 0 without its two
    // divisions.
    bool quickCut;
    double surelyOutside, cannotFault;
};

inline TEdgeAlongRow EdgeAlongRow(TRealPoint A, TRealPoint B, const KernelState& s, double Y)
{
    const auto [L, e] = Pure::GaussEdgeDirection<double>(A, B);
    const double VY = Y - A.Y;
    const bool watched = !std::isfinite(L) || !std::isfinite(s.Sigma);
    const bool quickCut = std::isnormal(s.Sigma);
    const double size = quickCut ? std::fabs(s.Sigma) : 1.0;
    const double cannotFault = size < 0x1p23 ? size * 0x1p1000 : std::numeric_limits<double>::max();
    return {A.X,     e.X,           -e.Y,    L / s.Sigma,   e.Y * VY,   e.X * VY,
            s.Sigma, s.NormFactor, watched, quickCut, 6.2832 * size, cannotFault};
}

// GaussEdge at the pixels (X, Y): a and b in every lane, as the scalar kernel
// forms them before its cut-off; the rest only where |b| <= 2 pi, on a
// stand-in 1 elsewhere.
[[gnu::always_inline]] inline Vd GaussEdge(const TEdgeAlongRow& edge, Vd X)
{
    const Vd sigma = Splat(edge.sigma);
    const Vd VX = X - Splat(edge.AX);
    const Vd alongTimesSigma = Splat(edge.eX) * VX + Splat(edge.eYVY);
    const Vd acrossTimesSigma = Splat(edge.minusEY) * VX + Splat(edge.eXVY);
    const Vd zero = Splat(0.0);
    if (edge.quickCut && !edge.watched &&
        AllLanes(MagnitudeAbove(acrossTimesSigma, edge.surelyOutside) &
                 ~MagnitudeAbove(acrossTimesSigma, edge.cannotFault) &
                 ~MagnitudeAbove(alongTimesSigma, edge.cannotFault)))
        return zero;
    const Vd a = alongTimesSigma / sigma;
    const Vd b = acrossTimesSigma / sigma;
    Mask watched = NotFinite(a) | NotFinite(b);
    if (edge.watched) watched = watched | ~watched;
    const Mask inside = Abs(b) <= Splat(Pure::LastInsideTwoPi);
    if (LaneBits(inside) == 0) return Marked(watched, zero);
    // The stand-in 1 keeps the exponentials of the lanes outside on their
    // table path, with the lanes inside.
    const Vd aIn = Select(inside, a, Splat(1.0)), bIn = Select(inside, b, Splat(1.0));
    const Vd lengthInSigmas = Select(inside, Splat(edge.lengthInSigmas), zero);
    Mask seenInside = watched & ~watched;
    // Deep inside the segment's length (or before its start) the normal
    // distribution is exactly 1 or +0 (Pure::SaturatedNormal), which the
    // scalar kernel computes and this takes as it is, a vector at a time.
    const Vd upperArg = lengthInSigmas - aIn, lowerArg = -aIn;
    const Mask outside = ~inside;
    const Vd upper = AllLanes(outside | Saturated(upperArg)) ? Splat(1.0) : NormalCdf(upperArg, seenInside);
    const Vd lower = AllLanes(outside | Saturated(-lowerArg)) ? zero : NormalCdf(lowerArg, seenInside);
    const Vd value = ((upper - lower) * Exp(-bIn * bIn * Splat(0.5))) * Splat(edge.normFactor);
    return Marked(watched | (inside & seenInside), Select(inside, value, zero));
}

// SkewedGauss at the pixels (X, Y), with the frame and the row's parts of q
// worked out once.
struct TSkewedAlongRow {
    double MidX;
    double C11, twoC01, ey, eyeyC00;
    double Det;
    bool watched;  // what the scalar kernel watches of Det, seen once for the row
};

inline TSkewedAlongRow SkewedAlongRow(const KernelState& s, double Y)
{
    const Pure::TSkewedFrame<double> f = Pure::SkewedFrameOf<double>(s);
    const double ey = Y - f.Mid.Y;
    return {f.Mid.X, f.C11, 2 * f.C01, ey, ey * ey * f.C00, f.Det, !std::isfinite(f.Det)};
}

// A lane beyond the cut-off is d2 * 0: +0 for the finite d2 > 0 there, and
// NaN where the scalar kernel's watch would have seen an infinite or NaN d2.
[[gnu::always_inline]] inline Vd SkewedGauss(const TSkewedAlongRow& row, Vd X)
{
    const Vd ex = X - Splat(row.MidX);
    const Vd q = (ex * ex * Splat(row.C11) - Splat(row.twoC01) * ex * Splat(row.ey)) + Splat(row.eyeyC00);
    const Vd d2 = q / Splat(row.Det);
    const Vd outside = row.watched ? Splat(std::numeric_limits<double>::quiet_NaN()) : d2 * Splat(0.0);
    const Mask inside = d2 <= Splat(Pure::SkewCutoff);
    if (LaneBits(inside) == 0) return outside;
    return Select(inside, Exp(-Select(inside, d2, Splat(1.0)) * Splat(0.5)), outside);
}

// GaussPoint at the pixels (X, Y): b is the row's, a each lane's, both
// watched as the scalar kernel watches them; the rest only where both are
// within 2 pi, on a stand-in elsewhere.
struct TPointAlongRow {
    double X, sigma, normFactor, b;
    bool watched;  // sigma or b not finite: the whole row is checked again
    bool inside;   // |b| within 2 pi
};

inline TPointAlongRow PointAlongRow(const KernelState& s, double Y)
{
    const double b = (Y - s.Point.Y) / s.Sigma;
    return {s.Point.X, s.Sigma, s.NormFactor, b, !std::isfinite(s.Sigma) || !std::isfinite(b),
            std::fabs(b) <= Pure::LastInsideTwoPi};
}

[[gnu::always_inline]] inline Vd GaussPoint(const TPointAlongRow& row, Vd X)
{
    const Vd zero = Splat(0.0);
    const Vd a = (X - Splat(row.X)) / Splat(row.sigma);
    Mask watched = NotFinite(a);
    if (row.watched) watched = watched | ~watched;
    if (!row.inside) return Marked(watched, zero);
    const Vd b = Splat(row.b);
    const Vd d2 = a * a + b * b;
    const Mask inside = (Abs(a) <= Splat(Pure::LastInsideTwoPi)) & (d2 <= Splat(Pure::SkewCutoff));
    if (LaneBits(inside) == 0) return Marked(watched, zero);
    const Vd exponential = Exp(-Select(inside, d2, Splat(1.0)) * Splat(0.5));
    const Vd value = (exponential * Splat(row.normFactor)) * Splat(row.normFactor);
    return Marked(watched, Select(inside, value, zero));
}

// The first `count` lanes of v to out (all of them from W on).
[[gnu::always_inline]] inline void Store(double* out, Vd v, int count)
{
    if (count >= W) {
        std::memcpy(out, &v, sizeof v);
        return;
    }
    double lanes[W];
    std::memcpy(lanes, &v, sizeof v);
    for (int k = 0; k < count; ++k) out[k] = lanes[k];
}

// The first `count` lanes from `in`, the rest 0 (all of them from W on).
[[gnu::always_inline]] inline Vd Load(const double* in, int count)
{
    Vd v = Splat(0.0);
    if (count >= W) {
        std::memcpy(&v, in, sizeof v);
        return v;
    }
    double lanes[W] = {};
    for (int k = 0; k < count; ++k) lanes[k] = in[k];
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

// Where a row's vectors go: stored, or folded into sums; each gives the
// lanes whose result is not finite.
struct TStoreLanes {
    double* out;
    [[gnu::always_inline]] Mask operator()(int i, Vd v, int count) const
    {
        Store(out + i, v, count);
        return NotFinite(v);
    }
};
struct TFoldLanes {
    double* sums;
    double weight;
    [[gnu::always_inline]] Mask operator()(int i, Vd v, int count) const
    {
        const Vd sum = Load(sums + i, count) + Splat(weight) * v;
        Store(sums + i, sum, count);
        return NotFinite(sum);
    }
};

// pixels(X) for the row's pixels x0 .. x0 + n - 1, W at a time, into
// sink; true when a result is not finite. The lanes past the row's end
// repeat its last pixel, so they see nothing the row does not see itself,
// and are not stored.
template <class Sink, class Pixels>
[[gnu::always_inline]] inline bool EachVector(int x0, int n, Sink sink, Pixels pixels)
{
    const Vd last = Splat(double(x0 + n - 1));
    Mask notFinite = last != last;
    for (int i = 0; i < n; i += W) {
        Vd X = Splat(double(x0 + i)) + Iota();
        X = Select(X < last, X, last);
        notFinite |= sink(i, pixels(X), n - i);
    }
    return LaneBits(notFinite) != 0;
}

// The last vector repeats x[n - 1] past the end, as a row its last pixel.
void ExpLanes(const double* x, int n, double* out)
{
    for (int i = 0; i < n; i += W) {
        double in[W];
        if (n - i >= W)
            std::memcpy(in, x + i, sizeof in);
        else
            for (int k = 0; k < W; ++k) in[k] = x[i + k < n ? i + k : n - 1];
        Vd v;
        std::memcpy(&v, in, sizeof v);
        Store(out + i, Exp(v), n - i);
    }
}

template <class Sink>
[[gnu::always_inline]] inline bool GaussSegmentTo(const KernelState& s, int y, int x0, int n, Sink sink)
{
    const TEdgeAlongRow edge = EdgeAlongRow(s.SegA, s.SegB, s, double(y));
    return EachVector(x0, n, sink, [&](Vd X) { return GaussEdge(edge, X); });
}

template <class Sink>
[[gnu::always_inline]] inline bool GaussTriangleTo(const KernelState& s, int y, int x0, int n, Sink sink)
{
    const double Y = y;
    const TEdgeAlongRow edges[3] = {EdgeAlongRow(s.TriP1, s.TriP2, s, Y), EdgeAlongRow(s.TriP2, s.TriP3, s, Y),
                                    EdgeAlongRow(s.TriP3, s.TriP1, s, Y)};
    return EachVector(x0, n, sink, [&](Vd X) {
        Vd sum = Splat(0.0);
        for (const TEdgeAlongRow& edge : edges) sum = sum + GaussEdge(edge, X);
        return sum;
    });
}

template <class Sink>
[[gnu::always_inline]] inline bool SkewedGaussTo(const KernelState& s, int y, int x0, int n, Sink sink)
{
    const TSkewedAlongRow row = SkewedAlongRow(s, double(y));
    return EachVector(x0, n, sink, [&](Vd X) { return SkewedGauss(row, X); });
}

template <class Sink>
[[gnu::always_inline]] inline bool GaussPointTo(const KernelState& s, int y, int x0, int n, Sink sink)
{
    const TPointAlongRow row = PointAlongRow(s, double(y));
    return EachVector(x0, n, sink, [&](Vd X) { return GaussPoint(row, X); });
}

// Each row stored, and folded into sums.
#define VORMWAAS_LANE_ROWS(Kernel)                                                                \
    bool Kernel##Row(const KernelState& s, int y, int x0, int n, double* out)                    \
    {                                                                                            \
        return Kernel##To(s, y, x0, n, TStoreLanes{out});                                        \
    }                                                                                            \
    bool Kernel##Fold(const KernelState& s, int y, int x0, int n, double weight, double* sums)   \
    {                                                                                            \
        return Kernel##To(s, y, x0, n, TFoldLanes{sums, weight});                                \
    }
VORMWAAS_LANE_ROWS(GaussSegment)
VORMWAAS_LANE_ROWS(GaussTriangle)
VORMWAAS_LANE_ROWS(SkewedGauss)
VORMWAAS_LANE_ROWS(GaussPoint)
#undef VORMWAAS_LANE_ROWS
