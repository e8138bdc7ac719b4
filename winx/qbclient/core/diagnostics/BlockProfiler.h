#pragma once
// CBlockProfiler: measures how long a block of code takes and writes one
// line "<prefix><seconds> sec<suffix>" ("%s%f sec%s") when the block ends or
// when asked.
//
// The lines go to the file named by the environment variable "BLOCKPROFILE"
// (appended, one open-append-close per line), or to the debugger output when
// the variable is not set, so profiling is switched on per run.

#include "platform/String.h"
#include "platform/Types.h"

class CBlockProfiler {
public:
    // The usual call: a prefix ending in ": executed in ", the suffix "\n",
    // enabled. A disabled profiler writes only when Report is called.
    CBlockProfiler(const char16_t* prefix, const char16_t* suffix, bool enabled = true);
    ~CBlockProfiler();
    CBlockProfiler(const CBlockProfiler&) = delete;
    CBlockProfiler& operator=(const CBlockProfiler&) = delete;

    // Stops the block (once: later reports repeat the same figure) and writes
    // its line, enabled or not. Always true.
    bool Report();
    // The same with another prefix and suffix for this one line.
    bool Report(const char16_t* prefix, const char16_t* suffix);

    // The seconds measured; 0 until the block was stopped.
    double GetElapsedSeconds() const { return m_elapsedSeconds; }

private:
    void Stop();

    bool m_enabled;
    bool m_done = false;
    CString m_prefix;
    CString m_suffix;
    LONGLONG m_startCount = 0;
    LONGLONG m_elapsedCount = 0;
    LONGLONG m_frequency = 0;
    double m_elapsedSeconds = 0;
};

// "%s%f sec%s" of a prefix, seconds and a suffix.
CString FormatBlockProfileLine(const char16_t* prefix, double seconds, const char16_t* suffix);

// Writes one finished line where the profiler's lines go (see above). A file
// that cannot be opened drops the line.
void BlockProfileOutput(const char16_t* text);
