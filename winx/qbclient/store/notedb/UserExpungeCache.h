#pragma once
// CUserExpungeCacheController: the notes that the user's own actions
// removed while the current database is open.
//
// A note view that finds its note deleted tells the user so, since the
// deletion may have come from elsewhere (sync, another user); for a note the
// user removed here that message would only repeat what the user just did,
// so the views ask this cache first. The main window empties it when the
// database closes, so that uids of one database never mute messages for
// another. User-interface thread only.

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Types.h"

#include <set>

class CUserExpungeCacheController : public CSingletonT<CUserExpungeCacheController> {
public:
    CUserExpungeCacheController() = default;
    virtual ~CUserExpungeCacheController() = default;
    CUserExpungeCacheController(const CUserExpungeCacheController&) = delete;
    CUserExpungeCacheController& operator=(const CUserExpungeCacheController&) = delete;

    void AddNote(UINT noteUid) { m_notes.insert(noteUid); }
    bool HasNote(UINT noteUid) const { return m_notes.count(noteUid) != 0; }
    void Clear() { m_notes.clear(); }

private:
    std::set<UINT> m_notes;
};
