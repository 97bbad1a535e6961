/*
 * Raises a fault as an exception carrying both the fault and its fixed message text.
 */
#include "FloatFaults.h"

namespace Wiskunde {

const char* FaultMessage(TFault fault)
{
    switch (fault) {
    case TFault::InvalidOperation: return "Invalid floating point operation";
    case TFault::DivisionByZero: return "Floating point division by zero";
    case TFault::Overflow: return "Floating point overflow";
    // Without a default label, compilers can warn when a new enumerator lacks a message.
    case TFault::None: break;
    }
    return "";
}

FloatingPointError::FloatingPointError(TFault fault) : std::runtime_error(FaultMessage(fault)), fault_(fault) {}

void RaiseFault(TFault fault) { throw FloatingPointError(fault); }

}  // namespace Wiskunde
