#pragma once
// NoteLockState: the local form of a note's edit lock and viewers, as the
// service's NoteLockStatus reports them, with its times moved onto the
// local clock (UTC day numbers).

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <cstdint>
#include <map>
#include <set>

namespace qbnotelocking {

struct NoteLockState {
    UINT noteUpdateSequenceNumber = 0;  // 0: no state
    int32_t lockHolderUserId = 0;       // 0: nobody
    double lockRenewBy = 0;
    double viewerExpiryTime = 0;
    std::set<int32_t> viewingUserIds;
    std::map<int32_t, quillbox::orbis::Contact> userContacts;

    bool IsEmpty() const { return noteUpdateSequenceNumber == 0; }
    bool operator==(const NoteLockState& other) const;
    bool operator!=(const NoteLockState& other) const { return !(*this == other); }
    // Equal but for the renew-by and viewer expiry times.
    bool EqualsIgnoringTimes(const NoteLockState& other) const;

    // Fills the state from a service status; `now` is the current UTC
    // date. The service's clock difference (currentTime) is added to the
    // renew-by time.
    void FromNoteLockStatus(const quillbox::orbis::NoteLockStatus& status, double now);
    void FromNoteLockStatus(const quillbox::orbis::NoteLockStatus& status);
};

}  // namespace qbnotelocking
