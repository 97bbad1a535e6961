// A vector unit of W lanes of double in GCC's and Clang's vector extensions,
// which compile the same source to NEON, to WebAssembly's SIMD128 or to AVX.
// Included inside a unit's namespace (and target region), after W, and before
// VectorLanes.inl, which it gives Vd, Vu, Mask, Splat, Iota, Gather and
// LaneBits. The lane loops are what compilers turn into the unit's
// broadcasts, loads and lane extracts.

using Vd = double __attribute__((vector_size(W * sizeof(double))));
using Vu = std::uint64_t __attribute__((vector_size(W * sizeof(std::uint64_t))));
using Mask = decltype(Vd{} < Vd{});

[[gnu::always_inline]] inline Vd Splat(double v)
{
    Vd lanes{};
    for (int i = 0; i < W; ++i) lanes[i] = v;
    return lanes;
}

[[gnu::always_inline]] inline Vu Splat(std::uint64_t v)
{
    Vu lanes{};
    for (int i = 0; i < W; ++i) lanes[i] = v;
    return lanes;
}

[[gnu::always_inline]] inline Vd Iota()
{
    Vd lanes{};
    for (int i = 0; i < W; ++i) lanes[i] = i;
    return lanes;
}

[[gnu::always_inline]] inline Vu Gather(const std::uint64_t* table, Vu index)
{
    Vu lanes{};
    for (int i = 0; i < W; ++i) lanes[i] = table[index[i]];
    return lanes;
}

// A true lane of a comparison is all ones, a false one all zeros.
[[gnu::always_inline]] inline unsigned LaneBits(Mask m)
{
    unsigned bits = 0;
    for (int i = 0; i < W; ++i) bits |= unsigned(m[i] & 1) << i;
    return bits;
}
