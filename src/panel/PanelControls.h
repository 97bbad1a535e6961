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

}  // namespace Experiments
