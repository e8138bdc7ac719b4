#include "qbclient/sync/locking/NoteLockState.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/dates/DateTime.h"

namespace qbnotelocking {

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

double DateOf(int64_t timestamp)
{
    double date = 0;
    TimestampToDate(timestamp, date);
    return date;
}

}  // namespace

bool NoteLockState::EqualsIgnoringTimes(const NoteLockState& other) const
{
    return noteUpdateSequenceNumber == other.noteUpdateSequenceNumber && lockHolderUserId == other.lockHolderUserId &&
           viewingUserIds == other.viewingUserIds && userContacts == other.userContacts;
}

bool NoteLockState::operator==(const NoteLockState& other) const
{
    return EqualsIgnoringTimes(other) && lockRenewBy == other.lockRenewBy &&
           viewerExpiryTime == other.viewerExpiryTime;
}

void NoteLockState::FromNoteLockStatus(const quillbox::orbis::NoteLockStatus& status)
{
    FromNoteLockStatus(status, GetCurrentUtcDate());
}

void NoteLockState::FromNoteLockStatus(const quillbox::orbis::NoteLockStatus& status, double now)
{
    noteUpdateSequenceNumber = static_cast<UINT>(status.noteUpdateSequenceNumber);
    lockHolderUserId = status.lockHolderUserId;
    lockRenewBy = DateOf(status.lockRenewBy);
    if (status.__isset.currentTime)
        lockRenewBy += now - DateOf(status.currentTime);
    viewerExpiryTime = now + static_cast<double>(status.refreshIntervalMillis) / kMillisecondsPerDay;
    viewingUserIds.clear();
    viewingUserIds.insert(status.viewingUserIds.begin(), status.viewingUserIds.end());
    userContacts.clear();
    for (const auto& [userId, contact] : status.viewingUserContacts)
        userContacts[userId] = contact;
}

}  // namespace qbnotelocking
