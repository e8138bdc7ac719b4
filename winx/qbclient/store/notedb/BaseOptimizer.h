#pragma once
// CBaseOptimizer: rebuilds what the note database derives from its items,
// in phases reported to a progress callback. Phases run in the order
// 0, 1, 3, 2, 4, 5, 6; a set bit of the flags skips a step:
//
//   0x01  phase 0, the rescan of every note's content flags
//   0x10  phases 1 to 3, the full-text index of notes, threads and messages
//   0x20  phase 4, the note attributes table
//   0x40  phase 5, the resource attributes table
//   0x80  phase 6, the tag attributes table
//
// The table rebuilds are done here. The rescan and the full-text rebuild
// belong to the full-text index's maintenance, which is not built yet: until
// it is, those phases are passed over without a report.

#include "platform/Types.h"

class CBaseOptimizer;
class CQBBase;

inline constexpr DWORD BASE_OPTIMIZE_SKIP_RESCAN = 0x01;
inline constexpr DWORD BASE_OPTIMIZE_SKIP_FULL_TEXT = 0x10;
inline constexpr DWORD BASE_OPTIMIZE_SKIP_NOTE_ATTR = 0x20;
inline constexpr DWORD BASE_OPTIMIZE_SKIP_RESOURCE_ATTR = 0x40;
inline constexpr DWORD BASE_OPTIMIZE_SKIP_TAG_ATTR = 0x80;

class IBaseOptimizeCallback {
public:
    virtual void OnStart(CBaseOptimizer& optimizer) = 0;
    virtual void OnProgress(CBaseOptimizer& optimizer, UINT phase, UINT index, UINT count) = 0;
    virtual void OnEnd(CBaseOptimizer& optimizer) = 0;

protected:
    ~IBaseOptimizeCallback() = default;
};

class CBaseOptimizer {
public:
    CBaseOptimizer(CQBBase& base, IBaseOptimizeCallback* callback) : m_base(base), m_callback(callback) {}
    CBaseOptimizer(const CBaseOptimizer&) = delete;
    CBaseOptimizer& operator=(const CBaseOptimizer&) = delete;

    // False only when the database is not open.
    bool Optimize(DWORD flags);

private:
    void Progress(UINT phase, UINT index, UINT count);

    CQBBase& m_base;
    IBaseOptimizeCallback* m_callback;
};
