// The picture and the ranges of the panel's controls, in the core's scene
// layer: the windows' widgets, the script reader, the recorder, the renderer,
// the Python module and the page all take their ranges, steps, defaults and
// sizes from here.
#pragma once

#include <iterator>
#include <string>
#include <string_view>

#include "Kernels.h"

namespace Scene {

// The picture the main window shows, which the replay and the page render
// too, and the renderer's and the Python module's default size.
inline constexpr int PictureWidth = 322;
inline constexpr int PictureHeight = 248;

struct TControlRange {
    int Min, Max;
    int Step = 1;   // a slider's page, a spin box's arrow click; a slider's arrow key moves by 1
    int Start = 0;  // the control's value when the panel opens, and the front ends' default
    constexpr bool Holds(int v) const { return v >= Min && v <= Max; }
};

// "Amount of Fuzzyness :", the kernel width in tenths of a pixel.
inline constexpr TControlRange FuzzinessRange{1, 50, 1, 10};
// "Angle in Degrees :", the arc's extent.
inline constexpr TControlRange AngleRange{0, 360, 10, 360};
// "Pixel Size : ", the side of a thrown square.
inline constexpr TControlRange PixelSizeRange{1, 100, 1, 5};
// "Number of Pixels :", the squares thrown at a time.
inline constexpr TControlRange PixelCountRange{1, 999, 10, 100};

// " Kind of Fuzzying : ", its items in the order of TControls::KindIndex: a
// view of the kernel families, each the radio button's caption and the word
// the script, the renderer and the Python module name the kernel by.
using TKindItem = TKernelFamily;
inline constexpr const TKindItem (&KindItems)[KernelFamilyCount] = KernelFamilies;
inline constexpr int CauchyIndex = int(TKernel::Cauchy), GaussIndex = int(TKernel::Gauss);

// The index of the item `word` names, exactly as written, or -1.
inline int KindIndexOfWord(std::string_view word)
{
    for (int i = 0; i < int(std::size(KindItems)); ++i)
        if (word == KindItems[i].Word) return i;
    return -1;
}

// The items' words in a front end's spelling: "cauchy or gauss" with `last`
// " or ", "'cauchy' or 'gauss'" with `quote` "'" too.
inline std::string KindWords(const char* last, const char* quote = "")
{
    std::string words;
    for (std::size_t i = 0; i < std::size(KindItems); ++i)
        words += (i == 0 ? "" : i + 1 == std::size(KindItems) ? last : ", ") + std::string(quote) +
                 KindItems[i].Word + quote;
    return words;
}

// "60 is out of range 1-50": the words of every range rule, the script
// reader's and the scene's alike.
inline std::string OutOfRange(std::string_view shown, long long low, long long high)
{
    return std::string(shown) + " is out of range " + std::to_string(low) + "-" + std::to_string(high);
}

// The range rule itself: OutOfRange's words for a value outside low-high,
// nothing for one inside. Every front end's whole numbers go through it.
inline std::string RangeProblem(std::string_view shown, long long value, long long low, long long high)
{
    return value < low || value > high ? OutOfRange(shown, low, high) : std::string();
}

}  // namespace Scene
