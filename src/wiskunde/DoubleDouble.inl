// The double-double kit: exact sums and products of doubles as unevaluated
// pairs Hi + Lo, written once for every number type that has IEEE double's
// +, - and * (a double, or a vector of doubles whose operators work lane by
// lane), so that a vector unit's lanes take the scalar code's steps in the
// scalar code's order.
//
// Included once per place that computes with it, inside that place's
// namespace, and not guarded against it: for the scalar code in
// ExtendedDetail (Extended.h), for each vector unit inside the unit's target
// region (VectorLanes.inl). GCC compiles a template with the target options
// of the place that defines it, so a template defined outside a unit's region
// could not take the unit's vectors (an always_inline call from it into the
// unit's primitives is refused as a target mismatch).
//
// Exact only when every operation is rounded on its own, to double: no
// contraction into fused multiply-adds (the build says -ffp-contract=off,
// and clang is told again in every function here) and no excess precision.

#ifndef VORMWAAS_EXACT_DOUBLES
#if defined(__clang__)
#define VORMWAAS_EXACT_DOUBLES _Pragma("clang fp contract(off)")
#else
#define VORMWAAS_EXACT_DOUBLES
#endif
#endif

// An unevaluated sum Hi + Lo.
template <class R>
struct TPairOf {
    R Hi, Lo;
};

// Knuth's TwoSum: a + b = Hi + Lo exactly, Hi the double nearest.
template <class R>
[[gnu::always_inline]] inline TPairOf<R> TwoSum(R a, R b)
{
    VORMWAAS_EXACT_DOUBLES
    const R s = a + b;
    const R bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Dekker's FastTwoSum: the same when |a| >= |b| (or a is 0).
template <class R>
[[gnu::always_inline]] inline TPairOf<R> FastTwoSum(R a, R b)
{
    VORMWAAS_EXACT_DOUBLES
    const R s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split of a into two halves of 26 bits each: a = Hi + Lo.
template <class R>
[[gnu::always_inline]] constexpr TPairOf<R> Split(R a)
{
    VORMWAAS_EXACT_DOUBLES
    const R c = 134217729.0 * a;  // 2^27 + 1
    const R hi = c - (c - a);
    return {hi, a - hi};
}

// Dekker's TwoProduct without a fused multiply-add: a * b = Hi + Lo exactly,
// Hi the double nearest, given each factor split into two parts whose
// products are exact (Split's halves; or a high part of 26 bits, its low
// part then up to 27, whose product of the two low parts, below 2^-105 |a b|,
// is the only rounding). Needs the split and the partial products inside the
// range of normal doubles (|a|, |b| below 2^995, the product above 2^-969).
template <class R>
[[gnu::always_inline]] inline TPairOf<R> TwoProduct(R a, R b, TPairOf<R> aParts, TPairOf<R> bParts)
{
    VORMWAAS_EXACT_DOUBLES
    const R p = a * b;
    const R e = (((aParts.Hi * bParts.Hi - p) + aParts.Hi * bParts.Lo) + aParts.Lo * bParts.Hi) + aParts.Lo * bParts.Lo;
    return {p, e};
}

// The x87 rounds an exact result x to 64 bits and then to a double. The
// double nearest x is the same, except where the first rounding lands
// exactly on a halfway point between two doubles: x would then have been
// within half a 64-bit unit (2^-12 of a double's unit) of that point. Hi + Lo
// is x to within 2^-100 relative, Hi the double nearest; when a Lo grown by
// 2^-10 still rounds back to Hi, x lies at least 2^-11 units from the
// halfway point on Lo's side, and the point on the other side is a quarter
// unit away or more, so Hi is the x87's double. Needs Hi normal and Lo not
// subnormal unless 0. (A bool for a double, a lane mask for a vector.)
template <class R>
[[gnu::always_inline]] inline auto ClearOfHalfway(TPairOf<R> x)
{
    VORMWAAS_EXACT_DOUBLES
    return x.Hi + x.Lo * (1 + 0x1p-10) == x.Hi;
}
