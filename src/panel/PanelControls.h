// The panel's controls and the picture they act on, in one place: the
// windows' widgets, the script reader, the recorder, the renderer and the
// Python module all take their ranges, defaults and sizes from here.
#pragma once

namespace Experiments {

// The picture the main window shows, which the replay and the page render
// too, and the renderer's and the Python module's default size.
inline constexpr int PictureWidth = 322;
inline constexpr int PictureHeight = 248;

struct TControlRange {
    int Min, Max;
    constexpr bool Holds(int v) const { return v >= Min && v <= Max; }
};

// "Amount of Fuzzyness :", the kernel width in tenths of a pixel.
inline constexpr TControlRange FuzzinessRange{1, 50};
// "Angle in Degrees :", the arc's extent.
inline constexpr TControlRange AngleRange{0, 360};
// "Pixel Size : ", the side of a thrown square.
inline constexpr TControlRange PixelSizeRange{1, 100};
// "Number of Pixels :", the squares thrown at a time.
inline constexpr TControlRange PixelCountRange{1, 999};

// The panel's controls, read by a command when it starts; the values at start.
struct TControls {
    int Fuzziness = 10;      // FuzzinessRange
    int KindIndex = 0;       // " Kind of Fuzzying : ", 0 Cauchy, 1 Gauss
    int AngleDegrees = 360;  // AngleRange
    int PixelSize = 5;       // PixelSizeRange
    int PixelCount = 100;    // PixelCountRange
    friend bool operator==(const TControls&, const TControls&) = default;
};

}  // namespace Experiments
