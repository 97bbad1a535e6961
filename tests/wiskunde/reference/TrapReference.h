// The fault model the kernels had before they checked their own arithmetic:
// the kernels in plain double and x87 long double, with the C library's exp,
// log and atan, run with the processor's floating-point traps unmasked, so
// that the first faulting instruction stops them. x86-64 only; kept as the
// reference of the checked kernels' faults. Built unoptimised, so that its
// instructions run in the order of its source: optimised, the old kernels
// sometimes trapped on a later step first (the arc's h = Sigma / 0 before
// rho = 0 / 0 at a centre on (0, 0)).
#pragma once

#include "wiskunde/FloatFaults.h"
#include "wiskunde/RowEvaluators.h"

namespace TrapReference {

// The kernel of `kind` at P as it was, untrapped.
double Evaluate(Wiskunde::TKernelKind kind, const Wiskunde::KernelState& s, const Wiskunde::TRealPoint& P);

// The first fault of evaluating the kernel at (x0, y), (x0 + 1, y), ...
// (x0 + n - 1, y) in that order with the traps unmasked, and the x of the
// pixel where it happened (x0 + n when none did).
struct TFirstFault {
    Wiskunde::TFault Fault;
    int X;
};
TFirstFault FirstFaultOfRow(Wiskunde::TKernelKind kind, const Wiskunde::KernelState& s, int y, int x0, int n);

// The first fault of f() with the traps unmasked.
Wiskunde::TFault FirstFault(void (*f)(void*), void* context);
template <class F>
Wiskunde::TFault FirstFaultOf(F& f)
{
    return FirstFault([](void* c) { (*static_cast<F*>(c))(); }, &f);
}

// The setters as they were.
void SetSigma(Wiskunde::KernelState& s, double width);
void SetCircle(Wiskunde::KernelState& s, double angle);

}  // namespace TrapReference
