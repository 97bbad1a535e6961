// MPFR as the reference for the program's own exp, log, atan, sin, cos and
// hypot: the exact value to 160 bits (or more), the error of a double against it in ulps, and whether the
// double is the correctly rounded one. Shared by the accuracy test and the
// accuracy tool (bench/ElementaryAccuracy.cpp).
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "wiskunde/Elementary.h"

namespace MpfrReference {

enum class TFunction { Exp, Log, Atan, Sin, Cos };

// The program's own f(x).
inline double Own(TFunction f, double x)
{
    switch (f) {
    case TFunction::Exp: return Wiskunde::Exp(x);
    case TFunction::Log: return Wiskunde::Log(x);
    case TFunction::Atan: return Wiskunde::Atan(x);
    case TFunction::Sin:
    case TFunction::Cos: break;
    }
    double sine, cosine;
    Wiskunde::SinCos(x, sine, cosine);
    return f == TFunction::Sin ? sine : cosine;
}

// The largest error in ulps, the share of correctly rounded results, and
// the input of the largest error.
struct TAccuracy {
    double maxUlps = 0.0;
    double worstInput = 0.0;
    std::int64_t count = 0, correctlyRounded = 0;
    double CorrectlyRoundedShare() const { return count ? double(correctlyRounded) / double(count) : 0.0; }
};

class TReference {
public:
    // 160 bits decide the rounding of every function here but hypot, whose
    // root can lie within 2^-163 of a halfway point without being on it.
    explicit TReference(mpfr_prec_t bits = 160)
    {
        mpfr_init2(exact_, bits);
        mpfr_init2(difference_, bits);
    }
    ~TReference()
    {
        mpfr_clear(exact_);
        mpfr_clear(difference_);
    }
    TReference(const TReference&) = delete;
    TReference& operator=(const TReference&) = delete;

    // Adds `result` = f(x) to `accuracy`. NaN and infinite results must be
    // exactly MPFR's (NaN for NaN, the same infinity); they count as correctly
    // rounded with error 0 when they are, as infinitely wrong otherwise.
    void Add(TFunction f, double x, double result, TAccuracy& accuracy)
    {
        mpfr_set_d(exact_, x, MPFR_RNDN);
        switch (f) {
        case TFunction::Exp: mpfr_exp(exact_, exact_, MPFR_RNDN); break;
        case TFunction::Log: mpfr_log(exact_, exact_, MPFR_RNDN); break;
        case TFunction::Atan: mpfr_atan(exact_, exact_, MPFR_RNDN); break;
        case TFunction::Sin: mpfr_sin(exact_, exact_, MPFR_RNDN); break;
        case TFunction::Cos: mpfr_cos(exact_, exact_, MPFR_RNDN); break;
        }
        Score(x, result, accuracy);
    }

    // The same for hypot(x, y) = result; the input recorded is x.
    void AddHypot(double x, double y, double result, TAccuracy& accuracy)
    {
        mpfr_set_d(exact_, x, MPFR_RNDN);
        mpfr_set_d(difference_, y, MPFR_RNDN);
        mpfr_hypot(exact_, exact_, difference_, MPFR_RNDN);
        Score(x, result, accuracy);
    }

private:
    // Scores `result` against exact_.
    void Score(double x, double result, TAccuracy& accuracy)
    {
        const double rounded = mpfr_get_d(exact_, MPFR_RNDN);
        double ulps;
        if (!std::isfinite(rounded)) {
            const bool same = std::isnan(rounded) ? std::isnan(result) : result == rounded;
            ulps = same ? 0.0 : std::numeric_limits<double>::infinity();
        } else {
            // The ulp of the correctly rounded result (its binade's, or the
            // subnormals' 2^-1074).
            const int exponent = rounded == 0.0 ? -1074 : std::max(std::ilogb(rounded) - 52, -1074);
            mpfr_set_d(difference_, result, MPFR_RNDN);
            mpfr_sub(difference_, difference_, exact_, MPFR_RNDN);
            mpfr_mul_2si(difference_, difference_, -exponent, MPFR_RNDN);
            ulps = std::isfinite(result) ? std::fabs(mpfr_get_d(difference_, MPFR_RNDN))
                                         : std::numeric_limits<double>::infinity();
        }
        ++accuracy.count;
        accuracy.correctlyRounded += std::bit_cast<std::uint64_t>(result) == std::bit_cast<std::uint64_t>(rounded) ||
                                     (std::isnan(result) && std::isnan(rounded));
        if (ulps > accuracy.maxUlps || std::isnan(ulps)) {
            accuracy.maxUlps = ulps;
            accuracy.worstInput = x;
        }
    }

    mpfr_t exact_, difference_;
};

}  // namespace MpfrReference
