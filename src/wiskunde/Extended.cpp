// Placeholder: the x87's own steps until the software ones arrive.
#include "Extended.h"

#include <cmath>

namespace Wiskunde {
namespace {
constexpr long double TwoPiL = 6.283185307179586477L;
constexpr long double PiL = 3.1415926535897932385L;

void Note(TFault& fault, TFault f)
{
    if (fault == TFault::None) fault = f;
}
// The fault of a step from its operands and result, as IEEE 754 defines it.
void NoteStep(TFault& fault, long double r, long double a, long double b, bool division)
{
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) return Note(fault, TFault::InvalidOperation);
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        Note(fault, division && b == 0 ? TFault::DivisionByZero : TFault::Overflow);
}
double ToDouble(long double v, TFault& fault)
{
    const double d = static_cast<double>(v);
    if (std::isinf(d) && std::isfinite(v)) Note(fault, TFault::Overflow);
    return d;
}
}  // namespace

double ExtendedNegTwoPiTimes(double h, TFault& fault)
{
    const long double p = -TwoPiL * h;
    NoteStep(fault, p, TwoPiL, h, false);
    return ToDouble(p, fault);
}

bool ExtendedBelowReciprocal(double rho, double l, TFault& fault)
{
    const long double r = 1.0L / l;
    NoteStep(fault, r, 1.0L, l, true);
    if (std::isnan(r) || std::isnan(rho)) Note(fault, TFault::InvalidOperation);
    return static_cast<long double>(rho) < r;
}

double ExtendedTurnsQuotient(double a, int i, double w, TFault& fault)
{
    const long double turns = 2 * i * PiL;
    const long double sum = a + turns;
    NoteStep(fault, sum, a, turns, false);
    const long double q = sum / w;
    NoteStep(fault, q, sum, w, true);
    return ToDouble(q, fault);
}

double ExtendedPiMinus(double a, TFault& fault)
{
    const long double r = PiL - a;
    NoteStep(fault, r, PiL, a, false);
    return ToDouble(r, fault);
}

double ExtendedPlusTwoPi(double a, TFault& fault)
{
    const long double r = a + TwoPiL;
    NoteStep(fault, r, a, TwoPiL, false);
    return ToDouble(r, fault);
}

bool ExtendedAtLeastTwoPi(double a, TFault& fault)
{
    if (std::isnan(a)) Note(fault, TFault::InvalidOperation);
    return static_cast<long double>(a) >= TwoPiL;
}
}  // namespace Wiskunde
