// The table paths of Exp, Log and Atan (Elementary.h says how they work and
// how accurate they are), written once for a double and for a vector unit's
// lanes. Included as DoubleDouble.inl is (after it, in the same places; its
// header says why per place): in Elementary.cpp for the scalar functions,
// in VectorLanes.inl for each vector unit. Besides the number kit of
// ExtendedSteps.inl they take from it:
//   K::High27(x)          x with the low 27 bits of its significand cleared
//   K::Entry(table, row)  the double whose bits are table[row]
//   K::WordAt(table, row) table[row] itself
//   K::SignedTop12(w)     the top 12 bits of w as a signed integer, a Real
// The special cases (|x| below 2^-54 or from 512 on for Exp; zero,
// subnormals, negatives, |x| > 1, infinities and NaN) stay with the scalar
// functions; the lanes leave them to those.

// Exp's table path for 2^-54 <= |x| < 1024 (glibc's, Elementary.cpp): x = k
// ln2/128 + r with |r| <= ln2/256, e^x = 2^(k/128) e^r, 2^(k/128) ~ scale
// (1 + tail); e^x = scale + scale * tmp. The bits of scale are a valid
// double for |x| < 512; from there Exp scales them itself, with k's bits.
template <class K>
struct TExpReductionOf {
    typename K::Real tmp;
    typename K::Word scaleBits, kBits;
};
template <class K>
[[gnu::always_inline]] inline TExpReductionOf<K> ExpReduced(typename K::Real x)
{
    using namespace ExpSteps;
    using R = typename K::Real;
    const R z = InvLn2N * x;
    R kd = z + Shift;
    const auto ki = K::Bits(kd);
    kd = kd - Shift;
    const R r = x + kd * NegLn2HiN + kd * NegLn2LoN;
    const auto index = (ki & TableMask) << 1;
    const R tail = K::Entry(ExpTable, index);
    const auto scaleBits = K::WordAt(ExpTable + 1, index) + (ki << ExponentShift);
    const R r2 = r * r;
    const R tmp = tail + r + r2 * (C2 + r * C3) + r2 * r2 * (C4 + r * C5);
    return {tmp, scaleBits, ki};
}

// a * b = Hi + Lo exactly (Dekker's product without a fused multiply-add),
// each factor split by High27: the high parts have 26 bits, the low ones up
// to 27, and the product of the two low parts is the only rounding.
template <class K>
[[gnu::always_inline]] inline TPairOf<typename K::Real> High27Product(typename K::Real a, typename K::Real b)
{
    using R = typename K::Real;
    return TwoProduct<R>(a, b, {K::High27(a), a - K::High27(a)}, {K::High27(b), b - K::High27(b)});
}

// log x for the bits ix of a positive normal double x.
template <class K>
[[gnu::always_inline]] inline typename K::Real LogOfNormalBits(typename K::Word ix)
{
    using namespace ElementaryTables;
    using R = typename K::Real;
    // x = 2^k z, z in [0.708, 1.416): the piece of z is read off its bits.
    const auto tmp = ix - std::uint64_t{LogOffset};
    const auto piece = (tmp >> 44) & 255;
    const auto row = (piece << 1) + piece;  // three words a piece
    const R kd = K::SignedTop12(tmp);
    const R z = K::FromBits(ix - (tmp & (std::uint64_t{0xfff} << 52)));
    const R invc = K::Entry(LogPieceBits.data(), row);
    const R logcHigh = K::Entry(LogPieceBits.data() + 1, row);
    const R logcLow = K::Entry(LogPieceBits.data() + 2, row);
    // r = z invc - 1 exactly, as rh + rl: both parts of z times the 26-bit
    // invc are exact, and so is zh invc - 1 (it is within 2^-8 of 1).
    const R zh = K::High27(z), zl = z - zh;
    const TPairOf<R> r = TwoSum<R>(zh * invc - K::Constant(1.0), zl * invc);
    const R rh = r.Hi;
    // k ln2_high + log(1/invc)_high is exact (multiples of 2^-42 below 2^10),
    // and at least as large as |r| unless it is 0: Fast2Sum, its error term
    // written (t - hi) + rh.
    const R t = kd * Ln2High + logcHigh;
    const R hi = t + rh;
    const R e = (t - hi) + rh;
    // log1p(r) - r = -r^2/2 + r^3 (1/3 - r/4 + r^2/5 - r^3/6 + r^4/7 - r^5/8).
    const R r2 = rh * rh;
    const R q = (1.0 / 3 - rh * 0.25) + r2 * ((0.2 - rh * (1.0 / 6)) + r2 * (1.0 / 7 - rh * 0.125));
    const R poly = r2 * -0.5 + (rh * r2) * q;
    const R lo = (((kd * Ln2Low + logcLow) + r.Lo) + e) + poly;
    return hi + lo;
}

// Atan's reduction of y = yh + yl in [0, 1] (yl = 0 unless y is a
// reciprocal): c = i/64 nearest y and t = (y - c) / (1 + y c) as the pair
// th + tl, |t| <= 1/128, with th + tl normalised so that tl is below half an
// ulp of th.
template <class K>
struct TAtanReductionOf {
    TPairOf<typename K::Real> t;
    typename K::Word step;  // i
};
template <class K>
[[gnu::always_inline]] inline TAtanReductionOf<K> AtanReduced(typename K::Real yh, typename K::Real yl)
{
    using R = typename K::Real;
    // Adding 1.5 * 2^46, whose ulp is 2^-6, rounds y to c in one rounding (a
    // tie either way is fine); i is then the sum's low bits. (Forming 64 y +
    // 0.5 first could round up to the next integer from just below a half.)
    const R rounded = yh + 0x1.8p46;
    const auto step = K::Bits(rounded) - K::Bits(K::Constant(0x1.8p46));
    const R c = rounded - 0x1.8p46;
    const R nh = yh - c;  // exact: c is 0 or within a factor 2 of yh
    const R yhh = K::High27(yh);
    const R dh = K::Constant(1.0) + yhh * c;  // exact: at most 40 bits
    const R dl = (yh - yhh) * c + yl * c;     // the first product exact
    // th is nh/d to a few ulps, so that the remainder, and the error of
    // dividing it by dh + dl rounded, stay small.
    const R inv = K::Constant(1.0) / (dh + dl);
    const R th = nh * inv;
    const TPairOf<R> p = High27Product<K>(th, dh);
    const R rem = (((nh - p.Hi) - p.Lo) + yl) - th * dl;
    const R tl = rem * inv;
    const R s = th + tl;
    return {{s, (th - s) + tl}, step};
}

// base + atan(t) for the pair t and base = AtanSteps[row]: base is 0 or at
// least 1/64 > |t|, so Fast2Sum (its error term written (base - hi) + t, as
// Log's); atan t - t = t^3 (-1/3 + t^2/5 - t^4/7 +
// t^6/9).
template <class K>
[[gnu::always_inline]] inline typename K::Real AtanFromStep(TPairOf<typename K::Real> t, typename K::Word row)
{
    using R = typename K::Real;
    const R baseHigh = K::Entry(ElementaryTables::AtanStepBits.data(), row << 1);
    const R baseLow = K::Entry(ElementaryTables::AtanStepBits.data() + 1, row << 1);
    const R hi = baseHigh + t.Hi;
    const R e = (baseHigh - hi) + t.Hi;
    const R t2 = t.Hi * t.Hi;
    const R poly = (t.Hi * t2) * ((-1.0 / 3 + t2 * 0.2) + (t2 * t2) * (-1.0 / 7 + t2 * (1.0 / 9)));
    const R lo = ((baseLow + e) + t.Lo) + poly;
    return hi + lo;
}
