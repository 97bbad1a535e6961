// Placeholder: the program's own exp, log and atan arrive from their own branch.
#include "Elementary.h"

#include <cmath>

namespace Wiskunde {
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Atan(double x) { return std::atan(x); }
}  // namespace Wiskunde
