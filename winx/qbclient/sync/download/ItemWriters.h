#pragma once
// Five writer tasks of the download whose storing is short or lies in a
// saver: the account's linked notebooks, the joined notebooks (the
// notebooks behind the account's personal linked notebooks, of which only
// the restrictions are kept), the account's preferences record, the
// workspaces of the business (or the account) and the shared notes of
// business notes. Each stores its batch in one transaction on the
// database writer.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/download/GetNotesTask.h"

#include <map>
#include <string>
#include <vector>

class CQBBase;

namespace qbsync {

class CSyncLinkedNotebookWriterTask : public CSyncBaseWriterTask {
public:
    CSyncLinkedNotebookWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::LinkedNotebook> notebooks);
    bool Execute() override;
    // A linked notebook that cannot be saved is logged and skipped.
    bool WriteLinkedNotebooks();

private:
    std::vector<quillbox::orbis::LinkedNotebook> m_notebooks;
};

class CSyncJoinedNotebookWriterTask : public CSyncBaseWriterTask {
public:
    CSyncJoinedNotebookWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::Notebook> notebooks);
    bool Execute() override;
    // A notebook no personal linked notebook carries is skipped; one whose
    // linked notebook cannot be updated ends the batch.
    bool WriteNotebooks();

private:
    // Shared notebook GUID text -> the personal linked notebook.
    void FillJoinedNotebookMap(CTran& tran);

    std::vector<quillbox::orbis::Notebook> m_notebooks;
    std::map<std::string, UINT> m_joinedNotebooks;
};

class CSyncPreferencesWriterTask : public CSyncBaseWriterTask {
public:
    CSyncPreferencesWriterTask(CQBBase* base, void* context, quillbox::orbis::Preferences preferences);
    bool Execute() override;
    // Stores the record as ORBIS_PREFERENCES on the base item (removes it
    // for updateSequenceNum 0); a record without keys changes nothing.
    bool WritePreferences();

private:
    quillbox::orbis::Preferences m_preferences;
};

class CSyncWorkspaceWriterTask : public CSyncBaseWriterTask {
public:
    // `businessId`: the account's business for the business download, 0
    // for the account's own workspaces.
    CSyncWorkspaceWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::GetWorkspaceResponse> workspaces,
                             UINT businessId);
    bool Execute() override;
    // A workspace that cannot be saved ends the batch: nothing is stored.
    bool WriteGetWorkspaceResponses();

    // Filled by the write: each workspace's backingNotebookGuid text -> the
    // stored workspace.
    const std::map<std::string, UINT>& GetBackingNotebookMap() const { return m_backingNotebooks; }

private:
    std::vector<quillbox::orbis::GetWorkspaceResponse> m_workspaces;
    const UINT m_businessId;
    std::map<std::string, UINT> m_backingNotebooks;
};

class CSyncNoteSharedNoteWriterTask : public CSyncBaseWriterTask {
public:
    CSyncNoteSharedNoteWriterTask(CQBBase* base, void* context, NoteList notes);
    bool Execute() override;
    // A note whose shared notes cannot be saved is logged and skipped;
    // after a failed commit the notes stay for a retry.
    bool WriteNoteSharedNotes();

private:
    NoteList m_notes;
};

// The account's preferences as stored on the base item; false (and an
// empty record) when none are stored or they cannot be read.
bool LoadStoredPreferences(CQBBase& base, quillbox::orbis::Preferences& preferences);

}  // namespace qbsync
