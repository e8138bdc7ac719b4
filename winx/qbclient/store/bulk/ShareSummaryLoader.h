#pragma once
// CShareSummaryLoader: who edited the linked notebooks and the notes of one
// notebook last, and whether each is shared, for the notebook statistics
// cache. Entries of the map are created for uids not in it yet; of an entry
// only shared, date_edited, editor_id and edited_by are written, and the
// entries written before a failure stay.
//
// A stack object over the note database; both passes hold the store's read
// hold on the calling thread's connection.

#include "qbclient/store/bulk/WorkspaceStatsLoader.h"

#include "platform/Types.h"

class CQBBase;

class CShareSummaryLoader {
public:
    explicit CShareSummaryLoader(CQBBase* base) : m_base(base) {}

    // One entry per linked notebook; a notebook of another business is
    // shared, else one shared with someone other than the user. False when
    // the database is closed or no user is signed in (the editors stay).
    bool GetLinkedNotebookSummaries(ItemStatsMap& summaries);
    // One entry per note of the notebook; a note is shared when shared
    // directly, through its notebook or its notebook's workspace with
    // someone other than the user. Shares are not counted for a linked
    // notebook outside the account's business. False when the database is
    // closed, the notebook is 0 or shares are counted without a user.
    bool GetNotebookNoteSummaries(UINT notebook, ItemStatsMap& summaries);

private:
    // The uid of the user's own identity (0 when none): what direct note
    // shares name their recipients by.
    UINT GetOwnIdentityUid(UINT userId);

    CQBBase* m_base;
};
