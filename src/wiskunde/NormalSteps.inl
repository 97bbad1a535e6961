// The normal distribution of the kernels, written once for the scalar
// number types (double, TChecked) and for a vector unit's lanes. Included
// as DoubleDouble.inl is (its header says why per place): in EdgeKernels.h
// for the scalars, in VectorLanes.inl for each vector unit, with the number
// kit of ExtendedSteps.inl (K::Constant, K::Magnitude, K::Exponential,
// K::Choose).
//
// Abramowitz and Stegun 26.2.17 with their seven-digit constants
// (Pure::NormalPoly): Phi(x) = 1 - phi(x) t (b1 + t (b2 + ...)) for x >= 0,
// t = 1 / (1 + p x), 1 - that below 0 (-0 counts as non-negative). Every
// argument reaches the exponential as -x^2/2, so watching that one value
// sees an infinite or NaN x and an x^2 that overflows: `watch(exponent)`.
// The density phi(x) = 0.3989423 e^(-x^2/2) goes to `density` as soon as
// it is known, before the sign test that a NaN x makes a fault of (checked).

template <class K, class Watch, class DensitySink>
[[gnu::always_inline]] inline typename K::Real NormalCdfSteps(typename K::Real x, Watch& watch, DensitySink density)
{
    using namespace Pure::NormalPoly;
    using R = typename K::Real;
    const R one = K::Constant(1.0);
    const R t = one / (one + K::Constant(P) * K::Magnitude(x));
    // x / 2 and x * 0.5 round the same exact value: the same bits, and
    // neither can fault where -x * x has not.
    const R exponent = -x * x * K::Constant(0.5);
    watch(exponent);
    const R phi = K::Constant(Density) * K::Exponential(exponent);
    density(phi);
    const R poly =
        (((K::Constant(B5) * t - K::Constant(MinusB4)) * t + K::Constant(B3)) * t - K::Constant(MinusB2)) * t +
        K::Constant(B1);
    const R c = one - (phi * t) * poly;
    const auto negative = x < K::Constant(0.0);
    // 1 - c cannot fault: c is finite, or a NaN from a NaN x.
    return K::Choose(negative, one - c, c);
}
