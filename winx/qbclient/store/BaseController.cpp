// CBaseController: listeners, change sets and change reports.

#include "qbclient/store/BaseController.h"

#include "qbclient/store/Base.h"
#include "qbclient/store/BaseChangeReport.h"
#include "qbclient/store/BaseLastError.h"
#include "qbclient/store/CommitNotification.h"
#include "qbclient/store/Tran.h"

#include "qbclient/core/Logger.h"
#include "qbclient/core/OnIdleHandler.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace {

constexpr UINT kResourceType = 4;
constexpr size_t kNotesKind = 11;  // the row of notes in kBaseNotificationKinds

unsigned AddressText(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

// What a triple of report kinds (created, updated, deleted) stands for.
struct ReportedKind {
    size_t notificationKind;  // row of kBaseNotificationKinds
    std::initializer_list<WellKnownList> lists;
};

const std::array<ReportedKind, 14> kReportedKinds = {{
    {6, {WellKnownList::Notebooks, WellKnownList::LinkedNotebooks}},
    {7, {WellKnownList::NotebookGroupspaceNotebooks}},
    {8, {WellKnownList::Categories, WellKnownList::LinkedTags}},
    {9, {WellKnownList::Queries}},
    {10, {WellKnownList::SavedSearches}},
    {11,
     {WellKnownList::ActiveNotes, WellKnownList::DeletedNotes, WellKnownList::LinkedNotes,
      WellKnownList::DeletedLinkedNotes, WellKnownList::SharedNotes}},
    {12, {WellKnownList::NoteGroupspaceNotes}},
    {13, {WellKnownList::Resources}},
    {0, {WellKnownList::Workspaces}},
    {1, {WellKnownList::WorkspaceInvitations}},
    {2, {WellKnownList::WorkspaceMemberships}},
    {3, {WellKnownList::Groupspaces}},
    {4, {WellKnownList::GroupspaceInvitations}},
    {5, {WellKnownList::GroupspaceMemberships}},
}};

}  // namespace

CBaseController::CBaseController()
{
    QB_LOG_DEBUG(u"CBaseController::ctor: %08x", AddressText(this));
}

CBaseController::~CBaseController()
{
    QB_LOG_DEBUG(u"CBaseController::dtor: %08x", AddressText(this));
    SetDatabase(nullptr);
}

// ---- the note database ----

void CBaseController::SetDatabase(CBase* database)
{
    CBase* previous = m_database.exchange(database, std::memory_order_acq_rel);
    if (previous && previous->GetDefaultTranCallback() == this)
        previous->SetDefaultTranCallback(nullptr);
    if (database)
        database->SetDefaultTranCallback(this);
}

bool CBaseController::IsDatabaseOpen() const
{
    CBase* database = GetDatabase();
    return database && database->IsOpen();
}

// ---- listeners ----

bool CBaseController::AddListener(IBaseNotificationListener* listener, const char16_t* name, DWORD interestMask)
{
    if (!listener)
        return false;
    listener->SetInterestMask(interestMask);
    CCriticalSectionScope scope(m_baseListeners.GetSection());
    m_listenerNames.SetName(listener, name);
    return m_baseListeners.Add(listener);
}

bool CBaseController::RemoveListener(IBaseNotificationListener* listener)
{
    CCriticalSectionScope scope(m_baseListeners.GetSection());
    m_listenerNames.MarkDeleted(listener);
    return m_baseListeners.Remove(listener);
}

bool CBaseController::AddControllerListener(IBaseControllerNotificationListener* listener)
{
    return m_controllerListeners.Add(listener);
}

bool CBaseController::RemoveControllerListener(IBaseControllerNotificationListener* listener)
{
    return m_controllerListeners.Remove(listener);
}

std::vector<IBaseNotificationListener*> CBaseController::BaseNotificationListenersVector()
{
    std::vector<IBaseNotificationListener*> listeners = m_baseListeners.Snapshot();
    QB_LOG_DEBUG(u"CBaseController::BaseNotificationListenersVector: %u listeners",
                 static_cast<UINT>(listeners.size()));
    return listeners;
}

std::vector<IBaseControllerNotificationListener*> CBaseController::BaseControllerNotificationListenersVector()
{
    std::vector<IBaseControllerNotificationListener*> listeners = m_controllerListeners.Snapshot();
    QB_LOG_DEBUG(u"CBaseController::BaseControllerNotificationListenersVector: %u listeners",
                 static_cast<UINT>(listeners.size()));
    return listeners;
}

// ---- deliveries ----

void CBaseController::DeliverChanges(IBaseNotificationListener& listener, const CommitNotification& notification)
{
    const DWORD interest = listener.GetInterestMask();
    if ((interest & BASE_INTEREST_CHANGES) == 0)
        return;
    DWORD remaining = notification.GetChangedKinds();
    for (size_t row = 0; row < kBaseNotificationKindCount && remaining != 0; ++row) {
        const BaseNotificationKind& kind = kBaseNotificationKinds[row];
        const DWORD changedBit = DWORD{1} << kind.changedBit;
        if ((remaining & changedBit) == 0)
            continue;
        remaining &= ~changedBit;
        if ((interest & (DWORD{1} << kind.interestBit)) == 0)
            continue;
        const std::pair<CommitNotification::Change, BaseNotificationKind::Operation> calls[] = {
            {CommitNotification::Created, kind.created},
            {CommitNotification::Updated, kind.updated},
            {CommitNotification::Deleted, kind.deleted},
        };
        for (const auto& [change, operation] : calls) {
            const CUidVector& uids = notification.GetUids(row, change);
            if (uids.IsEmpty())
                continue;
            // A listener may leave (and be destroyed) inside any call.
            if (m_baseListeners.IsRemoved(&listener))
                return;
            (listener.*operation)(uids, notification.GetCommitFlags());
        }
    }
}

void CBaseController::DeliverCommitNotification(const CommitNotification& notification)
{
    if (!IsDatabaseOpen())
        return;
    m_baseListeners.Deliver(
        [&](IBaseNotificationListener& listener) { DeliverChanges(listener, notification); });
}

void CBaseController::DeliverBaseOpened()
{
    m_baseListeners.Deliver([](IBaseNotificationListener& listener) {
        if ((listener.GetInterestMask() & BASE_INTEREST_OPENED) != 0)
            listener.OnBaseOpened();
    });
}

void CBaseController::DeliverBaseClosing()
{
    m_baseListeners.Deliver([](IBaseNotificationListener& listener) {
        if ((listener.GetInterestMask() & BASE_INTEREST_CLOSING) != 0)
            listener.OnBaseClosing();
    });
}

void CBaseController::DeliverControllerBaseOpened()
{
    m_controllerListeners.Deliver(
        [](IBaseControllerNotificationListener& listener) { listener.OnBaseControllerBaseOpened(); });
}

void CBaseController::DeliverControllerBaseFullyOpened()
{
    m_controllerListeners.Deliver(
        [](IBaseControllerNotificationListener& listener) { listener.OnBaseControllerBaseFullyOpened(); });
}

// ---- the change set of a commit ----

void CBaseController::OnTranCommitting(CTran*, DWORD) {}

void CBaseController::OnTranProgress(CTran*, UINT, UINT, UINT) {}

void CBaseController::OnCommitFailed(CTran* transaction, DWORD failCode, DWORD_PTR)
{
    QB_LOG_DEBUG(u"CBaseController::OnCommitFailed: code=0x%x %s", failCode, transaction->GetErrorText());
}

void CBaseController::AddNoteOfResource(CTran& transaction, CItem& resource, CommitNotification& notification)
{
    IBaseChangeModel* model = GetChangeModel();
    UINT noteUid = 0;
    if (!model || !model->GetResourceNote(resource, noteUid) || noteUid == 0)
        return;
    if (transaction.GetKilledItems().Items().count(noteUid) != 0)
        return;  // reported as deleted
    const auto& loaded = transaction.GetLoadedItems().Items();
    if (const auto found = loaded.find(noteUid); found != loaded.end()) {
        const int state = found->second->GetState();
        if (state == CItem::stateCreated || state == CItem::stateChanged || state == CItem::stateKilled)
            return;  // reported for itself
    } else if (!transaction.GetStore()->ItemExists(noteUid)) {
        return;
    }
    notification.Add(kNotesKind, CommitNotification::Updated, noteUid);
}

void CBaseController::OnTranCommitted(CTran* transaction, DWORD commitFlags)
{
    if ((commitFlags & TRAN_COMMIT_NO_HOOKS) != 0)
        return;
    CBaseLastErrorKeeper keep;  // the reads below must not change what the commit left
    auto notification = std::make_unique<CommitNotification>(commitFlags);
    bool anyChange = false;

    for (const auto& [uid, item] : transaction->GetLoadedItems().Items()) {
        const int state = item->GetState();
        if (item->GetType() == 0 || (state != CItem::stateCreated && state != CItem::stateChanged))
            continue;
        anyChange = true;
        const int kind = BaseNotificationKindOfType(item->GetType());
        if (kind < 0)
            continue;
        notification->Add(static_cast<size_t>(kind),
                          state == CItem::stateCreated ? CommitNotification::Created : CommitNotification::Updated,
                          uid);
        if ((item->GetType() & 0xFF) == kResourceType)
            AddNoteOfResource(*transaction, *item, *notification);
    }
    for (const auto& [uid, item] : transaction->GetKilledItems().Items()) {
        if (item->GetType() == 0 || item->GetState() != CItem::stateKilled)
            continue;
        anyChange = true;
        const int kind = BaseNotificationKindOfType(item->GetType());
        if (kind >= 0)
            notification->Add(static_cast<size_t>(kind), CommitNotification::Deleted, uid);
    }
    if (anyChange)
        QueueOnIdle(notification.release());
}

// ---- changes of other processes ----

void CBaseController::ReportBaseChanges(const BYTE* payload, size_t size)
{
    BaseChangeReport report;
    if (!IsDatabaseOpen() || !ParseBaseChangeReport(payload, size, report))
        return;
    IBaseChangeModel* model = GetChangeModel();
    GUID identity = GUID_NULL;
    if (!model || !model->GetIdentityGuid(identity) || identity != report.databaseGuid)
        return;
    if (report.kind < kBaseChangeReportFirstKind || report.kind > kBaseChangeReportLastKind)
        return;
    const ReportedKind& reported = kReportedKinds[(report.kind - 1) / 3];
    const auto change = static_cast<CommitNotification::Change>((report.kind - 1) % 3);

    auto notification = std::make_unique<CommitNotification>(kReportedChangesFlags);
    for (UINT uid : report.uids) {
        for (WellKnownList list : reported.lists) {
            if (model->IsInList(uid, list)) {
                notification->Add(reported.notificationKind, change, uid);
                break;
            }
        }
    }
    QueueOnIdle(notification.release());
}

bool CBaseController::SendBaseChanges(UINT reportKind, const std::vector<UINT>& uids)
{
    IBaseChangeReporter* reporter = m_changeReporter.load();
    IBaseChangeModel* model = GetChangeModel();
    BaseChangeReport report;
    report.kind = reportKind;
    report.uids = uids;
    if (!reporter || !model || !IsDatabaseOpen() || !model->GetIdentityGuid(report.databaseGuid))
        return false;
    CBuffer payload;
    return BuildBaseChangeReport(report, payload) && reporter->SendBaseChangeReport(payload.GetData(), payload.GetSize());
}
