#include "qbclient/sync/workspaces/SendBusinessWorkspaceViewedEventDelegate.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

namespace qbsync {

namespace {
constexpr int32_t kPermissionDenied = 3;
}

CSendBusinessWorkspaceViewedEventDelegate::CSendBusinessWorkspaceViewedEventDelegate(CQBBase* database,
                                                                                     const GUID& workspaceGuid)
    : m_pDatabase(database), m_workspaceGuid(workspaceGuid)
{
    SyncLogDebug(u"CSendBusinessWorkspaceViewedEventDelegate::ctor: %08x\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CSendBusinessWorkspaceViewedEventDelegate::~CSendBusinessWorkspaceViewedEventDelegate()
{
    SyncLogDebug(u"CSendBusinessWorkspaceViewedEventDelegate::dtor: %08x\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

bool CSendBusinessWorkspaceViewedEventDelegate::Execute(CUtilityStoreClient& client)
{
    m_pClient = &client;
    if (!m_pDatabase)
        return false;
    CQBBaseNoteDatabase database(*m_pDatabase);
    if (!client.ConnectToBusinessShard(&database))
        return false;
    try {
        client.sendWorkspaceViewedEvent(GuidToStdString(m_workspaceGuid));
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        if (failure.errorCode != kPermissionDenied || failure.parameter != "authenticationToken")
            throw;
        SyncLogError(u"Unable to set workspace as viewed. Permission Denied.");
    }
    return true;
}

}  // namespace qbsync
