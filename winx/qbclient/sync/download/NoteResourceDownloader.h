#pragma once
// What the single-note update of instant sync needs to fetch the data of a
// note's resources after saving the note: the note database, the sync
// companion value every sync task is made with, the note, and the note's
// notebook when that is one of the account's linked notebooks (whose
// resources come from another account's shard). Made on the update's
// thread for one download and never shared.
//
// The download step itself (DownloadResources, which runs the
// "syncGetResourcesTask" on the sync pool and waits for it) belongs to the
// sync download and is built there over this record.

#include "platform/Types.h"

#include <optional>

class CQBBase;

class CNoteResourceDownloader {
public:
    // Reads the note's notebook (NOTEBOOKOLD for a note in the trash) and
    // keeps it when it is in LINKED_NOTEBOOKS.
    CNoteResourceDownloader(CQBBase& database, void* syncCompanion, UINT note);

    CQBBase& GetDatabase() const { return m_database; }
    void* GetSyncCompanion() const { return m_syncCompanion; }
    UINT GetNote() const { return m_note; }
    std::optional<UINT> GetLinkedNotebook() const { return m_linkedNotebook; }

private:
    CQBBase& m_database;
    void* const m_syncCompanion;
    const UINT m_note;
    std::optional<UINT> m_linkedNotebook;
};
