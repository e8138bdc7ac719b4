#pragma once
// Fixed questions over the attribute tables that answer with uids: notes and
// resources by sync state, notebook kind, PDF content and chat attachments
// (CNoteUidSelector), and the resources the content purge may drop
// (CResourceSelector).
//
// Unless said otherwise an operation appends the non-zero uids of its rows
// (ascending) and returns true when the vector is not empty afterwards.

#include "platform/Types.h"

#include <memory>
#include <vector>

class CQBBase;

class CNoteUidSelector {
public:
    explicit CNoteUidSelector(CQBBase* base) : m_base(base) {}

    bool GetAllNotes(std::vector<UINT>& notes);
    bool GetLocalNotebookNotes(std::vector<UINT>& notes);
    bool GetOfflineNotebookNotes(std::vector<UINT>& notes);
    bool GetPartialSyncNotes(std::vector<UINT>& notes);
    bool GetSyncRequiredNotes(std::vector<UINT>& notes);
    bool GetNotesWithSyncErrorInfo(std::vector<UINT>& notes);
    bool HasNoteWithSyncErrorInfo();
    bool GetLinkedNotebookNotes(std::vector<UINT>& notes);
    // False without a business id, running nothing.
    bool GetBusinessTrashNotes(std::vector<UINT>& notes);
    bool GetNotesWithPdf(std::vector<UINT>& notes);
    bool GetPartialSyncResources(std::vector<UINT>& resources);
    // Notes attached to chat messages (by anyone, or by others than the
    // user), less the deleted personal notes; false when no note is attached.
    bool GetChatSharedNotes(std::vector<UINT>& notes, bool allSenders);

private:
    bool Collect(const char16_t* sql, std::vector<UINT>& uids);

    CQBBase* m_base;
};

class CResourceSelector {
public:
    // One purge candidate.
    struct NoteSelectorResourceRelatedInfo {
        UINT resource_uid = 0;
        int size = 0;
        UINT note_uid = 0;
        UINT notebook_uid = 0;
        bool full_sync = false;
    };
    using Candidates = std::vector<std::shared_ptr<NoteSelectorResourceRelatedInfo>>;

    explicit CResourceSelector(CQBBase* base) : m_base(base) {}

    // The resources of the notes that the purge may drop: not of the MIME
    // classes 0x10, 0x11 and 0x40, and PDFs only below the size limit.
    bool GetPurgeResources(const std::vector<UINT>& notes, Candidates& candidates, UINT pdfSizeLimit);

private:
    CQBBase* m_base;
};
