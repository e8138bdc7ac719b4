#include "qbclient/sync/download/NoteResourceDownloader.h"

#include "qbclient/store/notedb/QBBase.h"

CNoteResourceDownloader::CNoteResourceDownloader(CQBBase& database, void* syncCompanion, UINT note)
    : m_database(database), m_syncCompanion(syncCompanion), m_note(note)
{
    const UINT notebook = m_database.GetNoteNotebook(note);
    if (notebook != 0 && m_database.IsInList(notebook, m_database.Aid(AttrDict::LINKED_NOTEBOOKS)))
        m_linkedNotebook = notebook;
}
