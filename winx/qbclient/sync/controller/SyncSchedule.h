#pragma once
// The arithmetic of the automatic sync schedule and of the sync data dump
// names, apart from the controller so that it can be checked on its own.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>

namespace syncschedule {

// The service-driven sync period in minutes for a polling rate in
// milliseconds: whole minutes, at least 1.
DWORD ServiceSyncMinutes(std::int64_t syncStateIntervalMillis);

// The time (day number) of the next automatic run: now when there was no
// run yet, when the last run lies in the future or when a whole period has
// passed; else one period after the last run.
double NextAutoSyncTime(double now, double lastSync, DWORD periodMinutes);

// "Dump" or "Dump '<name>'", with the characters a file name cannot hold
// replaced by underscores.
CString DumpBaseName(const CString& name);
// The first free name among "<base>.bin", "<base> [1].bin" …
// "<base> [9998].bin" in `folder` (which ends in a separator); the last one
// is taken (and overwritten) when all exist.
CString ChooseDumpFileName(const CString& folder, const CString& baseName);

}  // namespace syncschedule
