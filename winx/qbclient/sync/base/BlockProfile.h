#pragma once
// CBlockProfile: times one block of work with the performance counter and
// writes one line for it: its prefix, the seconds in "%f" form, " sec" and
// its suffix ("CNoteStoreClient::getTag: executed in 0.012345 sec\n").
//
// Three shapes use it:
// - a scoped profile (writer tasks, connect operations) built with its
//   texts, enabled: the line is written when the scope ends;
// - a store connection's own profile, built disabled and reused for every
//   call it times (Start, Report, Print), which also sums the seconds of
//   the calls (the connection's call-time total);
// - the quiet form of the user interface and the controllers, with its
//   texts and an enabled switch, which logs nothing when the counter fails.
// A failing counter never stops the timed work: it costs the line (scoped
// profiles) or makes the seconds 0.
//
// The lines go where every block profile line goes (BLOCKPROFILE file or
// the debugger output, BlockProfiler.h). A profile belongs to the thread
// that uses it.

#include "platform/String.h"
#include "platform/Types.h"

namespace qbsync {

class CBlockProfile {
public:
    // Without texts; disabled, the destructor writes nothing (the store
    // connections' use).
    explicit CBlockProfile(bool enabled = false);
    // The scoped form: enabled, with its texts (null counts as empty).
    CBlockProfile(const char16_t* prefix, const char16_t* suffix);
    // The quiet form: a failing counter only marks the profile finished.
    CBlockProfile(const char16_t* prefix, const char16_t* suffix, bool enabled);
    // Writes the line when enabled and not finished.
    ~CBlockProfile();
    CBlockProfile(const CBlockProfile&) = delete;
    CBlockProfile& operator=(const CBlockProfile&) = delete;

    // Reads the counter frequency, then starts; a failure is logged and
    // marks the profile finished.
    void Init();
    // Clears finished and the counts and reads the counter into the start.
    // False (logged, finished) when the counter cannot be read.
    bool Start();
    // The same with new texts (null counts as empty).
    bool Start(const CString& prefix, const CString& suffix);
    // Reads the counter: the stop count becomes the ticks since the start
    // and the seconds are computed and returned. 0 (logged, finished, the
    // seconds kept) when the counter cannot be read.
    double Report();
    // Stops silently when not stopped yet, then writes the line and marks
    // the profile finished. Looks at neither enabled nor finished. True.
    bool Print();
    // The same with these texts for this line.
    bool Print(const char16_t* prefix, const char16_t* suffix);

    // The end of one timed call of a store connection, however it ended:
    // stops silently, adds the seconds to the call-time total and prints.
    void FinishCall();

    bool IsDone() const { return m_finished; }
    double GetElapsedSeconds() const { return m_seconds; }
    const CString& GetPrefix() const { return m_prefix; }
    // The seconds of every call finished with FinishCall.
    double GetCallTimeTotal() const { return m_callTimeTotal; }

private:
    // Reads the counter into the stop count without a log line.
    void StopQuietly();
    void WriteLine(const CString& prefix, const CString& suffix);

    bool m_enabled;
    bool m_finished = false;
    CString m_prefix;
    CString m_suffix;
    LONGLONG m_start = 0;
    LONGLONG m_stop = 0;
    LONGLONG m_frequency = 0;
    double m_seconds = 0;
    double m_callTimeTotal = 0;
};

// Finishes a connection's timed call when the scope ends, however it ends:
// a failed call's line is written after its failure was reported, and its
// time still counts.
class CBlockProfilePrinter {
public:
    explicit CBlockProfilePrinter(CBlockProfile& profile) : m_profile(profile) {}
    ~CBlockProfilePrinter() { m_profile.FinishCall(); }
    CBlockProfilePrinter(const CBlockProfilePrinter&) = delete;
    CBlockProfilePrinter& operator=(const CBlockProfilePrinter&) = delete;

private:
    CBlockProfile& m_profile;
};

}  // namespace qbsync
