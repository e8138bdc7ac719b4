#pragma once
// CSeededRandom: the small pseudo-random generators of the program (sync
// polling back-off, analytics sampling). Not for anything secret: the seed
// is the uptime in seconds and the thread id.
//
// The generator is the RC4 key schedule and output step over a table of 256
// entries, keyed by 256 bytes that are zero except the first eight (the
// seconds, then the thread id, each 32-bit little-endian). Unlike RC4 the
// index j is not reset after the key schedule: the first output step starts
// from the j the schedule left. Two generators seeded in the same second on
// the same thread give the same sequence.

#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <mutex>

class CSeededRandom {
public:
    // Seeded from GetTickCount() / 1000 and the calling thread's id.
    CSeededRandom();
    CSeededRandom(DWORD uptimeSeconds, DWORD threadId);
    CSeededRandom(const CSeededRandom&) = delete;
    CSeededRandom& operator=(const CSeededRandom&) = delete;

    // The next byte; any thread may ask.
    BYTE NextByte();

private:
    std::mutex m_mutex;
    std::array<std::uint32_t, 256> m_table{};
    unsigned m_i = 0;
    unsigned m_j = 0;
};

// The program's generators; valid between InitProgramStatics and
// TermProgramStatics.
CSeededRandom& SyncPollingRandom();
CSeededRandom& AnalyticsSamplingRandom();
CSeededRandom& AnalyticsEventSamplingRandom();
