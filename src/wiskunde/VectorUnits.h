// The vector units a row loop can be compiled for, chosen at run time. A loop
// compiled for any of them gives the same bits: none may fuse a multiply with
// its add (-ffp-contract=off), and each lane does the scalar steps in order.
#pragma once

// Whether the x86 units are compiled at all: only on x86-64, and not in a
// portable build (VORMWAAS_PORTABLE), which must hold no code a baseline
// x86-64 cannot run.
#if defined(__x86_64__) && !defined(VORMWAAS_PORTABLE)
#define VORMWAAS_X86_VECTORS 1
// A row loop's copy for one x86 unit ("avx2", "avx512f").
#define VORMWAAS_TARGET(unit) [[gnu::target(unit)]]
#else
#define VORMWAAS_X86_VECTORS 0
// The x86 units' copies become plain copies of the Generic loop, never chosen.
#define VORMWAAS_TARGET(unit)
#endif

// Whether the 128-bit unit is compiled: two doubles a vector, NEON on ARM64
// and SIMD128 in WebAssembly (a page built with -msimd128). Both are part of
// the machine the program is built for, so where compiled it is always there.
#if defined(__aarch64__) || defined(__wasm_simd128__)
#define VORMWAAS_SIMD128_VECTORS 1
#else
#define VORMWAAS_SIMD128_VECTORS 0
#endif

namespace Wiskunde {

enum class TVectorUnit { Generic, Avx2, Avx512, Simd128 };
inline constexpr TVectorUnit AllVectorUnits[] = {TVectorUnit::Generic, TVectorUnit::Avx2, TVectorUnit::Avx512,
                                                 TVectorUnit::Simd128};

// Whether this build has the unit and this processor runs it: always false
// for the units a build leaves out.
bool VectorUnitAvailable(TVectorUnit unit);
TVectorUnit WidestVectorUnit();
// "generic", "avx2", "avx512", "simd128", as reports and benchmarks name them.
const char* VectorUnitName(TVectorUnit unit);

}  // namespace Wiskunde
