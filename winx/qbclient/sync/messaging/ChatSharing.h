#pragma once
// Sharing a note or a notebook with the recipients of a chat message
// before the message goes out: with a list of contacts or with everybody
// in a thread, on the shard that holds the item. Synchronous: the delegate
// runs inside the note store client's connect call on the caller's thread.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <vector>

class CQBBase;

namespace qbsync {

struct ShareContext {
    CQBBase* base = nullptr;
    // Handed to the note sync that follows a note share.
    void* noteSyncCallback = nullptr;
    // The client's failure classification after the call, 0 for none.
    int status = 0;
};

bool ShareNotebookWithRecipients(ShareContext& context, const quillbox::orbis::NotebookShareTemplate& shareTemplate);
bool ShareNoteWithRecipients(ShareContext& context, const quillbox::orbis::SharedNoteTemplate& shareTemplate);

class CSharedNotebookHelperDelegate : public CNoteStoreClientDelegate {
public:
    CSharedNotebookHelperDelegate(CQBBase* base, UINT notebook, quillbox::orbis::NotebookShareTemplate shareTemplate);
    ~CSharedNotebookHelperDelegate() override;
    bool Execute(CNoteStoreClient& client) override;
    bool ShareNotebook();

private:
    CQBBase* m_pBase;
    UINT m_notebook;
    const quillbox::orbis::NotebookShareTemplate m_template;
    CNoteStoreClient* m_pClient = nullptr;
    quillbox::orbis::CreateOrUpdateNotebookSharesResult m_result;
};

class CSharedNoteHelperDelegate : public CNoteStoreClientDelegate {
public:
    CSharedNoteHelperDelegate(CQBBase* base, void* noteSyncCallback, UINT note,
                              quillbox::orbis::SharedNoteTemplate shareTemplate);
    ~CSharedNoteHelperDelegate() override;
    bool Execute(CNoteStoreClient& client) override;
    bool ConnectToNoteShard();
    bool ShareNote();

private:
    // A note shared with the user by itself (not through its notebook).
    bool IsSharedByItself();
    bool UseShard(const CString& shardId);

    CQBBase* m_pBase;
    void* m_pNoteSyncCallback;
    UINT m_note;
    const quillbox::orbis::SharedNoteTemplate m_template;
    CNoteStoreClient* m_pClient = nullptr;
    std::vector<quillbox::orbis::SharedNote> m_result;
};

}  // namespace qbsync
