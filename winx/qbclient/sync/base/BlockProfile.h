#pragma once
// CBlockProfile: times one block of work with the performance counter and
// writes one line for it: its label, the seconds in "%f" form, " sec" and
// its suffix ("CNoteStoreClient::getTag: executed in 0.012345 sec\n"). The
// store connections keep one each and reuse it for every call they time.
// The lines go where every block profile line goes (BLOCKPROFILE file or
// the debugger output, BlockProfiler.h).

#include "platform/String.h"
#include "platform/Types.h"

namespace qbsync {

class CBlockProfile {
public:
    // Disabled: the destructor writes nothing (the store connections' use).
    explicit CBlockProfile(bool enabled = false);
    // Writes the line when enabled and not yet written.
    ~CBlockProfile();
    CBlockProfile(const CBlockProfile&) = delete;
    CBlockProfile& operator=(const CBlockProfile&) = delete;

    // Reads the counter frequency.
    void Init();
    // Sets label and suffix, clears the done flag and the counts, reads the
    // counter into the start. False (and done) when the counter cannot be
    // read.
    bool Start(const CString& prefix, const CString& suffix);
    // Reads the counter: the end becomes the ticks since the start and the
    // elapsed seconds are computed and returned. 0 (and done) when the
    // counter cannot be read.
    double Report();
    // Stops first when not stopped yet, then writes the line and sets done.
    bool Print();

    bool IsDone() const { return m_done; }
    double GetElapsedSeconds() const { return m_elapsedSeconds; }
    const CString& GetPrefix() const { return m_prefix; }

private:
    bool m_enabled;
    bool m_done = false;
    CString m_prefix;
    CString m_suffix;
    LONGLONG m_start = 0;
    LONGLONG m_end = 0;
    LONGLONG m_frequency = 0;
    double m_elapsedSeconds = 0;
};

// Prints a profile's line when the scope ends, however it ends: a timed
// call's line is written after its failure was reported.
class CBlockProfilePrinter {
public:
    explicit CBlockProfilePrinter(CBlockProfile& profile) : m_profile(profile) {}
    ~CBlockProfilePrinter() { m_profile.Print(); }
    CBlockProfilePrinter(const CBlockProfilePrinter&) = delete;
    CBlockProfilePrinter& operator=(const CBlockProfilePrinter&) = delete;

private:
    CBlockProfile& m_profile;
};

}  // namespace qbsync
