// Placeholder: the software extended steps arrive from their own branch.
#pragma once

#include "FloatFaults.h"

namespace Wiskunde {
double ExtendedNegTwoPiTimes(double h, TFault& fault);
bool ExtendedBelowReciprocal(double rho, double l, TFault& fault);
double ExtendedTurnsQuotient(double a, int i, double w, TFault& fault);
double ExtendedPiMinus(double a, TFault& fault);
double ExtendedPlusTwoPi(double a, TFault& fault);
bool ExtendedAtLeastTwoPi(double a, TFault& fault);
}  // namespace Wiskunde
