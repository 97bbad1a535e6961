#include "FloatFaults.h"

#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <mutex>

namespace Wiskunde {
#if !defined(__EMSCRIPTEN__)
namespace {

constexpr int TrappedFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The trap and its jump are per thread: rows render on several threads at
// once, each with its own floating-point environment. The handler is
// installed once for the process; a SIGFPE on a thread that has not armed it
// goes back to the handler that was there before.
thread_local sigjmp_buf trapReturn;
thread_local volatile sig_atomic_t trapCode = 0;
thread_local volatile sig_atomic_t trapArmed = 0;
struct sigaction previousAction {};

void OnFloatingPointTrap(int, siginfo_t* info, void*)
{
    if (!trapArmed) {
        // Returning re-runs the faulting instruction under the old handler.
        sigaction(SIGFPE, &previousAction, nullptr);
        return;
    }
    trapCode = info->si_code;
    siglongjmp(trapReturn, 1);
}

void InstallTrapHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction trap {};
        trap.sa_sigaction = OnFloatingPointTrap;
        trap.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&trap.sa_mask);
        sigaction(SIGFPE, &trap, &previousAction);
    });
}

TFault FaultOfTrapCode(int code)
{
    switch (code) {
    case FPE_FLTINV: return TFault::InvalidOperation;
    case FPE_FLTDIV: return TFault::DivisionByZero;
    case FPE_FLTOVF: return TFault::Overflow;
    default: return TFault::None;
    }
}

void WaitForPendingX87Fault()
{
#if defined(__x86_64__) || defined(__i386__)
    // An unmasked x87 fault is delivered at the next waiting x87
    // instruction; make sure that happens inside the trapped region.
    __asm__ volatile("fwait" ::: "memory");
#endif
}

}  // namespace
#endif

const char* FaultMessage(TFault fault)
{
    switch (fault) {
    case TFault::InvalidOperation: return "Invalid floating point operation";
    case TFault::DivisionByZero: return "Floating point division by zero";
    case TFault::Overflow: return "Floating point overflow";
    case TFault::None: break;
    }
    return "";
}

FloatingPointError::FloatingPointError(TFault fault) : std::runtime_error(FaultMessage(fault)), fault_(fault) {}

#if defined(__EMSCRIPTEN__)
// WebAssembly has neither floating-point flags nor traps: no fault shows.
void ClearFaults() {}
bool FaultRaised() { return false; }
TFault FlaggedFault() { return TFault::None; }
TFault FirstFault(void (*batch)(void*), void* context)
{
    batch(context);
    return TFault::None;
}
#else

void ClearFaults() { std::feclearexcept(FE_ALL_EXCEPT); }

bool FaultRaised() { return std::fetestexcept(TrappedFaults) != 0; }

TFault FlaggedFault()
{
    const int flags = std::fetestexcept(TrappedFaults);
    if (flags & FE_INVALID) return TFault::InvalidOperation;
    if (flags & FE_DIVBYZERO) return TFault::DivisionByZero;
    if (flags & FE_OVERFLOW) return TFault::Overflow;
    return TFault::None;
}

TFault FirstFault(void (*batch)(void*), void* context)
{
    InstallTrapHandler();
    TFault fault = TFault::None;
    trapArmed = 1;
    if (sigsetjmp(trapReturn, 1) == 0) {
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(TrappedFaults);
        batch(context);
        WaitForPendingX87Fault();
        fedisableexcept(TrappedFaults);
    } else {
        // The handler ran with a fresh floating-point state and jumped here
        // without restoring the faulting one.
        fault = FaultOfTrapCode(trapCode);
    }
    trapArmed = 0;
    fedisableexcept(TrappedFaults);
    std::feclearexcept(FE_ALL_EXCEPT);
    return fault;
}
#endif

}  // namespace Wiskunde
