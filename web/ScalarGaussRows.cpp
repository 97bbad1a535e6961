// The Gauss rows where there is no x86 vector unit: none, so the row
// evaluators take the scalar kernels.
#include "wiskunde/VectorGauss.h"

namespace Wiskunde {

TRow VectorGaussRow(TVectorUnit, TKernelKind) { return nullptr; }

}  // namespace Wiskunde
