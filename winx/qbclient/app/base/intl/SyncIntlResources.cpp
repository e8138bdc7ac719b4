#include "qbclient/app/base/intl/SyncIntlResources.h"

#include "qbclient/core/resources/ResString.h"

namespace qbsync {

namespace {

constexpr UINT IDS_UNTITLED_NOTE = 31012;
constexpr UINT IDS_UNSYNCED_NOTES = 31017;
constexpr UINT IDS_CONFLICTING_CHANGES = 31018;
constexpr UINT IDS_NOTE_CONFLICT_PREFIX = 31019;

}  // namespace

CSyncIntlResources::CSyncIntlResources()
{
    LoadFromStringTable();
}

void CSyncIntlResources::LoadFromStringTable()
{
    CString untitled = LoadResString(IDS_UNTITLED_NOTE);
    CString unsynced = LoadResString(IDS_UNSYNCED_NOTES);
    CString conflicting = LoadResString(IDS_CONFLICTING_CHANGES);
    CString prefix = LoadResString(IDS_NOTE_CONFLICT_PREFIX);
    std::lock_guard<std::mutex> lock(m_lock);
    m_untitledNoteTitle = std::move(untitled);
    m_unsyncedNotesNotebookName = std::move(unsynced);
    m_conflictingChangesNotebookName = std::move(conflicting);
    m_conflictNotePrefix = std::move(prefix);
}

CString CSyncIntlResources::GetUntitledNoteTitle() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_untitledNoteTitle;
}

CString CSyncIntlResources::GetUnsyncedNotesNotebookName() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_unsyncedNotesNotebookName;
}

CString CSyncIntlResources::GetConflictingChangesNotebookName() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_conflictingChangesNotebookName;
}

CString CSyncIntlResources::GetConflictNotePrefix() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_conflictNotePrefix;
}

}  // namespace qbsync
