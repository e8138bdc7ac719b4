#pragma once
// qbsync::CSyncExpungeWriterTask: removes, in one transaction, the local
// items whose GUIDs the service expunged (notebooks with their notes,
// notes, tags, saved searches, linked notebooks, workspaces, groupspaces),
// then clears the rows of the local expunge log that those made
// unnecessary.
//
// A GUID that names an item of another kind than its set says is logged
// and left: a reply must not delete a notebook through a tag's GUID.

#include "qbclient/sync/base/SyncBaseWriter.h"
#include "platform/Com.h"
#include "platform/String.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CItem;
class CTran;

namespace qbsync {

class CSyncExpungeWriterTask : public CSyncBaseWriterTask {
public:
    // `scope`: 0 the account, −1 the business, else the local uid of the
    // linked notebook whose notes alone are expunged.
    CSyncExpungeWriterTask(CQBBase* base, void* context, int scope = 0);

    std::set<std::string> m_workspaces;
    std::set<std::string> m_groupspaces;
    std::set<std::string> m_notebooks;
    std::set<std::string> m_notes;
    std::set<std::string> m_tags;
    std::set<std::string> m_searches;
    std::set<std::string> m_linkedNotebooks;

    // The total size of the seven sets.
    UINT GetItemCount() const;

    // False when ExpungeItems threw (a stop request or a failed commit).
    bool Execute() override;
    // Throws CSyncException (SYNC_EXCEPTION_WRITE_FAILED) when the commit
    // fails, (SYNC_EXCEPTION_STOPPED) on a stop request.
    void ExpungeItems();

    virtual void ExpungeWorkspace(CTran& tran, const std::string& guid, bool business);
    virtual void ExpungeGroupspace(CTran& tran, const std::string& guid, bool business);
    virtual void ExpungeNotebook(CTran& tran, const std::string& guid);
    virtual void ExpungeNote(CTran& tran, const std::string& guid);
    virtual void ExpungeTag(CTran& tran, const std::string& guid);
    virtual void ExpungeSearch(CTran& tran, const std::string& guid);
    virtual void ExpungeLinkedNotebook(CTran& tran, const std::string& guid);
    virtual bool HasLocalNotebooks();
    virtual CString NotebookWord() const { return CString(); }

protected:
    // The item of the GUID in `tran`, null when none (or the text does not
    // parse).
    CItem* FindItem(CTran& tran, const std::string& guid);
    // The item's name for a log line, cut to 40 characters.
    CString LogName(CTran& tran, UINT uid);
    // The count and total size of the notes that point to a notebook.
    void CountNotes(CTran& tran, UINT notebook, UINT& count, ULONGLONG& bytes);
    // The notebook that takes the never-synced notes of an expunged one.
    UINT UnsyncedNotesTarget(CTran& tran, UINT expunged);
    void MoveUnsyncedNotes(CTran& tran, UINT notebook, UINT target);
    // The groupspace records of the notebook and of its notes, deleted.
    void DeleteGroupspaceRecords(CTran& tran, UINT notebook);

    const int m_scope;
    std::vector<GUID> m_guidsToClear;
};

// The business receiver's expunges (scope −1): notebooks are the business's
// linked notebooks, found by their shared notebook GUID.
class CSyncBusinessExpungeWriterTask : public CSyncExpungeWriterTask {
public:
    CSyncBusinessExpungeWriterTask(CQBBase* base, void* context);

    void ExpungeNotebook(CTran& tran, const std::string& guid) override;
    bool HasLocalNotebooks() override;
    CString NotebookWord() const override { return CString(u"business "); }
    void ExpungeBusinessWorkspace(CTran& tran, const std::string& guid) { ExpungeWorkspace(tran, guid, true); }
    void ExpungeBusinessGroupspace(CTran& tran, const std::string& guid) { ExpungeGroupspace(tran, guid, true); }

private:
    // GUID text to the local linked notebook of the business.
    const std::map<std::string, UINT>& BusinessNotebooks();

    std::map<std::string, UINT> m_businessNotebooks;
};

}  // namespace qbsync
