// The floating-point fault model of the kernels.
//
// An invalid operation, a division by zero or an overflow ends an evaluation
// with an error; underflow and inexact results pass silently. The first
// fault that happens is the one reported.
//
// Mechanism: the fast path runs with every exception masked and only reads
// the sticky flags after a batch of evaluations (a picture row, a setter).
// Only when a flag shows does the slow path run the batch again with the
// three exceptions unmasked, so the processor stops at the very instruction
// that faults first; a SIGFPE handler records which fault it was and jumps
// back. Re-running is sound because an evaluation is a deterministic function
// of the kernel state, and the only state a kernel writes (the triangle
// kernels' segment slot) it writes before it reads.
//
// Why this holds under the optimiser: GCC keeps every operation that may trap
// where it stands as long as -ftrapping-math is on (it folds no faulting
// constant and speculates no faulting operation out of a branch), and the
// build says -ftrapping-math, -ffp-contract=off and no fast-math. What is left
// is the order against the flag test: ClearFaults and FaultRaised are out of
// line, and every result of a batch passes through Materialise (an asm that
// needs the value in memory and clobbers memory) or through an opaque call
// before the flags are read, so no operation of the batch can sink past the
// test or rise above the clear.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>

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

// Clears the sticky flags of both the SSE and the x87 unit.
void ClearFaults();
// True when an invalid operation, division by zero or overflow has been
// flagged since the last ClearFaults.
bool FaultRaised();

// Runs `batch` with the three exceptions unmasked and returns the first fault
// it causes (None when it runs through). The batch is abandoned at the fault
// with a non-local jump, so it must not own objects with destructors.
TFault FirstFault(void (*batch)(void*), void* context);

template <class F>
TFault FirstFault(F& batch)
{
    return FirstFault([](void* c) { (*static_cast<F*>(c))(); }, &batch);
}

// Raises the error of the first fault that `batch` causes. Call it once the
// flags showed a fault: when the trapped re-run finds none (a fault the
// processor flags but does not trap), the flags still decide.
template <class F>
[[noreturn]] void RaiseFirstFault(F& batch);

// Evaluates f() once in a fault bracket and returns its value, or raises the
// FloatingPointError of the first fault it caused.
template <class F>
auto EvaluateChecked(F f) -> decltype(f());

// --- implementation -------------------------------------------------------
// Makes `value` (and every operation it came from) complete before the next
// call: an inlined evaluation could otherwise be sunk past the flag test.
template <class T>
inline void Materialise(T& value)
{
    __asm__ volatile("" : "+m"(value) : : "memory");
}

TFault FlaggedFault();  // the most severe flag set, for the fallback above

template <class F>
[[noreturn]] void RaiseFirstFault(F& batch)
{
    const TFault flagged = FlaggedFault();
    TFault fault = FirstFault(batch);
    if (fault == TFault::None) fault = flagged;
    ClearFaults();
    throw FloatingPointError(fault);
}

template <class F>
auto EvaluateChecked(F f) -> decltype(f())
{
    ClearFaults();
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        if (FaultRaised()) RaiseFirstFault(f);
    } else {
        auto result = f();
        Materialise(result);
        if (FaultRaised()) {
            auto rerun = [&f] {
                auto again = f();
                Materialise(again);
            };
            RaiseFirstFault(rerun);
        }
        return result;
    }
}

}  // namespace Wiskunde
