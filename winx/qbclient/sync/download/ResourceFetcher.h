#pragma once
// Batched service calls of the note and resource downloads.
//
// A batch is written while the connection's transport defers its flush:
// the send half of each call goes into one buffered request and a receive
// call object is appended to a list; the flush posts the request, and
// RunPendingOrbisCalls reads the answers in the order the calls were
// written.
//
// CResourceFetcher decides, per resource, which bodies to ask the service
// for (data, recognition data, alternate data, attributes) and estimates
// the bytes the answer brings, which bounds a batch.

#include "qbclient/api/orbis/NoteStore.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "platform/Types.h"

#include <memory>
#include <string>
#include <vector>

class CQBBase;

namespace qbsync {

class CNoteStoreClient;

// One call of a batch whose answer is still to be read.
class COrbisCall {
public:
    virtual ~COrbisCall() = default;
    // Reads this call's answer from the connection.
    virtual void Recv(CNoteStoreClient& client) = 0;
};

using COrbisCallList = std::vector<std::unique_ptr<COrbisCall>>;

// getNoteContent: the answer becomes the note's content.
class COrbisCall_recv_getNoteContent : public COrbisCall {
public:
    explicit COrbisCall_recv_getNoteContent(quillbox::orbis::Note& note) : m_note(note) {}
    void Recv(CNoteStoreClient& client) override;

private:
    quillbox::orbis::Note& m_note;
};

// getEnhancedNoteContent: content and rich-editor content of the note.
class COrbisCall_recv_getEnhancedNoteContent : public COrbisCall {
public:
    explicit COrbisCall_recv_getEnhancedNoteContent(quillbox::orbis::Note& note) : m_note(note) {}
    void Recv(CNoteStoreClient& client) override;

private:
    quillbox::orbis::Note& m_note;
};

// getResource: the answer is read into the resource; the parts it does
// not carry keep their values.
class COrbisCall_recv_getResource : public COrbisCall {
public:
    explicit COrbisCall_recv_getResource(quillbox::orbis::Resource& resource) : m_resource(resource) {}
    void Recv(CNoteStoreClient& client) override;

private:
    quillbox::orbis::Resource& m_resource;
};

// Reads the answers of a flushed batch in list order, then empties the
// list. A receive that throws ends the pass; the exception goes on.
void RunPendingOrbisCalls(COrbisCallList& calls, CNoteStoreClient& client);

// While it lives, the client's transport buffers what the calls write; at
// its end (also when an exception leaves) the transport flushes again,
// which posts the buffered calls as one request.
class CBatchedRequest {
public:
    explicit CBatchedRequest(CNoteStoreClient& client);
    ~CBatchedRequest();
    CBatchedRequest(const CBatchedRequest&) = delete;
    CBatchedRequest& operator=(const CBatchedRequest&) = delete;
    // Posts the buffered calls now.
    void Send();

private:
    CNoteStoreClient& m_client;
    bool m_sent = false;
};

// While it lives, the look-ups of local items that put a batch together
// read one snapshot of the database: each read on its own would take and
// drop SQLite's file lock and check for a hot journal. The store's read
// lock is held throughout, so that no writer of this process waits on the
// snapshot while this thread waits on that writer. Nothing is written in it.
class CBatchSnapshot {
public:
    explicit CBatchSnapshot(CQBBase& base);
    ~CBatchSnapshot();
    CBatchSnapshot(const CBatchSnapshot&) = delete;
    CBatchSnapshot& operator=(const CBatchSnapshot&) = delete;

private:
    CSharedLockGuard m_hold;
    CSQLiteConnectionRef m_connection;
    CDBTransaction m_reads;
};

class CResourceFetcher {
public:
    // The large-PDF threshold of the incomplete-sync rule.
    static constexpr UINT kLargePdfBytes = 100u * 1024 * 1024;

    // `incompleteSync`: whether the incomplete-sync rule may hold resource
    // data back (on-demand downloads pass false and always fetch data).
    CResourceFetcher(CQBBase& base, CNoteStoreClient& client, bool incompleteSync)
        : m_base(base), m_client(client), m_incompleteSync(incompleteSync)
    {
    }

    // The notebook whose full-sync setting the rule reads; 0 resolves it
    // per resource.
    void SetNotebook(UINT notebook) { m_notebook = notebook; }

    // The three parts of the fetch plan. `localUid`: the resource's local
    // uid, 0 for none.
    bool NeedsData(UINT localUid, const quillbox::orbis::Resource& resource) const;
    bool NeedsRecognition(UINT localUid, const quillbox::orbis::Resource& resource) const;
    bool NeedsAlternateData(UINT localUid, const quillbox::orbis::Resource& resource) const;
    // The incomplete-sync rule: whether the data is wanted now.
    bool WantsDataNow(UINT localUid, const quillbox::orbis::Resource& resource) const;

    // Writes one getResource request for what the resource lacks and
    // appends its receive call; the estimated bytes of the answer. 0 and
    // nothing written when nothing is wanted.
    UINT QueueGetResource(quillbox::orbis::Resource& resource, COrbisCallList& calls);

    // The local uid of the item with the GUID text, 0 for none.
    UINT LocalUid(const std::string& guid) const;

private:
    CQBBase& m_base;
    CNoteStoreClient& m_client;
    const bool m_incompleteSync;
    // Resolved by the first rule test that needs it.
    mutable UINT m_notebook = 0;
};

}  // namespace qbsync
