// The inputs the program's own log, atan, sin, cos and hypot are measured on: draws uniform
// in the bits (every binade alike) and draws from the ranges the kernels use.
// Shared by the accuracy test and the accuracy tool.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace ElementaryInputs {

// A positive finite double, uniform in the bits (subnormals included).
inline double PositiveBits(std::mt19937_64& random)
{
    for (;;) {
        const double x = std::bit_cast<double>(random() >> 1);
        if (std::isfinite(x) && x != 0.0) return x;
    }
}

// Any finite double, uniform in the bits, with either sign.
inline double AnyBits(std::mt19937_64& random)
{
    for (;;) {
        const double x = std::bit_cast<double>(random());
        if (std::isfinite(x)) return x;
    }
}

// The arc's rho, from exp(-2 pi 50) to exp(2 pi 50), uniform in its log.
inline double ArcRho(std::mt19937_64& random)
{
    return std::exp(std::uniform_real_distribution<double>(-314.1592653589793, 314.1592653589793)(random));
}

// Near 1, where log's result is small and has to be exact relative to
// itself: 1 +- 2^-6, over the pieces around 1.
inline double NearOne(std::mt19937_64& random)
{
    return 1.0 + std::uniform_real_distribution<double>(-0x1p-6, 0x1p-6)(random);
}

// The arc's atan argument, s / (1 + |c|), in [-1, 1].
inline double UnitInterval(std::mt19937_64& random)
{
    return std::uniform_real_distribution<double>(-1.0, 1.0)(random);
}

// An arc's angle: degrees in [0, 360] times pi/180, either sign.
inline double ArcAngle(std::mt19937_64& random)
{
    return std::uniform_real_distribution<double>(-6.283185307179586, 6.283185307179586)(random);
}

// Any angle the reduction takes, uniform in its log from 2^-30 to 2^20.
inline double UpToTwoToTwenty(std::mt19937_64& random)
{
    const double x = std::exp2(std::uniform_real_distribution<double>(-30.0, 20.0)(random));
    return random() & 1 ? x : -x;
}

// A pair for hypot: each uniform in the bits (either sign), the second
// scaled by up to 2^+-30 against the first so that both matter.
inline void HypotPair(std::mt19937_64& random, double& x, double& y)
{
    x = AnyBits(random);
    y = std::ldexp(x, std::uniform_int_distribution<int>(-30, 30)(random)) *
        std::uniform_real_distribution<double>(-2.0, 2.0)(random);
}

}  // namespace ElementaryInputs
