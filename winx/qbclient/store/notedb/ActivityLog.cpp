// The activity log: its file, its pruning, and its controller.

#include "qbclient/store/notedb/ActivityLog.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/core/diagnostics/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

constexpr UINT kSideRecordKey = 0;
constexpr BYTE kActionShared = 2;

unsigned AddressText(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

// The whole-day part of a time, as a sub-key.
UINT DayOf(double time)
{
    if (!(time >= 0.0) || time >= static_cast<double>(std::numeric_limits<UINT>::max()))
        return 0;
    return static_cast<UINT>(std::floor(time));
}

}  // namespace

// ---- CActivityLog ----

CActivityLog::CActivityLog() : m_haystack(kHaystackMagicActivityLog) {}

CActivityLog::~CActivityLog()
{
    CloseLog();
}

bool CActivityLog::IsOpen() const
{
    std::lock_guard guard(m_stateLock);
    return m_open;
}

bool CActivityLog::OpenLog(DWORD flags)
{
    const CBaseController* controller = CBaseController::Peek();
    CBase* database = controller && controller->IsDatabaseOpen() ? controller->GetDatabase() : nullptr;
    if (!database)
        return false;
    std::lock_guard guard(m_stateLock);
    const CString path = database->GetDatabasePath() + u".activitylog";
    if (!m_haystack.Open(path, HAYSTACK_OPEN_AUTO_COMPACT + flags)) {
        m_open = false;
        qb::ProcessLogger().Error(u"CActivityLog::OpenLog: can't open %s", path.GetString());
        return false;
    }
    m_open = true;
    Prune();
    return true;
}

void CActivityLog::CloseLog()
{
    std::lock_guard guard(m_stateLock);
    if (m_open)
        m_haystack.Close(0);
    m_open = false;
}

bool CActivityLog::EnsureOpen()
{
    std::lock_guard guard(m_stateLock);
    return m_open || OpenLog(0);
}

void CActivityLog::Prune()
{
    std::vector<UINT> keys;
    m_haystack.GetKeys(keys);
    std::sort(keys.begin(), keys.end(), std::greater<UINT>());
    UINT days = 0;
    UINT rememberedDay = 0;
    std::vector<UINT> expired;
    for (UINT key : keys) {
        std::vector<UINT> subKeys;
        if (!m_haystack.GetSubKeys(key, subKeys))
            continue;
        if (days < kKeptDays + 1) {
            const UINT day = subKeys.front();  // sorted ascending: the smallest
            if (day != rememberedDay)
                ++days;
            rememberedDay = day;
        } else {
            expired.push_back(key);
        }
    }
    if (!expired.empty())
        static_cast<void>(m_haystack.RemoveKeys(expired));  // what stays expires again next time
}

bool CActivityLog::Accepts(const ActivityLogEntry& entry)
{
    if (entry.action == kActionShared && entry.value2 == 0.0)
        return false;
    switch (entry.kind) {
    case 1:
        return entry.action != kActionShared;
    case 3:
        return false;
    case 5:
        return entry.action == kActionShared;
    default:
        return true;
    }
}

bool CActivityLog::AddEntry(const ActivityLogEntry& entry)
{
    if (!Accepts(entry))
        return false;
    return QueueOnIdle(new ActivityLogger(this, entry));
}

bool CActivityLog::WriteEntry(const ActivityLogEntry& entry)
{
    std::lock_guard guard(m_stateLock);
    if (!EnsureOpen())
        return false;
    CBuffer bytes;
    if (!entry.Serialize(bytes))
        return false;
    const UINT key = std::max<UINT>(m_haystack.GetNextKey(), 1);
    return m_haystack.Write(key, DayOf(entry.time), bytes.GetData(), bytes.GetSize());
}

bool CActivityLog::ReadEntries(std::vector<ActivityLogEntry>& list, UINT max)
{
    std::lock_guard guard(m_stateLock);
    if (!EnsureOpen())
        return false;
    std::vector<UINT> keys;
    m_haystack.GetKeys(keys);
    std::sort(keys.begin(), keys.end(), std::greater<UINT>());
    for (UINT key : keys) {
        if (max != 0 && list.size() >= max)
            break;
        if (key == kSideRecordKey)
            continue;
        CBuffer bytes;
        ActivityLogEntry entry;
        if (!m_haystack.Read(key, 0, bytes, HAYSTACK_READ_NEAREST) || !entry.Parse(bytes.GetData(), bytes.GetSize()))
            continue;
        entry.id = key;
        list.push_back(std::move(entry));
    }
    return !list.empty();
}

bool CActivityLog::ReadSideRecord(CBuffer& buffer, UINT subKey)
{
    std::lock_guard guard(m_stateLock);
    return EnsureOpen() && m_haystack.Read(kSideRecordKey, subKey, buffer);
}

bool CActivityLog::WriteSideRecord(const CBuffer& buffer, UINT subKey)
{
    std::lock_guard guard(m_stateLock);
    return EnsureOpen() && m_haystack.Write(kSideRecordKey, subKey, buffer.GetData(), buffer.GetSize());
}

// ---- CActivityLogController ----

CActivityLogController::CActivityLogController()
{
    QB_LOG_DEBUG(u"CActivityLogController::ctor: %08x", AddressText(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"ActivityLog", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
}

CActivityLogController::~CActivityLogController()
{
    QB_LOG_DEBUG(u"CActivityLogController::dtor: %08x", AddressText(this));
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
}

bool CActivityLogController::LogEntry(const ActivityLogEntry& entry)
{
    if (!m_log.AddEntry(entry))
        return false;
    CCriticalSectionScope scope(m_listenersLock);
    for (IActivityLogNotificationListener* listener : m_listeners)
        listener->OnActivityLogEntryAdded(entry);
    return true;
}

bool CActivityLogController::AddListener(IActivityLogNotificationListener* listener)
{
    CCriticalSectionScope scope(m_listenersLock);
    if (!listener || std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
        return false;
    m_listeners.push_back(listener);
    return true;
}

bool CActivityLogController::RemoveListener(IActivityLogNotificationListener* listener)
{
    CCriticalSectionScope scope(m_listenersLock);
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found == m_listeners.end())
        return false;
    m_listeners.erase(found);
    return true;
}

void CActivityLogController::OnBaseClosing()
{
    m_log.CloseLog();
}
