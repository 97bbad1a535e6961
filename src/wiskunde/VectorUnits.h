// The vector units a row loop can be compiled for, chosen at run time. A loop
// compiled for any of them gives the same bits: none may fuse a multiply with
// its add (-ffp-contract=off), and each lane does the scalar steps in order.
#pragma once

namespace Wiskunde {

enum class TVectorUnit { Generic, Avx2, Avx512 };
bool VectorUnitAvailable(TVectorUnit unit);
TVectorUnit WidestVectorUnit();

}  // namespace Wiskunde
