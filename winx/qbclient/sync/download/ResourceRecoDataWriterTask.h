#pragma once
// The two writer tasks of what the service derives from a resource: its
// recognition data with its alternate rendition, and its search text. The
// upload and the search-text retrieval fill them on the sync thread and
// hand them to the database writer once they pass 32 MiB or the pass ends;
// the writer stores each as one transaction.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Types.h"

#include <map>
#include <memory>
#include <string>

class CQBBase;
class CTran;
class CItem;

namespace qbsync {

// A task is handed over as soon as its bodies or texts exceed this.
inline constexpr ULONGLONG kResourceWriterTaskLimit = 0x2000000;

class CSyncResourceRecoDataWriterTask : public CSyncBaseWriterTask {
public:
    struct Entry {
        std::string guid;
        quillbox::orbis::Data recognition;
        quillbox::orbis::Data alternateData;
    };

    // What the service announced without its body is fetched on the writer
    // thread through a connection of the task's own: the pass that filled
    // the task may still be using its connection on the sync thread.
    CSyncResourceRecoDataWriterTask(CQBBase* base, void* context);
    ~CSyncResourceRecoDataWriterTask() override;

    // Replaces an entry of the same uid.
    void AddResource(UINT resourceUid, const quillbox::orbis::Resource& resource);
    // The recognition and alternate bodies held, in bytes.
    ULONGLONG PendingBodySize() const;
    UINT GetCount() const { return static_cast<UINT>(m_pending.size()); }

    bool Execute() override;
    bool WriteResourceRecoData();

private:
    bool UpdateResource(CTran& tran, CItem& item, UINT uid, Entry& entry);
    // Fills `body` from the fetched map, fetching the resource's note once
    // when it is not there; false when the service has no body for it.
    bool FetchBody(UINT uid, const std::string& guid, bool recognition, quillbox::orbis::Data& data);
    bool FetchNoteOf(UINT uid);

    std::unique_ptr<CNoteStoreClient> m_pNoteStore;
    std::map<std::string, Entry> m_fetched;
    std::map<UINT, Entry> m_pending;
};

class CSyncResourceSearchTextWriterTask : public CSyncBaseWriterTask {
public:
    CSyncResourceSearchTextWriterTask(CQBBase* base, void* context);
    ~CSyncResourceSearchTextWriterTask() override;

    // Replaces a text of the same uid.
    void AddText(UINT resourceUid, std::string text);
    // The length of all texts held, in bytes.
    ULONGLONG TextSize() const { return m_size; }
    UINT GetCount() const { return static_cast<UINT>(m_texts.size()); }

    bool Execute() override;
    bool WriteResourceSearchText();

private:
    std::map<UINT, std::string> m_texts;
    ULONGLONG m_size = 0;
};

// Hands a filled task to the database writer (with the calling thread's
// sync-log value) and to `tasks`, whose wait covers it, and lets it go.
template <class Task>
void HandOverWriterTask(CRefCountPtr<Task>& task, CSyncBaseWriterTaskList& tasks)
{
    if (!task)
        return;
    if (CSyncBaseWriter* writer = GetSyncBaseWriter())
        writer->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue());
    tasks.Add(task.Get());
    task.Reset();
}

// What a phase gives the search-text retrieval: its database, the writer
// argument and its connected note store.
struct MissingSearchTextRetrieval {
    CQBBase* base = nullptr;
    void* context = nullptr;
    CNoteStoreClient* noteStore = nullptr;
};

// Asks the service for the search text of every indexable resource of the
// scope (0 account, -1 business, else a linked notebook's uid) that has
// none, and stores them. True when resources were found and every task
// stored; false when none were found or a task failed.
bool RetrieveMissingSearchText(const MissingSearchTextRetrieval& record, int scope);

// The search text of one resource from the service: " " when it has none or
// refused, empty after a service or transport failure (so that it is asked
// for again). False when the resource has no service GUID.
bool FetchResourceSearchText(CQBBase& base, CNoteStoreClient& noteStore, UINT resourceUid, std::string& text);

}  // namespace qbsync
