#pragma once
// The sync engine's localised texts: the names it gives to the notes and
// notebooks it creates. A process-wide controller (CSingletonT), filled from
// the string table when the interface language's resources are (re)loaded
// and read by the sync threads.

#include "platform/String.h"

#include <mutex>

namespace qbsync {

class CSyncIntlResources {
public:
    CSyncIntlResources();
    CSyncIntlResources(const CSyncIntlResources&) = delete;
    CSyncIntlResources& operator=(const CSyncIntlResources&) = delete;

    // Takes the four texts from the current string table (31012, 31017,
    // 31018, 31019).
    void LoadFromStringTable();

    // The title of a note without one ("Untitled note").
    CString GetUntitledNoteTitle() const;
    // The notebook of notes that could not be synchronised ("Unsynced Notes").
    CString GetUnsyncedNotesNotebookName() const;
    // The notebook of conflicting copies ("Conflicting Changes"); may be empty.
    CString GetConflictingChangesNotebookName() const;
    // The prefix of a conflicting copy's title ("Note Conflict ", with its
    // trailing space).
    CString GetConflictNotePrefix() const;

private:
    mutable std::mutex m_lock;
    CString m_untitledNoteTitle;
    CString m_unsyncedNotesNotebookName;
    CString m_conflictingChangesNotebookName;
    CString m_conflictNotePrefix;
};

}  // namespace qbsync
