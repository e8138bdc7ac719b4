#include "qbcrashrep/ExceptionCodes.h"

namespace {

// A fault this close below the stack pointer hit the guard area of the
// thread's stack.
constexpr ULONG_PTR kStackGuardReach = 64 * 1024;
// Bit 1 of the page-fault error code: the access was a write.
constexpr ULONG_PTR kPageFaultWrite = 0x2;

}  // namespace

SignalException ExceptionFromSignal(int signal, const siginfo_t& info, ULONG_PTR stackPointer,
                                    ULONG_PTR errorCode)
{
    SignalException exception{kExceptionFatalAppExit, 0, {0, 0}};
    switch (signal) {
    case SIGSEGV: {
        const auto address = reinterpret_cast<ULONG_PTR>(info.si_addr);
        if (address < stackPointer + 256 && address + kStackGuardReach > stackPointer) {
            exception.code = kExceptionStackOverflow;
            break;
        }
        exception.code = kExceptionAccessViolation;
        exception.parameterCount = 2;
        exception.parameters[0] = (errorCode & kPageFaultWrite) ? 1 : 0;
        exception.parameters[1] = address;
        break;
    }
    case SIGBUS:
        exception.code = info.si_code == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
        break;
    case SIGILL:
        exception.code = (info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG) ? kExceptionPrivInstruction
                                                                                    : kExceptionIllegalInstruction;
        break;
    case SIGFPE:
        switch (info.si_code) {
        case FPE_INTDIV: exception.code = kExceptionIntDivideByZero; break;
        case FPE_INTOVF: exception.code = kExceptionIntOverflow; break;
        case FPE_FLTDIV: exception.code = kExceptionFltDivideByZero; break;
        case FPE_FLTOVF: exception.code = kExceptionFltOverflow; break;
        case FPE_FLTUND: exception.code = kExceptionFltUnderflow; break;
        case FPE_FLTRES: exception.code = kExceptionFltInexactResult; break;
        case FPE_FLTSUB: exception.code = kExceptionArrayBoundsExceeded; break;
        default: exception.code = kExceptionFltInvalidOperation; break;
        }
        break;
    case SIGTRAP:
        exception.code = info.si_code == TRAP_TRACE ? kExceptionSingleStep : kExceptionBreakpoint;
        break;
    default:  // SIGABRT
        break;
    }
    return exception;
}
