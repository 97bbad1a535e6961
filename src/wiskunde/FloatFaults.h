// The floating-point fault model of the kernels.
//
// An invalid operation, a division by zero or an overflow ends an evaluation
// with an error; underflow and inexact results pass silently. The first
// fault in program order is the one reported. The kernels find their faults
// themselves, with checked arithmetic (CheckedArithmetic.h), so every machine
// reports the same fault at the same pixel, with or without floating-point
// traps and flags.
#pragma once

#include <stdexcept>

namespace Wiskunde {

enum class TFault { None, InvalidOperation, DivisionByZero, Overflow };

// The run time's message of each fault, exactly as the user sees it.
const char* FaultMessage(TFault fault);

class FloatingPointError : public std::runtime_error {
public:
    explicit FloatingPointError(TFault fault);
    TFault Fault() const { return fault_; }

private:
    TFault fault_;
};

// Throws the FloatingPointError of `fault`, which is not None.
[[noreturn]] void RaiseFault(TFault fault);

}  // namespace Wiskunde
