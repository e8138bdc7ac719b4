#pragma once
// The exception codes that crash reports name, and the code of a signal.

#include "platform/Types.h"

#include <csignal>

inline constexpr DWORD kExceptionGuardPage = 0x80000001;
inline constexpr DWORD kExceptionDatatypeMisalignment = 0x80000002;
inline constexpr DWORD kExceptionBreakpoint = 0x80000003;
inline constexpr DWORD kExceptionSingleStep = 0x80000004;
inline constexpr DWORD kExceptionAccessViolation = 0xC0000005;
inline constexpr DWORD kExceptionInPageError = 0xC0000006;
inline constexpr DWORD kExceptionIllegalInstruction = 0xC000001D;
inline constexpr DWORD kExceptionArrayBoundsExceeded = 0xC000008C;
inline constexpr DWORD kExceptionFltDivideByZero = 0xC000008E;
inline constexpr DWORD kExceptionFltInexactResult = 0xC000008F;
inline constexpr DWORD kExceptionFltInvalidOperation = 0xC0000090;
inline constexpr DWORD kExceptionFltOverflow = 0xC0000091;
inline constexpr DWORD kExceptionFltUnderflow = 0xC0000093;
inline constexpr DWORD kExceptionIntDivideByZero = 0xC0000094;
inline constexpr DWORD kExceptionIntOverflow = 0xC0000095;
inline constexpr DWORD kExceptionPrivInstruction = 0xC0000096;
inline constexpr DWORD kExceptionStackOverflow = 0xC00000FD;
inline constexpr DWORD kExceptionCpp = 0xE06D7363;
// abort(): the fatal application exit of the runtime.
inline constexpr DWORD kExceptionFatalAppExit = 0x40000015;

// The exception of a fatal signal: its code, and for an access violation the
// kind of access (0 read, 1 write) and the address. Async-signal-safe.
struct SignalException {
    DWORD code;
    DWORD parameterCount;
    ULONG_PTR parameters[2];
};
SignalException ExceptionFromSignal(int signal, const siginfo_t& info, ULONG_PTR stackPointer,
                                    ULONG_PTR errorCode);
