// A vector unit of W lanes of double in GCC's and Clang's vector extensions,
// which compile the same source to NEON, to WebAssembly's SIMD128 or to AVX.
// Included inside a unit's namespace (and target region), after W, and before
// VectorLanes.inl, which it gives Vd, Vu, Mask, Splat, Iota, Gather and
// LaneBits, and VectorArc.inl, which it gives Sqrt. Each primitive names
// every lane, 0 .. W - 1, which compilers turn into the unit's broadcasts,
// lane loads and lane moves; clang makes a loop over the lanes a loop
// through memory.

using Vd = double __attribute__((vector_size(W * sizeof(double))));
using Vu = std::uint64_t __attribute__((vector_size(W * sizeof(std::uint64_t))));
using Mask = decltype(Vd{} < Vd{});
using LaneIndices = std::make_index_sequence<W>;

template <std::size_t... I>
[[gnu::always_inline]] inline Vd SplatLanes(double v, std::index_sequence<I...>)
{
    return Vd{((void)I, v)...};
}
[[gnu::always_inline]] inline Vd Splat(double v) { return SplatLanes(v, LaneIndices{}); }

template <std::size_t... I>
[[gnu::always_inline]] inline Vu SplatLanes(std::uint64_t v, std::index_sequence<I...>)
{
    return Vu{((void)I, v)...};
}
[[gnu::always_inline]] inline Vu Splat(std::uint64_t v) { return SplatLanes(v, LaneIndices{}); }

template <std::size_t... I>
[[gnu::always_inline]] inline Vd IotaLanes(std::index_sequence<I...>)
{
    return Vd{double(I)...};
}
[[gnu::always_inline]] inline Vd Iota() { return IotaLanes(LaneIndices{}); }

template <std::size_t... I>
[[gnu::always_inline]] inline Vu GatherLanes(const std::uint64_t* table, Vu index, std::index_sequence<I...>)
{
    return Vu{table[index[I]]...};
}
[[gnu::always_inline]] inline Vu Gather(const std::uint64_t* table, Vu index)
{
    return GatherLanes(table, index, LaneIndices{});
}

// A true lane of a comparison is all ones, a false one all zeros.
template <std::size_t... I>
[[gnu::always_inline]] inline unsigned LaneBitsOf(Mask m, std::index_sequence<I...>)
{
    return (0u | ... | (unsigned(m[I] & 1) << I));
}
[[gnu::always_inline]] inline unsigned LaneBits(Mask m) { return LaneBitsOf(m, LaneIndices{}); }

// The correctly rounded root of each lane; without errno (-fno-math-errno)
// both compilers make one vector root of it (fsqrt .2d, f64x2.sqrt).
template <std::size_t... I>
[[gnu::always_inline]] inline Vd SqrtLanes(Vd v, std::index_sequence<I...>)
{
    return Vd{__builtin_sqrt(v[I])...};
}
[[gnu::always_inline]] inline Vd Sqrt(Vd v) { return SqrtLanes(v, LaneIndices{}); }
