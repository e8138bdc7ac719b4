#include "qbclient/sync/ondemand/NoteDownloader.h"

#include "qbclient/sync/ondemand/BlockingWait.h"

#include "qbclient/api/clients/StoreClientRequestThreads.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/download/NoteSaver.h"

namespace qbsync {

namespace {

constexpr DWORD kDownloadNoteSliceMs = 30;

}  // namespace

bool CNoteDownloaderDelegate::Execute(CNoteStoreClient& client)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    CQBBaseNoteDatabase database(*base);
    int context = kAccountNoteContext;
    if (m_notebook != 0) {
        if (base->IsBusinessNotebook(m_notebook)) {
            if (!client.ConnectToBusinessShard(&database))
                return false;
        } else if (base->IsInList(m_notebook, base->Aid(AttrDict::LINKED_NOTEBOOKS))) {
            if (!client.ConnectToSharedNotebookShard(&database, m_notebook))
                return false;
            context = static_cast<int>(m_notebook);
        }
    }
    // The saver fetches the note, then its content and resource bodies. The
    // note is stored as the sync stores it: the service's, nothing to send.
    OrbisNoteSaver saver(*base, nullptr, 0, &client);
    m_result.store(saver.SaveNoteByGuid(GuidToStdString(m_guid), context, kSyncCommitFlags));
    return m_result.load() != 0;
}

UINT DownloadNote(const GUID& guid, UINT notebook)
{
    CNoteStoreClientController* controller = CSingletonT<CNoteStoreClientController>::Instance();
    if (!controller)
        return 0;
    CRefCountPtr<CNoteDownloaderDelegate> download(new CNoteDownloaderDelegate(guid, notebook));
    controller->GetRequestThread().AddDelegate(download.Get());
    if (WaitAnsweringIdleCalls(download->GetDoneEvent(), kDownloadNoteSliceMs, nullptr) !=
        BlockingWaitResult::Signalled)
        return 0;
    return download->GetResult();
}

}  // namespace qbsync
