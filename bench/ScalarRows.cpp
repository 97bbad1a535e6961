// Linked into a copy of vormwaas-render for the benchmarks: the vector Gauss
// and arc rows forbidden before main runs, so that the same process can be
// timed with the scalar rows side by side. The switch is constant-initialised
// to "allowed", so this dynamic initialiser always runs after it.
#include "wiskunde/VectorExp.h"

namespace {

const bool scalarRows = (Wiskunde::AllowVectorRows(false), true);

}  // namespace
