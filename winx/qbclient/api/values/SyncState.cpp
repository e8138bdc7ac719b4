#include "qbclient/api/values/SyncState.h"

#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/Lock.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include <cstring>

namespace qbsync {

namespace {

constexpr DWORD kSaveToContainersCommitFlags = 0x47;

// Offsets of the record.
enum RecordOffset : size_t {
    kCurrentTime = 8,
    kFullSyncBefore = 16,
    kUpdateCount = 24,
    kUploaded = 32,
    kUserLastUpdated = 40,
    kUserMaxMessageEventId = 48,
    kBusinessSummaryUpdated = 56,
    kCommunicationEngineUpdateId = 64,
    kCurrentDevicesUsed = 68,
    kShowChoiceScreen = 72,
    kSyncStateIntervalMillis = 88,
    kUpdateNoteWhenIdleForMillis = 96,
    kUpdateNoteDuringEditIntervalMillis = 104,
    kRateFlags = 112,
    kBusinessUsersUpdateCount = 120,
    kSetFlags = 128,
};

// The set-flags, one byte each from kSetFlags on.
enum SetFlag : size_t {
    kUploadedSet = kSetFlags,
    kUserLastUpdatedSet,
    kUserMaxMessageEventIdSet,
    kBusinessSummaryUpdatedSet,
    kCommunicationEngineUpdateIdSet,
    kCurrentDevicesUsedSet,
    kShowChoiceScreenSet,
    kClientSyncRateConfigSet,
    kBusinessUsersUpdateCountSet,
};

template <class T>
void Put(BYTE* record, size_t offset, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        record[offset + i] = static_cast<BYTE>(static_cast<std::uint64_t>(value) >> (8 * i));
}

// Reads a field that ends within the record's first `size` bytes.
class CRecordReader {
public:
    CRecordReader(const BYTE* record, size_t size) : m_record(record), m_size(std::min(size, kSyncStateRecordSize)) {}

    template <class T>
    bool Get(size_t offset, T& value) const
    {
        if (offset + sizeof(T) > m_size)
            return false;
        std::uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<std::uint64_t>(m_record[offset + i]) << (8 * i);
        value = static_cast<T>(bits);
        return true;
    }
    bool Flag(size_t offset) const { return offset < m_size && m_record[offset] != 0; }

private:
    const BYTE* m_record;
    size_t m_size;
};

// The item that keeps `container`'s record, with the attribute; false for
// an item in none of the container lists.
bool FindRecordHolder(CQBBase& base, UINT container, UINT& item, UINT& aid)
{
    if (container == kAccountSyncState || container == kBusinessSyncState) {
        item = base.GetBaseItemUid();
        aid = base.Aid(container == kAccountSyncState ? AttrDict::SYNC_STATE : AttrDict::BUSINESS_SYNCSTATE);
        return true;
    }
    for (AttrDict list : {AttrDict::LINKED_NOTEBOOKS, AttrDict::WORKSPACES, AttrDict::GROUPSPACES}) {
        if (base.IsInList(container, base.Aid(list))) {
            item = container;
            aid = base.Aid(AttrDict::SYNC_STATE);
            return true;
        }
    }
    return false;
}

bool SaveToItems(CQBBase& base, const quillbox::orbis::SyncState& state, const std::vector<UINT>& items,
                 const char16_t* name)
{
    const auto record = EncodeSyncStateRecord(state);
    const UINT aid = base.Aid(AttrDict::SYNC_STATE);
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base, name);
    for (UINT item : items) {
        if (!base.SetBlobInTran(tran, item, aid, record.data(), static_cast<UINT>(record.size())))
            return false;  // the transaction is abandoned unwritten
    }
    return tran.Commit(kSaveToContainersCommitFlags);
}

// The business's containers that `sql` selects; true without saving when
// the query cannot run.
bool SaveToQueried(CQBBase& base, const quillbox::orbis::SyncState& state, const char16_t* sql, const char16_t* name)
{
    const UINT business = base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_ID));
    std::vector<UINT> items;
    if (!QueryUids(base, sql, {business}, items) || items.empty())
        return true;
    return SaveToItems(base, state, items, name);
}

}  // namespace

std::array<BYTE, kSyncStateRecordSize> EncodeSyncStateRecord(const quillbox::orbis::SyncState& state)
{
    std::array<BYTE, kSyncStateRecordSize> record{};
    BYTE* r = record.data();
    Put(r, kCurrentTime, state.currentTime);
    Put(r, kFullSyncBefore, state.fullSyncBefore);
    Put(r, kUpdateCount, state.updateCount);
    Put(r, kUploaded, state.uploaded);
    Put(r, kUserLastUpdated, state.userLastUpdated);
    Put(r, kUserMaxMessageEventId, state.userMaxMessageEventId);
    Put(r, kBusinessSummaryUpdated, state.businessSummaryUpdated);
    Put(r, kCommunicationEngineUpdateId, state.communicationEngineUpdateId);
    Put(r, kCurrentDevicesUsed, state.currentDevicesUsed);
    r[kShowChoiceScreen] = state.showChoiceScreen ? 1 : 0;
    const auto& rates = state.clientSyncRateConfig;
    Put(r, kSyncStateIntervalMillis, rates.syncStateIntervalMillis);
    Put(r, kUpdateNoteWhenIdleForMillis, rates.updateNoteWhenIdleForMillis);
    Put(r, kUpdateNoteDuringEditIntervalMillis, rates.updateNoteDuringEditIntervalMillis);
    r[kRateFlags + 0] = rates.__isset.syncStateIntervalMillis;
    r[kRateFlags + 1] = rates.__isset.updateNoteWhenIdleForMillis;
    r[kRateFlags + 2] = rates.__isset.updateNoteDuringEditIntervalMillis;
    Put(r, kBusinessUsersUpdateCount, state.businessUsersUpdateCount);
    const auto& set = state.__isset;
    r[kUploadedSet] = set.uploaded;
    r[kUserLastUpdatedSet] = set.userLastUpdated;
    r[kUserMaxMessageEventIdSet] = set.userMaxMessageEventId;
    r[kBusinessSummaryUpdatedSet] = set.businessSummaryUpdated;
    r[kCommunicationEngineUpdateIdSet] = set.communicationEngineUpdateId;
    r[kCurrentDevicesUsedSet] = set.currentDevicesUsed;
    r[kShowChoiceScreenSet] = set.showChoiceScreen;
    r[kClientSyncRateConfigSet] = set.clientSyncRateConfig;
    r[kBusinessUsersUpdateCountSet] = set.businessUsersUpdateCount;
    return record;
}

void DecodeSyncStateRecord(const BYTE* record, size_t size, quillbox::orbis::SyncState& state)
{
    state = quillbox::orbis::SyncState();
    const CRecordReader in(record, size);
    in.Get(kCurrentTime, state.currentTime);
    in.Get(kFullSyncBefore, state.fullSyncBefore);
    in.Get(kUpdateCount, state.updateCount);
    in.Get(kUploaded, state.uploaded);
    in.Get(kUserLastUpdated, state.userLastUpdated);
    in.Get(kUserMaxMessageEventId, state.userMaxMessageEventId);
    in.Get(kBusinessSummaryUpdated, state.businessSummaryUpdated);
    in.Get(kCommunicationEngineUpdateId, state.communicationEngineUpdateId);
    in.Get(kCurrentDevicesUsed, state.currentDevicesUsed);
    state.showChoiceScreen = in.Flag(kShowChoiceScreen);
    auto& rates = state.clientSyncRateConfig;
    in.Get(kSyncStateIntervalMillis, rates.syncStateIntervalMillis);
    in.Get(kUpdateNoteWhenIdleForMillis, rates.updateNoteWhenIdleForMillis);
    in.Get(kUpdateNoteDuringEditIntervalMillis, rates.updateNoteDuringEditIntervalMillis);
    rates.__isset.syncStateIntervalMillis = in.Flag(kRateFlags + 0);
    rates.__isset.updateNoteWhenIdleForMillis = in.Flag(kRateFlags + 1);
    rates.__isset.updateNoteDuringEditIntervalMillis = in.Flag(kRateFlags + 2);
    in.Get(kBusinessUsersUpdateCount, state.businessUsersUpdateCount);
    auto& set = state.__isset;
    set.uploaded = in.Flag(kUploadedSet);
    set.userLastUpdated = in.Flag(kUserLastUpdatedSet);
    set.userMaxMessageEventId = in.Flag(kUserMaxMessageEventIdSet);
    set.businessSummaryUpdated = in.Flag(kBusinessSummaryUpdatedSet);
    set.communicationEngineUpdateId = in.Flag(kCommunicationEngineUpdateIdSet);
    set.currentDevicesUsed = in.Flag(kCurrentDevicesUsedSet);
    set.showChoiceScreen = in.Flag(kShowChoiceScreenSet);
    set.clientSyncRateConfig = in.Flag(kClientSyncRateConfigSet);
    set.businessUsersUpdateCount = in.Flag(kBusinessUsersUpdateCountSet);
}

bool LoadSyncState(CQBBase* base, CSyncState& state, UINT container)
{
    static_cast<quillbox::orbis::SyncState&>(state) = quillbox::orbis::SyncState();
    if (!base || !base->IsOpen())
        return false;
    UINT item = 0;
    UINT aid = 0;
    if (!FindRecordHolder(*base, container, item, aid))
        return true;
    CBuffer record;
    if (!base->GetBlob(item, aid, record))
        return false;
    DecodeSyncStateRecord(record.GetData(), record.GetSize(), state);
    return true;
}

bool SaveSyncState(CQBBase* base, const CSyncState& state, UINT container)
{
    if (!base || !base->IsOpen())
        return false;
    UINT item = 0;
    UINT aid = 0;
    if (!FindRecordHolder(*base, container, item, aid))
        return true;
    const auto record = EncodeSyncStateRecord(state);
    return base->SetBlob(item, aid, record.data(), static_cast<UINT>(record.size()));
}

bool CSyncState::SaveToNotebooks(CQBBase& base) const
{
    return SaveToQueried(base, *this, u"SELECT uid FROM notebook_attr WHERE is_linked == 1 AND business_id == ?",
                         u"CSyncState::SaveToNotebooks");
}

bool CSyncState::SaveToWorkspaces(CQBBase& base) const
{
    return SaveToQueried(base, *this, u"SELECT uid FROM workspace_attr WHERE business_id == ? AND is_user_member = 1",
                         u"CSyncState::SaveToWorkspaces");
}

bool CSyncState::SaveToNotebooks(CQBBase& base, const std::vector<UINT>& items) const
{
    return SaveToItems(base, *this, items, u"CSyncState::SaveToNotebooks");
}

}  // namespace qbsync
