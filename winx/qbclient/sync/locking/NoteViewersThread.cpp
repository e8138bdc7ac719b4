#include "qbclient/sync/locking/NoteViewersThread.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/locking/NoteLockingDelegates.h"
#include "qbclient/sync/locking/NoteViewersController.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qbnotelocking {

using qbsync::SyncLogInfo;

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

const char* NoteWord(size_t count)
{
    return count == 1 ? "note" : "notes";
}

// The idle-time call that hands an answer to the controller.
class NoteLockStatusReporter : public COnIdleDPC {
public:
    NoteLockStatusReporter(std::map<UINT, NoteLockState> states, double expiry)
        : COnIdleDPC(u"NoteLockStatusReporter"), m_states(std::move(states)), m_expiry(expiry)
    {
    }
    void Execute() override
    {
        if (CNoteViewersController* controller = CNoteViewersController::Peek())
            controller->UpdateNotesLockStatus(m_states, m_expiry);
    }

private:
    std::map<UINT, NoteLockState> m_states;
    double m_expiry;
};

}  // namespace

// ---------------------------------------------------------------------------
// The request

void CNoteViewersRequest::Process()
{
    qb::ProcessLogger().LogDebug(u"CNoteViewersRequest::Process: notes.size()=%u\n",
                                 static_cast<UINT>(m_notes.GetCount()));
    CNoteViewersController* controller = CNoteViewersController::Peek();
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!controller || !base || !controller->PrepareRequest(m_notes))
        return;
    CRefCountPtr<CNoteViewersRequestDelegate> delegate(new CNoteViewersRequestDelegate(*base, m_notes));
    qbsync::CNoteStoreClient client;
    qbsync::CQBBaseNoteDatabase database(*base);
    client.ConnectDefault(&database, delegate.Get());
}

// ---------------------------------------------------------------------------
// The delegate

bool CNoteViewersRequestDelegate::Execute(qbsync::CNoteStoreClient& client)
{
    m_client = &client;
    if (!m_base.IsOpen())
        return false;
    std::vector<UINT> personal, business;
    std::map<UINT, std::vector<UINT>> linked;   // notebook -> notes
    std::map<std::string, std::vector<UINT>> shared;  // shard -> notes
    for (UINT uid : m_notes) {
        if (m_base.IsBusinessNote(uid)) {
            business.push_back(uid);
        } else if (m_base.IsInList(uid, m_base.Aid(AttrDict::LINKED_NOTES))) {
            if (const UINT notebook = m_base.GetNoteNotebook(uid))
                linked[notebook].push_back(uid);
        } else if (m_base.IsInList(uid, m_base.Aid(AttrDict::SHARED_NOTES))) {
            const std::string shard = m_base.GetText(uid, m_base.Aid(AttrDict::SHAREDNOTE_SHARDID)).ToUtf8();
            if (!shard.empty())
                shared[shard].push_back(uid);
        } else {
            personal.push_back(uid);
        }
    }
    qbsync::CQBBaseNoteDatabase database(m_base);
    if (!personal.empty() && client.ConnectToAccountShard(&database))
        RequestViewers(personal);
    if (!business.empty() && client.ConnectToBusinessShard(&database))
        RequestViewers(business);
    for (const auto& [notebook, notes] : linked) {
        if (client.ConnectToSharedNotebookShard(&database, notebook))
            RequestViewers(notes);
    }
    for (const auto& [shard, notes] : shared) {
        try {
            client.ResetToAccountToken();
            client.CreateNoteStoreClient(shard, false);
            RequestViewers(notes);
        } catch (...) {
            // One shard's failure leaves the others to be asked.
        }
    }
    return true;
}

bool CNoteViewersRequestDelegate::RequestViewers(const std::vector<UINT>& notes)
{
    if (!m_base.IsOpen() || !m_client)
        return false;
    std::vector<std::string> guids;
    for (UINT uid : notes) {
        GUID guid = GUID_NULL;
        if (!m_base.GetItemGuid(uid, guid) || guid == GUID_NULL)
            continue;
        if (guids.size() == kMaxNotesPerCall) {
            SyncLogInfo(u"Too may note lock statuses requested, limiting to %u", static_cast<UINT>(kMaxNotesPerCall));
            break;
        }
        const std::string text = GuidToStdString(guid);
        guids.push_back(text);
        m_uidOfGuid[text] = uid;
    }
    if (guids.empty())
        return false;
    qbsync::CNoteStoreClient& client = *m_client;
    return CallWithClientHandlers(
        client,
        [&] {
            const std::string address = qbsync::SyncContext().GetHost() + "/orbis/note/" + client.GetShardId();
            SyncLogInfo(u"Retrieving lock status for %u %S from \"%S\"", static_cast<UINT>(guids.size()),
                        NoteWord(guids.size()), address.c_str());
            std::map<std::string, quillbox::orbis::NoteLockStatus> result;
            client.getViewersForNotes(result, guids);
            SyncLogInfo(u"* %u %S returned", static_cast<UINT>(result.size()), NoteWord(result.size()));
            double expiry = 0;
            if (!result.empty()) {
                uint32_t smallest = std::numeric_limits<uint32_t>::max();
                for (const auto& [guid, status] : result)
                    smallest = std::min(smallest, static_cast<uint32_t>(status.refreshIntervalMillis));
                if (smallest != std::numeric_limits<uint32_t>::max())
                    expiry = GetCurrentUtcDate() + smallest / kMillisecondsPerDay;
            }
            // A note the answer leaves out has no holder and no viewers.
            for (const std::string& guid : guids) {
                if (!result.count(guid))
                    result[guid] = quillbox::orbis::NoteLockStatus();
            }
            DeliverResult(result, expiry);
        },
        u"Unknown exception while processing note viewers request");
}

void CNoteViewersRequestDelegate::DeliverResult(const std::map<std::string, quillbox::orbis::NoteLockStatus>& result,
                                                double expiry)
{
    std::map<UINT, NoteLockState> states;
    for (const auto& [guid, status] : result) {
        const auto found = m_uidOfGuid.find(guid);
        if (found == m_uidOfGuid.end())
            continue;
        NoteLockState state;
        state.FromNoteLockStatus(status);
        states[found->second] = state;
    }
    QueueOnIdle(new NoteLockStatusReporter(std::move(states), expiry));
}

// ---------------------------------------------------------------------------
// The thread

CNoteViewersThread::CNoteViewersThread() : CFifoRequestThread(u"noteViewersThread") {}

bool CNoteViewersThread::IsNoteBeingAsked(UINT noteUid) const
{
    return AnyPending([&](const CNoteViewersRequest& request) { return request.GetNotes().Contains(noteUid); });
}

}  // namespace qbnotelocking
