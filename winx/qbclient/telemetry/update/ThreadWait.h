#pragma once
// Bounded waits for the update machinery's worker threads. A thread cannot
// be ended from outside: its owner stops it by cancelling what it waits for
// (a transfer, a loop flag) and then waits in rounds; a thread that
// outlasts the rounds ends on its own once its network call times out.

#include "platform/Types.h"

class CQBThread;

// Waits up to `rounds` times `interval` milliseconds for the thread to end;
// true when it is not running (or the caller is that thread).
[[nodiscard]] bool WaitForThreadEnd(CQBThread& thread, int rounds, DWORD interval);
