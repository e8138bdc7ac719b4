#include "qbclient/sync/base/SyncActivity.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncTask.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include "platform/Clock.h"

#include <bit>

namespace qbsync {

namespace {

// A list member's back link to its list, and a note's link to its notebook.
constexpr UINT kListLinkAfl = 0xA0;
constexpr UINT kNotebookLinkAfl = 0x90;

ULONGLONG DateBits(double date)
{
    return std::bit_cast<ULONGLONG>(date);
}

double DateOf(const CItem* item, UINT aid)
{
    double date = 0;
    if (!item->GetDateAttr(aid, date))
        return 0;
    return date;
}

}  // namespace

SyncActivityReporter::SyncActivityReporter(CQBBase* database, const CString& conflictNotebookName)
    : m_base(database), m_listener(nullptr), m_conflictNotebookName(conflictNotebookName)
{
    if (CSyncContext* context = CSingletonT<CSyncContext>::Instance())
        m_listener = context->m_activityLogCallback.load();
}

int SyncActivityReporter::ActionFromState(int itemState)
{
    switch (itemState) {
    case CItem::stateCreated:
        return SYNC_ACTIVITY_ADDED;
    case CItem::stateChanged:
        return SYNC_ACTIVITY_CHANGED;
    case CItem::stateKilled:
        return SYNC_ACTIVITY_REMOVED;
    default:
        return SYNC_ACTIVITY_NONE;
    }
}

ActivityLogEntry SyncActivityReporter::Build(int kind, int action, CTran& tran, CItem* item) const
{
    ActivityLogEntry entry;
    entry.id = 0;
    entry.time = GetCurrentUtcDate();
    entry.kind = static_cast<BYTE>(kind);
    entry.action = static_cast<BYTE>(action);
    entry.itemUid = item->GetUid();

    CQBBase& base = *m_base;
    if (kind == SYNC_ACTIVITY_NOTE) {
        // A note in the trash remembers its notebook in NOTEBOOKOLD.
        const UINT trash = base.Aid(AttrDict::DELETED_NOTES);
        const UINT link = base.Aid(item->HasLink(trash, kListLinkAfl, trash) ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK);
        std::vector<UINT> notebooks;
        if (item->GetLinks(link, kNotebookLinkAfl, notebooks))
            base.GetItemNameInTran(tran, notebooks.front(), entry.texts[SYNC_ACTIVITY_TEXT_NOTEBOOK_NAME], false);
    }

    CString& name = entry.texts[SYNC_ACTIVITY_TEXT_NAME];
    base.GetLoadedItemName(item, name, true);
    entry.value1 = DateBits(DateOf(item, base.Aid(AttrDict::DATE_CREATED)));
    entry.value2 = DateOf(item, base.Aid(AttrDict::DATE_UPDATED));
    entry.value3 = DateBits(DateOf(item, base.Aid(AttrDict::DATE_DELETED)));
    item->GetTextAttr(base.Aid(AttrDict::LASTEDITEDBY), entry.texts[SYNC_ACTIVITY_TEXT_LAST_EDITED_BY]);

    if (action == SYNC_ACTIVITY_CHANGED) {
        const CString stored = base.GetItemNameString(item->GetUid(), false);
        if (stored != name)
            entry.texts[SYNC_ACTIVITY_TEXT_PREVIOUS_NAME] = stored;
    }
    if (action == SYNC_ACTIVITY_CONFLICT) {
        CXMLDocument details;
        if (details.CreateRoot(u"ConflictingChanges")) {
            const CString notebook =
                m_conflictNotebookName.IsEmpty() ? CString(kDefaultConflictNotebookName) : m_conflictNotebookName;
            details.GetRoot()->AddAttribute(u"ConflictingChangesNotebookName", notebook);
            CString& text = entry.texts[SYNC_ACTIVITY_TEXT_DETAILS];
            if (!details.ToString(text, 0))
                text.Empty();  // no details rather than cut ones
        }
    }
    return entry;
}

void SyncActivityReporter::Report(int kind, int action, CTran& tran, CItem* item, ISyncActivityObserver* observer)
{
    if (!m_listener || !item || !m_base)
        return;
    const ActivityLogEntry entry = Build(kind, action, tran, item);
    if (observer)
        observer->OnItemActivity(item, entry);
    m_listener->AddActivityLogEntry(entry);
}

void SyncActivityReporter::ReportFromState(int kind, CTran& tran, CItem* item, ISyncActivityObserver* observer)
{
    if (!item)
        return;
    Report(kind, ActionFromState(item->GetState()), tran, item, observer);
}

CSyncTaskCompletionNotice::CSyncTaskCompletionNotice(CSyncTask& task, ISyncTaskObserver* observer)
    : m_task(task), m_observer(observer)
{
    if (m_observer)
        m_observer->OnSyncTaskStarted(&m_task);
}

CSyncTaskCompletionNotice::~CSyncTaskCompletionNotice()
{
    if (m_observer)
        m_observer->OnSyncTaskFinished(&m_task);
    SetEvent(m_task.GetDoneEvent());
}

}  // namespace qbsync
