// The vector units a row loop can be compiled for, chosen at run time. A loop
// compiled for any of them gives the same bits: none may fuse a multiply with
// its add (-ffp-contract=off), and each lane does the scalar steps in order.
#pragma once

// Whether the x86 units are compiled at all: only on x86-64, and not in a
// portable build (VORMWAAS_PORTABLE), which must hold no code a baseline
// x86-64 cannot run. Elsewhere only the Generic unit exists.
#if defined(__x86_64__) && !defined(VORMWAAS_PORTABLE)
#define VORMWAAS_X86_VECTORS 1
// A row loop's copy for one x86 unit ("avx2", "avx512f").
#define VORMWAAS_TARGET(unit) [[gnu::target(unit)]]
#else
#define VORMWAAS_X86_VECTORS 0
// The x86 units' copies become plain copies of the Generic loop, never chosen.
#define VORMWAAS_TARGET(unit)
#endif

namespace Wiskunde {

enum class TVectorUnit { Generic, Avx2, Avx512 };
// Always false for the x86 units where VORMWAAS_X86_VECTORS is 0.
bool VectorUnitAvailable(TVectorUnit unit);
TVectorUnit WidestVectorUnit();

}  // namespace Wiskunde
