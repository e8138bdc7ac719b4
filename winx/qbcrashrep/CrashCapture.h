#pragma once
// The capture: what the crashing (or asking) process hands to the report
// writer over their socket, in this order: a CrashCaptureHeader, the copy
// of the stack (stackSize bytes), the text of the process's memory map
// (mapsSize bytes), the serialised settings (settingsSize bytes). The writer
// answers one byte when both files exist (or could not be made), and ends
// with 0 on success.
//
// Everything here is plain data: the signal handler fills it without
// allocating.

#include <cstdint>

inline constexpr uint32_t kCaptureMagic = 0x51435243;  // "CRCQ"
inline constexpr uint32_t kCaptureVersion = 1;

// What the writer is asked to do.
enum class CaptureMode : uint32_t {
    Crash = 1,      // minidump and text report of an exception
    Dump = 2,       // minidump without exception information
    StackFile = 3,  // append the calling thread's call stack to a text file
};

// x86-64 general registers in the order of the kernel's signal context
// (REG_R8 ... REG_CR2 of <sys/ucontext.h>).
inline constexpr int kGeneralRegisterCount = 23;

// The largest stack copy and memory map that travel; more is cut off.
inline constexpr uint32_t kMaxStackCopy = 256 * 1024;
inline constexpr uint32_t kMaxMapsText = 1024 * 1024;

struct CrashCaptureHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t mode;  // CaptureMode
    uint32_t processId;
    uint32_t threadId;
    uint32_t signal;  // 0 without a signal
    int32_t signalCode;
    uint32_t exceptionCode;
    uint64_t exceptionAddress;
    uint32_t parameterCount;
    uint32_t hasFloatingPoint;
    uint64_t parameters[2];
    uint64_t registers[kGeneralRegisterCount];
    uint8_t floatingPoint[512];  // FXSAVE layout
    uint64_t stackStart;
    uint32_t stackSize;
    uint32_t mapsSize;
    uint32_t settingsSize;
    uint32_t reserved;
};
