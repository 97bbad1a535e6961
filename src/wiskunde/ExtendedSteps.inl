// The exact fast paths of two extended steps (Extended.h), written once for
// a double and for a vector unit's lanes. Included as DoubleDouble.inl is
// (after it, in the same places; its header says why per place), they take
// from their number kit K:
//   K::Real, K::Word, K::Mask   the number, its bits, a comparison's result
//   K::Constant(v)              v as a Real
//   K::Bits(x), K::FromBits(w)  a Real's bits and back
//   K::Below(a, b), K::Equal(a, b)   word comparisons
//   K::Choose(m, yes, no), K::Not(m), K::Both(m, n), K::Either(m, n)
//   K::Magnitude(x)
// A step returns its value and where it is "slow": where only the stepwise
// slow path of Extended.cpp knows the x87's result. Where a lane is slow its
// value is not used.

template <class K>
struct TExactStepOf {
    typename K::Real Value;
    typename K::Mask Slow;
};

// round(round64(c + a)) for a constant c = cHi + cLo whose low part is its
// bits beyond a double, |a| < 2^30, and c + a never within 2^-60 of 0: Hi of
// TwoSum(cHi, a) plus an error that its low part and cLo carry within a few
// units of 2^-53 of it. Slow where only the stepwise path knows.
template <class K>
[[gnu::always_inline]] inline TExactStepOf<K> SumWithConstant(typename K::Real a, double cHi, double cLo)
{
    VORMWAAS_EXACT_DOUBLES
    using R = typename K::Real;
    const TPairOf<R> s = TwoSum<R>(K::Constant(cHi), a);
    const TPairOf<R> x = TwoSum<R>(s.Hi, s.Lo + K::Constant(cLo));
    return {x.Hi, K::Not(ClearOfHalfway(x))};
}

// round(round64(round64(a + 2 I pi) / w)) for |a| < 2^30 and w moderate,
// with 1 / w and Split(w) from the caller (a row computes them once).
template <class K, int I>
[[gnu::always_inline]] inline TExactStepOf<K> TurnsQuotientOf(typename K::Real a, typename K::Real w,
                                                              typename K::Real inverse, TPairOf<typename K::Real> wParts)
{
    VORMWAAS_EXACT_DOUBLES
    using R = typename K::Real;
    using M = typename K::Mask;
    using namespace ExtendedDetail;
    const R zero = K::Constant(0.0);
    // t = a + 2 I pi rounded to 64 bits, exactly as th + tl.
    R th, tl = zero;
    M slow{}, exactZero{};
    if constexpr (I == 0) {
        // (+0) + a: a negative zero becomes +0, as on the x87; +0 / w is +0.
        th = a + zero;
        exactZero = th == zero;
        slow = K::Both(K::Not(exactZero), K::Below(K::Bits(K::Magnitude(th)), ModerateLow));
    } else {
        const double cHi = I > 0 ? TwoPiHi : -TwoPiHi, cLo = I > 0 ? TwoPiLo : -TwoPiLo;
        const TPairOf<R> s = TwoSum<R>(a, K::Constant(cHi));
        const R magnitude = K::Magnitude(s.Hi);
        // |a| > 2 where |s| < 4: a and cHi are multiples of 2^-51, so s.Lo =
        // 0, and s + cLo is a multiple of 2^-61 below 8: 64 bits hold it.
        const M small = K::Below(K::Bits(magnitude), BitsOf(4.0));
        const TPairOf<R> near = TwoSum<R>(s.Hi, K::Constant(cLo));
        // Elsewhere x = s.Hi + s.Lo + cLo lies in s.Hi's binade [2^E,
        // 2^(E+1)), where 64 bits are a grid of 2^(E-63) that s.Hi is on
        // (with an even multiple), unless s.Hi is a power of two and x may lie
        // in the binade below (slow). Adding C = 1.5 * 2^(E-11), whose unit is
        // that grid, rounds the small rest to it, halves to even. For E = 2
        // cLo is on the grid and goes in first; above, a is at least 1.7, so
        // s.Lo and cLo are multiples of 2^-61 and their sum is exact. The
        // small lanes, whose exponent may be anything, take E = 2 as a
        // stand-in.
        slow = K::Both(K::Not(small), K::Equal(K::Bits(magnitude) & FractionMask, 0));
        const auto field = K::Bits(K::Choose(small, K::Constant(4.0), magnitude)) >> 52;
        const R C = K::FromBits(((field - 11) << 52) | (std::uint64_t{1} << 51));
        const R u = K::Choose(K::Equal(field, 1025), (K::Constant(cLo) + C) + s.Lo, (s.Lo + K::Constant(cLo)) + C);
        const TPairOf<R> far = FastTwoSum<R>(s.Hi, u - C);
        th = K::Choose(small, near.Hi, far.Hi);
        tl = K::Choose(small, near.Lo, far.Lo);
    }
    // t / w to within 2^-100: q1 near t/w, the rest of th exactly (Dekker),
    // tl added, and the correction by the same reciprocal.
    const R q1 = th * inverse;
    const TPairOf<R> p = TwoProduct<R>(q1, w, Split<R>(q1), wParts);
    const R rest = ((th - p.Hi) - p.Lo) + tl;
    const TPairOf<R> q = FastTwoSum<R>(q1, rest * inverse);
    return {K::Choose(exactZero, th, q.Hi), K::Either(slow, K::Both(K::Not(exactZero), K::Not(ClearOfHalfway(q))))};
}
