// Placeholder: the program's own exp, log and atan arrive from their own branch.
#pragma once

namespace Wiskunde {
double Exp(double x);
double Log(double x);
double Atan(double x);
}  // namespace Wiskunde
