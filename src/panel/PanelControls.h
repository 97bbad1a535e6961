// The panel's controls: what a command reads when it starts, with the
// ranges, kinds and picture size of the scene layer, which every front end
// shares.
#pragma once

#include "scene/Controls.h"

namespace Experiments {

using Scene::PictureWidth;
using Scene::PictureHeight;
using Scene::TControlRange;
using Scene::FuzzinessRange;
using Scene::AngleRange;
using Scene::PixelSizeRange;
using Scene::PixelCountRange;
using Scene::TKindItem;
using Scene::KindItems;
using Scene::CauchyIndex;
using Scene::GaussIndex;
using Scene::KindIndexOfWord;
using Scene::KindWords;
using Scene::OutOfRange;
using Scene::RangeProblem;

// The panel's controls, read by a command when it starts; the values at start.
struct TControls {
    int Fuzziness = FuzzinessRange.Start;
    int KindIndex = CauchyIndex;  // KindItems
    int AngleDegrees = AngleRange.Start;
    int PixelSize = PixelSizeRange.Start;
    int PixelCount = PixelCountRange.Start;
    friend bool operator==(const TControls&, const TControls&) = default;
};

// The panel's controls, each listed once: the script's word for it, the
// page's name for it, the value it sets and its range (none for the kind,
// which is a choice of KindItems). A recording lists a command's changed
// controls in this order. The windows keep their own widgets for them.
struct TControlInfo {
    const char* Word;
    const char* Key;
    int TControls::*Value;
    const TControlRange* Range;
};
inline constexpr TControlInfo PanelControls[] = {
    {"fuzziness", "fuzziness", &TControls::Fuzziness, &FuzzinessRange},
    {"kind", "kind", &TControls::KindIndex, nullptr},
    {"angle", "angle", &TControls::AngleDegrees, &AngleRange},
    {"pixels", "pixels", &TControls::PixelCount, &PixelCountRange},
    {"pixel-size", "pixelSize", &TControls::PixelSize, &PixelSizeRange},
};

// The entry of the control that sets `value`.
constexpr const TControlInfo& ControlOf(int TControls::*value)
{
    for (const TControlInfo& control : PanelControls)
        if (control.Value == value) return control;
    throw "a control without its entry in PanelControls";
}

}  // namespace Experiments
