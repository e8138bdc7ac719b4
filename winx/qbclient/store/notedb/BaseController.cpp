// CBaseController: listeners, change sets, change reports and the note
// database's callbacks.

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/notedb/BaseChangeReport.h"
#include "qbclient/store/notedb/OpenDatabaseProgress.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/CommitNotification.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/app/base/logging/AppLogViewerModel.h"
#include "qbclient/app/base/program/ProgramTexts.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/core/system/RegistryStore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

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

// What the user sees of a database that opens when nobody shows anything.
class CHeadlessBaseUi final : public IBaseUi {};

CHeadlessBaseUi& HeadlessUi()
{
    static CHeadlessBaseUi ui;
    return ui;
}

// How many crash reports a kind of database fault may cause per user; 0 for
// the kinds that are only logged.
DWORD CrashReportLimit(DWORD kind)
{
    switch (kind) {
    case 1:
        return 1;
    case 2:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

CBaseController::CBaseController()
{
    QB_LOG_DEBUG(u"CBaseController::ctor: %08x", AddressText(this));
    // The log report names the open database ("User:").
    SetAppLogReportProvider("database", [this](AppLogReportFacts& facts) { TryGetDatabaseName(facts.databaseName); });
}

CBaseController::~CBaseController()
{
    QB_LOG_DEBUG(u"CBaseController::dtor: %08x", AddressText(this));
    SetAppLogReportProvider("database", nullptr);
    SetDatabase(nullptr);
}

// ---- the note database ----

void CBaseController::SetDatabase(CQBBase* database)
{
    Attach(database, database);
}

void CBaseController::SetDatabase(CBase* store)
{
    Attach(store, nullptr);
}

void CBaseController::Attach(CBase* store, CQBBase* noteDatabase)
{
    CQBBase* previousNoteDatabase = m_noteDatabase.exchange(noteDatabase, std::memory_order_acq_rel);
    CBase* previous = m_database.exchange(store, std::memory_order_acq_rel);
    if (previousNoteDatabase && previousNoteDatabase != noteDatabase) {
        previousNoteDatabase->RemoveCallback(this);
        IBaseChangeModel* previousModel = &previousNoteDatabase->GetChangeModel();
        m_changeModel.compare_exchange_strong(previousModel, nullptr);
    }
    if (previous && previous != store && previous->GetDefaultTranCallback() == this)
        previous->SetDefaultTranCallback(nullptr);
    if (store)
        store->SetDefaultTranCallback(this);
    if (noteDatabase) {
        noteDatabase->AddCallback(this);
        SetChangeModel(&noteDatabase->GetChangeModel());
    }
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
    CCriticalSectionScope scope(m_baseListeners.GetSection());
    std::vector<IBaseNotificationListener*> listeners = m_baseListeners.Snapshot();
    QB_LOG_DEBUG(u"CBaseController::BaseNotificationListenersVector: %u listeners",
                 static_cast<UINT>(listeners.size()));
    return listeners;
}

std::vector<IBaseControllerNotificationListener*> CBaseController::BaseControllerNotificationListenersVector()
{
    CCriticalSectionScope scope(m_controllerListeners.GetSection());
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
    m_baseListeners.Deliver([this] { return BaseNotificationListenersVector(); },
                            [&](IBaseNotificationListener& listener) { DeliverChanges(listener, notification); });
}

void CBaseController::DeliverBaseOpened()
{
    m_baseListeners.Deliver([this] { return BaseNotificationListenersVector(); },
                            [](IBaseNotificationListener& listener) {
                                if ((listener.GetInterestMask() & BASE_INTEREST_OPENED) != 0)
                                    listener.OnBaseOpened();
                            });
}

void CBaseController::DeliverBaseClosing()
{
    m_baseListeners.Deliver([this] { return BaseNotificationListenersVector(); },
                            [](IBaseNotificationListener& listener) {
                                if ((listener.GetInterestMask() & BASE_INTEREST_CLOSING) != 0)
                                    listener.OnBaseClosing();
                            });
}

void CBaseController::DeliverControllerBaseOpened()
{
    m_controllerListeners.Deliver(
        [this] { return BaseControllerNotificationListenersVector(); },
        [](IBaseControllerNotificationListener& listener) { listener.OnBaseControllerBaseOpened(); });
}

void CBaseController::DeliverControllerBaseFullyOpened()
{
    m_controllerListeners.Deliver(
        [this] { return BaseControllerNotificationListenersVector(); },
        [](IBaseControllerNotificationListener& listener) { listener.OnBaseControllerBaseFullyOpened(); });
}

// ---- the note database's callbacks ----

IBaseUi& CBaseController::Ui() const
{
    IBaseUi* ui = m_ui.load();
    return ui ? *ui : HeadlessUi();
}

CString CBaseController::StorePath(CTran* tran) const
{
    if (tran && tran->GetStore())
        return tran->GetStore()->GetDatabasePath();
    CBase* database = GetDatabase();
    return database ? database->GetDatabasePath() : CString();
}

void CBaseController::AddOpeningDelegate(std::shared_ptr<IOpenDelegate> delegate)
{
    if (delegate && std::find(m_openingDelegates.begin(), m_openingDelegates.end(), delegate) == m_openingDelegates.end())
        m_openingDelegates.push_back(std::move(delegate));
}

void CBaseController::AddOpenedDelegate(std::shared_ptr<IOpenDelegate> delegate)
{
    if (delegate && std::find(m_openedDelegates.begin(), m_openedDelegates.end(), delegate) == m_openedDelegates.end())
        m_openedDelegates.push_back(std::move(delegate));
}

void CBaseController::OnBaseUpgrade(CTran* tran, bool*)
{
    QB_LOG_DEBUG(u"CBaseController::OnBaseUpgrade: %s", StorePath(tran).GetString());
}

void CBaseController::OnBaseOpening(CQBBase* base, bool* deny)
{
    QB_LOG_DEBUG(u"CBaseController::OnBaseOpening: %s", base->GetDatabasePath().GetString());
    // Every step is let go after this open, whatever it answers; steps
    // added meanwhile wait for the next open.
    const auto delegates = std::exchange(m_openingDelegates, {});
    for (const auto& delegate : delegates) {
        if (!delegate->Run(*base)) {
            *deny = true;
            return;
        }
    }
    AppHooks().LoadAccountContext();
}

void CBaseController::OnBaseOpened(CQBBase* base)
{
    QB_LOG_DEBUG(u"CBaseController::OnBaseOpened: %s", base->GetDatabasePath().GetString());
    // Only the database this controller serves is brought up to date here.
    if (base == GetNoteDatabase())
        FinalizeOpenDatabase();
    const auto delegates = std::exchange(m_openedDelegates, {});
    for (const auto& delegate : delegates) {
        if (!delegate->Run(*base))
            return;
    }
    DeliverControllerBaseOpened();
    CBlockProfiler profiler(u"CBaseController::DeliverBaseOpenedNotifications: executed in ", u"\n");
    DeliverBaseOpened();
}

void CBaseController::OnBaseClosing(CQBBase* base)
{
    QB_LOG_DEBUG(u"CBaseController::OnBaseClosing: %s", base->GetDatabasePath().GetString());
    CBlockProfiler profiler(u"CBaseController::DeliverBaseClosingNotifications: executed in ", u"\n");
    DeliverBaseClosing();
}

void CBaseController::OnBaseQuotaExceeded(CQBBase* base)
{
    QB_LOG_DEBUG(u"CBaseController::OnBaseQuotaExceeded: %s", base->GetDatabasePath().GetString());
}

void CBaseController::OnBaseTranCommitted(CTran* tran, DWORD)
{
    QB_LOG_DEBUG(u"CBaseController::OnBaseTranCommitted: %s", StorePath(tran).GetString());
}

void CBaseController::OnBaseException(CTran* tran, DWORD, const char16_t* message, DWORD kind)
{
    QB_LOG_DEBUG(u"CBaseController::OnBaseException: %s", StorePath(tran).GetString());
    const DWORD limit = CrashReportLimit(kind);
    IBaseCrashReporter* reporter = m_crashReporter.load();
    CRegistryStore options;
    if (limit == 0 || !options.SetPath(kOptionsKeyPart1, kOptionsKeyPart2, kOptionsKeyPart3))
        return;
    CString name;
    name.Format(u"BadBeefReported%u", kind);
    DWORD reported = 0;
    options.ReadDword(reported, name.GetString(), nullptr, true);
    // Without a crash reporter nothing is reported, and nothing is counted.
    if (reported >= limit || !reporter)
        return;
    options.WriteDword(reported + 1, name.GetString());
    reporter->ReportBaseException(BASE_EXCEPTION_CODE, message ? message : u"");
}

void CBaseController::OnBaseEvent(const char16_t* name, const char16_t* detail)
{
    const CString event(name ? name : u"");
    const CString about(detail ? detail : u"");
    QB_LOG_DEBUG(u"CBaseController::OnBaseEvent: %s %s", event.GetString(), about.GetString());
    CString key, suffix;
    if (event == u"attrIndexCreate") {
        key = u"OpenDatabaseProgress_InitializingIndexTables";
        suffix.Format(u" (%s)", about.GetString());
    } else if (event == u"applyFixups") {
        key = u"OpenDatabaseProgress_ApplyingFixups";
    } else if (event == u"notifyBaseOpen") {
        key = u"OpenDatabaseProgress_OpeningDatabase";
    } else {
        return;
    }
    Ui().SetOpenProgressText(key.GetString(), suffix.GetString());
    if (COpenDatabaseProgress* progress = COpenDatabaseProgress::Instance())
        progress->SetText(GetOpenProgressText(key) + suffix);
}

// ---- the change set of a commit ----

void CBaseController::OnTranCommitting(CTran*, DWORD) {}

void CBaseController::OnTranProgress(CTran*, UINT, UINT, UINT) {}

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
