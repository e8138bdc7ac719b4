#pragma once
// CBaseOptimizer: rebuilds what the note database derives from its items,
// in phases reported to a progress callback:
//
//   0  the rescan of every note's content flags (encryption, to-dos)
//   1  notes into the full-text index (fts)
//   2  chat messages into the full-text index
//   3  chat threads into the full-text index
//   4  the note attributes table rebuilt
//   5  the resource attributes table rebuilt
//   6  the tag attributes table rebuilt
//
// Phases run in the order 0, 1, 3, 2, 4, 5, 6; a set bit of the flags skips
// a step: 0x01 phase 0, 0x10 phases 1 to 3, 0x20 phase 4, 0x40 phase 5,
// 0x80 phase 6. The full-text index is emptied before it is filled again;
// the tokenizer revision it was built with is stored only once every text
// is in, so that an interrupted rebuild runs again at the next start.
//
// Texts of the full-text index, by kind: 1 a note's plain text, 2 its
// title, 3 its tags' names, 4 its files' names, 512 its application-data
// keys; 257 a message's text, 258 its attachments' names, 259 the names of
// its thread's participants; 260 a thread's name. Empty texts add no row.
//
// Built on the stack for one command; runs on the calling thread.

#include "platform/Types.h"

#include <vector>

class CBaseOptimizer;
class CQBBase;
enum class AttrDict : UINT;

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

    // False when the database is not open or a step failed: a commit of
    // the rescan, a write of the full-text index or a table rebuild.
    bool Optimize(DWORD flags);
    // Reindexes the given notes and messages (other uids are passed over);
    // false for an empty list or when a write failed.
    bool ReindexItems(const std::vector<UINT>& uids);
    // Phase 0; false when a batch commit failed (earlier batches stay).
    bool RescanAllNotes();

    // Phases 1 to 3 for the given items; false when an index write failed.
    // With `removeFirst` the items' earlier texts are deleted first.
    bool ReindexNotes(const std::vector<UINT>& uids, bool removeFirst);
    bool ReindexMessages(const std::vector<UINT>& uids, bool removeFirst);
    bool ReindexThreads(const std::vector<UINT>& uids, bool removeFirst);
    // One item; false when it does not exist or a write failed.
    bool ReindexNote(UINT uid, bool removeFirst);
    bool ReindexMessage(UINT uid, bool removeFirst);
    bool ReindexThread(UINT uid, bool removeFirst);

private:
    // The full-text rebuild of step 4; false when a write failed.
    bool RebuildFullText();
    bool RebuildTables(DWORD flags);
    // Reports each item in `phase` and reindexes it (the database's one
    // full-text reindex of an item); false when a write failed.
    template <class ReindexItem>
    bool ReindexEach(const std::vector<UINT>& uids, UINT phase, ReindexItem reindex);
    void Progress(UINT phase, UINT index, UINT count);
    std::vector<UINT> ListMembers(AttrDict list);

    CQBBase& m_base;
    IBaseOptimizeCallback* m_callback;
};
