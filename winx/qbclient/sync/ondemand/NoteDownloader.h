#pragma once
// The download of one note by its GUID, for a note link whose note the
// local database lacks or holds out of date: the note (with its content and
// resources) is fetched on the note-store request thread and stored, and
// the caller waits for it. For a note of a business or linked notebook the
// connection moves to that notebook's shard first.

#include "qbclient/api/clients/NoteStoreClient.h"

#include "platform/Com.h"
#include "platform/Types.h"

#include <atomic>

namespace qbsync {

class CNoteDownloaderDelegate : public CNoteStoreClientDelegate {
public:
    // `notebook`: the local notebook of a note of a business or linked
    // notebook; 0 for a note of the account.
    CNoteDownloaderDelegate(const GUID& guid, UINT notebook) : m_guid(guid), m_notebook(notebook) {}

    // Fetches and stores the note; true when a local note resulted.
    bool Execute(CNoteStoreClient& client) override;
    // The local note; 0 until Execute ends, or when none resulted.
    UINT GetResult() const { return m_result.load(); }

private:
    const GUID m_guid;
    const UINT m_notebook;
    std::atomic<UINT> m_result{0};
};

// Blocks until the note is stored (its local uid) or the download failed or
// the application is shutting down (0). Nothing is shown: the caller
// decides what to tell the user. On the user-interface thread, idle-time
// calls (a sign-in prompt) are answered while it waits.
UINT DownloadNote(const GUID& guid, UINT notebook);

}  // namespace qbsync
