#include "qbclient/sync/ondemand/NoteDownloader.h"

#include "qbclient/sync/ondemand/BlockingWait.h"

#include "qbclient/api/clients/StoreClientRequestThreads.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/download/NoteSaver.h"

namespace qbsync {

namespace {

constexpr DWORD kDownloadNoteSliceMs = 30;

// Fetches the whole note from the connected note store and stores it as the
// sync does. The note saver's own fetch by GUID is to take this place.
UINT FetchAndSaveNote(CQBBase& base, CNoteStoreClient& client, const GUID& guid, int context)
{
    quillbox::orbis::NoteResultSpec spec;
    spec.__set_includeContent(true);
    spec.__set_includeResourcesData(true);
    spec.__set_includeResourcesRecognition(true);
    spec.__set_includeResourcesAlternateData(true);
    spec.__set_includeSharedNotes(true);
    spec.__set_includeNoteAppDataValues(true);
    spec.__set_includeResourceAppDataValues(true);
    quillbox::orbis::Note note;
    client.getNoteWithResultSpec(note, GuidToStdString(guid), spec);

    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    OrbisNoteSaver saver(base, nullptr);
    CItem* item = saver.SaveNoteInTran(tran, note, context);
    const UINT uid = item ? item->GetUid() : 0;
    return uid != 0 && CommitSyncTransaction(tran, u"OrbisNoteSaver#SaveNote", 0) ? uid : 0;
}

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
    m_result.store(FetchAndSaveNote(*base, client, m_guid, context));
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
