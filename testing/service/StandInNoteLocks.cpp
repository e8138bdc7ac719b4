#include "testing/service/StandInNoteLocks.h"

#include "qbclient/api/orbis/Errors_types.h"

namespace coralink::testing {

using quillbox::orbis::NoteLockStatus;

namespace {

constexpr int32_t kPermissionDenied = 3;

}  // namespace

NoteLockStatus CStandInNoteLocks::StatusLocked(Lock& lock, int32_t usn, int64_t now)
{
    if (lock.holder != 0 && lock.renewBy <= now)
        lock.holder = 0;  // expired
    NoteLockStatus status;
    status.__set_noteUpdateSequenceNumber(usn);
    std::vector<int32_t> viewers;
    std::map<int32_t, quillbox::orbis::Contact> contacts;
    const auto addContact = [&](int32_t userId) {
        quillbox::orbis::Contact contact;
        const auto name = m_names.find(userId);
        if (name != m_names.end())
            contact.__set_name(name->second);
        contact.__set_id(std::to_string(userId));
        contacts[userId] = contact;
    };
    for (auto it = lock.viewers.begin(); it != lock.viewers.end();) {
        if (it->second <= now) {
            it = lock.viewers.erase(it);
            continue;
        }
        viewers.push_back(it->first);
        addContact(it->first);
        ++it;
    }
    if (lock.holder != 0) {
        status.__set_lockHolderUserId(lock.holder);
        status.__set_lockRenewBy(lock.renewBy);
        addContact(lock.holder);
    }
    status.__set_viewingUserIds(viewers);
    status.__set_refreshIntervalMillis(kViewerMs);
    status.__set_viewingUserContacts(contacts);
    status.__set_currentTime(now + m_currentTimeOffset);
    return status;
}

NoteLockStatus CStandInNoteLocks::Status(const std::string& guid, int32_t usn, int32_t userId, int64_t now,
                                         bool asViewer)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Lock& lock = m_locks[guid];
    if (asViewer)
        lock.viewers[userId] = now + kViewerMs;
    return StatusLocked(lock, usn, now);
}

NoteLockStatus CStandInNoteLocks::Acquire(const std::string& guid, int32_t usn, int32_t userId, int64_t now)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Lock& lock = m_locks[guid];
    lock.viewers[userId] = now + kViewerMs;
    StatusLocked(lock, usn, now);
    if (lock.holder != 0 && lock.holder != userId) {
        quillbox::orbis::OrbisUserException refusal;
        refusal.__set_errorCode(kPermissionDenied);
        refusal.__set_parameter("lock");
        throw refusal;
    }
    lock.holder = userId;
    lock.renewBy = now + kLockMs;
    return StatusLocked(lock, usn, now);
}

NoteLockStatus CStandInNoteLocks::Release(const std::string& guid, int32_t usn, int32_t userId, int64_t now)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Lock& lock = m_locks[guid];
    if (lock.holder == userId)
        lock.holder = 0;
    return StatusLocked(lock, usn, now);
}

void CStandInNoteLocks::SetContactName(int32_t userId, const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_names[userId] = name;
}

void CStandInNoteLocks::SetCurrentTimeOffset(int64_t milliseconds)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_currentTimeOffset = milliseconds;
}

void CStandInNoteLocks::RecordViewersRequest(size_t guidCount)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_viewersRequestSizes.push_back(guidCount);
}

std::vector<size_t> CStandInNoteLocks::ViewersRequestSizes() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_viewersRequestSizes;
}

}  // namespace coralink::testing
