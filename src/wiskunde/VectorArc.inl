// The arc on a vector of lanes, each lane bit for bit the scalar kernel's
// (Pure::ArcAt): included after VectorLanes.inl, with the same unit
// primitives, plus Sqrt(v), the correctly rounded square root lane by lane.
//
// The lanes take the common road only: a pixel in the band with every step
// on its exact fast path (Log and Atan on their table paths, the extended
// steps clear of a halfway point, moderate operands) and every watched value
// finite. Any other lane is "slow": its whole pixel comes from the scalar
// kernel afterwards, which gives the same bits by construction, its faults
// and marks included. Where nothing faults, slow lanes are rare: up to 6 in
// 10,000 pixels of the band in the benchmarks' circles, none off it. Lanes
// outside the band are +0; what the scalar kernel skips there, they compute
// on stand-ins (rho 1, the direction (1, 0)) that cannot raise anything.

[[gnu::always_inline]] inline Vu Word(double v) { return Splat(__builtin_bit_cast(std::uint64_t, v)); }

// Log for lanes holding positive normal numbers: Log's steps after its
// special cases (ElementarySteps.inl).
[[gnu::always_inline]] inline Vd LogOfNormal(Vd x) { return LogOfNormalBits<TLanes>((Vu)x); }

// Atan for lanes with |x| <= 1: Atan's steps without its reciprocal, which
// only |x| > 1 takes; below 2^-27 it is x itself. A NaN lane (a quotient of
// infinities from coordinates near the largest double) stays NaN, so that the
// caller's not-finite check hands the row to the scalar rule; its table step
// is taken at 0, as a NaN's would index past the table.
[[gnu::always_inline]] inline Vd AtanUpToOne(Vd x)
{
    const Vu sign = (Vu)x & Splat(ExtendedDetail::SignBit);
    const Vd yh = Abs(x);
    const Mask nan = yh != yh;
    const TAtanReductionOf<TLanes> reduced = AtanReduced<TLanes>(Select(nan, Splat(0.0), yh), Splat(0.0));
    const Vd y = (Vd)((Vu)AtanFromStep<TLanes>(reduced.t, reduced.step) ^ sign);
    return Select((Mask)((Vu)yh < Word(0x1p-27)) | nan, x, y);
}

// A double-double step's result and the lanes where only the scalar path
// knows it (ExtendedSteps.inl).
using TLanesResult = TExactStepOf<TLanes>;
using TPairLanes = TPairOf<Vd>;

// What the arc's pixels of one row share.
struct TArcAlongRow {
    const KernelState* state;
    Pure::TArcScale<double> scale;
    TWatch rowWatch;
    double Y;
    double centreX, vy, vySquared, radius;
    double normFactor, arcAngle;
    // Every pixel by the scalar kernel: the row's scale was not finite, or l
    // lies beyond the band test's fast path.
    bool allScalar;
    // Most vectors of a picture lie wholly inside l R or outside R / l. Where
    // the radius is moderate, a squared distance below `surelyInside` gives
    // rho < l and one above `surelyOutside` gives rho l > 1 + 2^-50, however
    // the root and the quotient round (the bounds leave 2^-40 to spare, and
    // are 0 and infinity where their squares would leave the normal range),
    // and rho is finite: such a vector is 0 without them.
    bool quickCut;
    double surelyInside, surelyOutside;
};

inline TArcAlongRow ArcAlongRow(const KernelState& s, double Y)
{
    TWatch rowWatch;
    const Pure::TArcScale<double> scale = Pure::ArcScaleOf<double>(s, rowWatch);
    const double vy = Y - s.ArcCenter.Y;
    const bool allScalar =
        !std::isfinite(rowWatch.Mark(1.0)) || !ExtendedDetail::Moderate(ExtendedDetail::BitsOf(scale.l));
    const double R = s.ArcRadius, inner = scale.l * R, outer = R / scale.l;
    const bool quickCut = !allScalar && ExtendedDetail::Moderate(ExtendedDetail::BitsOf(R));
    const double surelyInside = inner >= 0x1p-500 ? inner * inner * (1 - 0x1p-40) : 0.0;
    const double surelyOutside =
        outer <= 0x1p500 ? outer * outer * (1 + 0x1p-40) : std::numeric_limits<double>::infinity();
    return {&s,      scale, rowWatch,     Y,          s.ArcCenter.X, vy,       vy * vy,
            R,       s.NormFactor, s.ArcAngle, allScalar, quickCut,   surelyInside, surelyOutside};
}

// The lanes in `lanes` replaced by the scalar kernel's pixels.
[[gnu::noinline]] Vd WithScalarArc(const TArcAlongRow& row, Vd X, Vd v, unsigned lanes)
{
    double x[W], out[W];
    std::memcpy(x, &X, sizeof X);
    std::memcpy(out, &v, sizeof v);
    for (int i = 0; i < W; ++i)
        if (lanes >> i & 1) out[i] = Pure::ArcPixelOfRow(*row.state, row.scale, row.rowWatch, TRealPoint{x[i], row.Y});
    std::memcpy(&v, out, sizeof v);
    return v;
}

// The angular factor: the wrapped normal distribution's share of the arc,
// for the angles o in [0, 2 pi) and o - ArcAngle (both below 2^30) and a
// moderate w.
// Only the lanes in `active` count.
struct TAngularLanes {
    Vd w, inverse;
    TPairLanes wParts;
    Mask active;
};

// NormalCdf of the turns quotient (a + 2 I pi) / w. Where the quotient lies
// 17 or more from 0 (by a product that is off by a few units at most), and
// its square stays finite, NormalCdf is exactly 1 above 0 and +0 below: its
// phi is below e^-144, far under half a unit of 1, so c = 1 - tiny rounds to
// 1 however the quotient's last bits fall. The scalar kernel's watch sees
// nothing there, and no step of it faults. Thin rings meet such quotients in
// most of their terms, a whole vector at a time.
template <int I>
[[gnu::always_inline]] inline Vd CdfOfTurns(Vd a, const TAngularLanes& lanes, Mask& slow, Mask& watched)
{
    const Vd approximate = (a + Splat(I * ExtendedDetail::TwoPiHi)) * lanes.inverse;
    const Mask settled = MagnitudeAbove(approximate, 17.0) & ~MagnitudeAbove(approximate, 1e150);
    if (AllLanes(settled | ~lanes.active)) return Select(approximate < Splat(0.0), Splat(0.0), Splat(1.0));
    const TLanesResult quotient = TurnsQuotientOf<TLanes, I>(a, lanes.w, lanes.inverse, lanes.wParts);
    slow |= quotient.Slow;
    return NormalCdf(quotient.Value, watched);
}

[[gnu::always_inline]] inline Vd AngularShare(Vd o, Vd oMinusAngle, Vd w, Mask active, Mask& slow)
{
    const Vd inverse = Splat(1.0) / w;
    const TAngularLanes lanes{w, inverse, Split(w), active};
    Mask watched{};
    Vd sum = Splat(0.0);
    sum = (sum + CdfOfTurns<-1>(o, lanes, slow, watched)) - CdfOfTurns<-1>(oMinusAngle, lanes, slow, watched);
    sum = (sum + CdfOfTurns<0>(o, lanes, slow, watched)) - CdfOfTurns<0>(oMinusAngle, lanes, slow, watched);
    sum = (sum + CdfOfTurns<1>(o, lanes, slow, watched)) - CdfOfTurns<1>(oMinusAngle, lanes, slow, watched);
    slow |= watched;
    return sum;
}

// PolarAngleOf for lanes with a finite, non-zero r = |(vx, vy)|.
[[gnu::always_inline]] inline Vd PolarAngle(Vd vx, Vd vy, Vd r, Mask& slow)
{
    using namespace ExtendedDetail;
    const Vd zero = Splat(0.0);
    const Vd c = vx / r;
    const Vd s = vy / r;
    const Vd t = s / (Splat(1.0) + Abs(c));
    slow |= MagnitudeAbove(t, 1.0);  // beyond Atan's path here, or NaN
    Vd a = Splat(2.0) * AtanUpToOne(Select(slow, zero, t));
    const Mask mirrored = c < zero;
    const TLanesResult mirror = SumWithConstant<TLanes>(-a, PiHi, PiLo);
    a = Select(mirrored, mirror.Value, a);
    const Mask negative = a < zero;
    const TLanesResult turned = SumWithConstant<TLanes>(a, TwoPiHi, TwoPiLo);
    a = Select(negative, turned.Value, a);
    slow |= (mirrored & mirror.Slow) | (negative & turned.Slow) | (a < zero) | (a >= Splat(FirstAtLeastTwoPi));
    return a;
}

// The arc at the pixels (X, Y).
[[gnu::always_inline]] inline Vd FuzzyArc(const TArcAlongRow& row, Vd X)
{
    using namespace ExtendedDetail;
    const Vd zero = Splat(0.0), one = Splat(1.0);
    if (row.allScalar) return WithScalarArc(row, X, zero, (1u << W) - 1);
    const Vd vx = X - Splat(row.centreX);
    const Vd squared = vx * vx + Splat(row.vySquared);
    if (row.quickCut && AllLanes((squared < Splat(row.surelyInside)) |
                                 ((squared > Splat(row.surelyOutside)) & ~NotFinite(squared))))
        return zero;
    const Vd r = Sqrt(squared);
    const Vd rho = r / Splat(row.radius);
    const double l = row.scale.l, h = row.scale.h;
    // The band test: l < rho, then rho < 1/l by the product rho l, decided
    // where it lies clear of 1.
    const Mask aboveLower = Splat(l) < rho;
    const Vd p = rho * Splat(l);
    const Mask fastBand = aboveLower & (Mask)((Mask)(Vu)rho <= (Mask)Splat(ModerateHigh));
    const Mask inBand = fastBand & (p < Splat(1 - 0x1p-50));
    Mask slow = NotFinite(rho) | (aboveLower & ~(inBand | (fastBand & (p > Splat(1 + 0x1p-50)))));
    Vd value = zero;
    if (LaneBits(inBand) != 0) {
        const Vd rhoIn = Select(inBand, rho, one);
        const Vd z = LogOfNormal(rhoIn) / Splat(h);
        const Vd exponent = -(z * z) * Splat(0.5);
        Mask slowIn = NotFinite(exponent) | NotFinite(r);
        const Vd radial = Exp(Select(slowIn, zero, exponent)) * Splat(row.normFactor);
        const Vd o = PolarAngle(Select(inBand, vx, one), Select(inBand, Splat(row.vy), zero), Select(inBand, r, one), slowIn);
        const Vd w = rhoIn * Splat(h);
        const Vd oMinusAngle = o - Splat(row.arcAngle);
        slowIn |= ~(Mask)((Vu)w - Splat(ModerateLow) <= Splat(ModerateHigh - ModerateLow)) |
                  MagnitudeAbove(oMinusAngle, 0x1.fffffffffffffp29);  // |.| < 2^30
        const Vd sum = AngularShare(Select(slowIn, zero, o), Select(slowIn, zero, oMinusAngle), Select(slowIn, one, w),
                                    inBand & ~slowIn, slowIn);
        slow |= inBand & slowIn;
        value = Select(inBand, radial * sum, zero);
    }
    const unsigned slowLanes = LaneBits(slow);
    return slowLanes != 0 ? WithScalarArc(row, X, value, slowLanes) : value;
}

bool FuzzyArcRow(const KernelState& s, int y, int x0, int n, double* out)
{
    const TArcAlongRow row = ArcAlongRow(s, double(y));
    return EachVector(x0, n, TStoreLanes{out}, [&](Vd X) { return FuzzyArc(row, X); });
}
