// The kernel families: each shape has one kernel kind in each
// (TShapeInfo::Kinds in Scene.h). The panel's " Kind of Fuzzying : " radio
// items are these families, in this order; the script, the renderer, the
// Python module, the scene files and the page name a kernel by its word.
#pragma once

#include <cstddef>
#include <iterator>

namespace Scene {

enum class TKernel { Cauchy, Gauss };

struct TKernelFamily {
    const char* Caption;  // the radio item's
    const char* Word;
};
inline constexpr TKernelFamily KernelFamilies[] = {{"Cauchy", "cauchy"}, {"Gauss", "gauss"}};
inline constexpr std::size_t KernelFamilyCount = std::size(KernelFamilies);

}  // namespace Scene
