#pragma once
// Naming threads for debuggers and system tools.
//
// The name shows in ps, top and gdb (cut to what the system keeps) and in
// full through winx::GetCurrentThreadName. Only the calling thread can be
// named here: a thread id of -1 (kCurrentThreadId) or the caller's own id;
// a request for any other thread is ignored.

#include "platform/Types.h"

inline constexpr DWORD kCurrentThreadId = 0xFFFFFFFF;

// `name` is text in the ANSI code page (UTF-8); null does nothing.
void SetThreadName(const char* name, DWORD threadId);
// `name` is UTF-16; null does nothing.
void SetThreadNameW(const char16_t* name, DWORD threadId);
