// The sizes, widths and thread counts every front end and every picture file
// keep to: the command line, the Python module and the files read these, and
// the rules in Scene.h apply them.
#pragma once

#include <cstddef>

namespace Scene {

// A picture written band by band may be this wide and high; one held whole
// in memory (a comparison, a Python array, a picture read) this many pixels.
inline constexpr int MaxSide = 65536;
inline constexpr long long MaxPixels = 1LL << 28;
inline constexpr const char* MaxPixelsText = "2^28";
// Threads for the rows; 0 asks for one per core.
inline constexpr int LargestThreadCount = 1024;

// Kernel widths in pixels. The kernels square the width (the Cauchy kernel's
// q = h^2 + sigma^2, the skewed Gaussian's variance sigma^2 / 3 and its
// determinant, about sigma^4), divide distances by it (the Gauss kernel's
// a and b, then squared in its normal distribution) and divide by it
// (NormFactor = 1 / (sqrt(2 pi) sigma)). Below about 1.5e-154 the squared
// width is no longer a normal number and at 1.5e-162 it is 0 (0/0 on the
// segment's line); a distance of 1e5 pixels over a width below about 1e-149
// squares past the largest double; above about 6e76 the skewed Gaussian's
// determinant overflows, above 1.3e154 every squared width. Inside these
// bounds none of that can happen for points within 1e50 pixels of each other.
inline constexpr double SmallestSigma = 1e-50;
inline constexpr double LargestSigma = 1e50;

// A scene file or map is read whole into memory, so its size is bounded
// (an endless input such as /dev/zero is refused at the bound, not when
// memory runs out). A scene's JSON nests five deep and a map's about nine;
// deeper values are refused, so no step of the reader or of its messages
// recurses without bound. A value echoed in a message is cut after this
// many bytes.
inline constexpr long long MaxSceneFileBytes = 1LL << 30;
inline constexpr const char* MaxSceneFileText = "1 GiB";
inline constexpr const char* SceneFileTooLong = "longer than 1 GiB, the most a scene file may hold";
// A replay script is read whole too; a real one is a few kilobytes.
inline constexpr long long MaxScriptFileBytes = 1LL << 26;
inline constexpr const char* ScriptFileTooLong = "longer than 64 MiB, the most a script may hold";
inline constexpr int MaxNesting = 256;
inline constexpr std::size_t MaxEchoBytes = 100;

}  // namespace Scene
