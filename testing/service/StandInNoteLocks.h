#pragma once
// The edit locks and viewers of notes on the stand-in service: one holder
// per note until its renew-by time, and the users that asked about the note
// lately. The service's clock as reported in currentTime may be set apart
// from the clock the lock times are on, for the client's clock correction.

#include "qbclient/api/orbis/Types_types.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace coralink::testing {

class CStandInNoteLocks {
public:
    // A lock lasts this long after its acquire.
    static constexpr int64_t kLockMs = 60000;
    // A viewer stays listed this long after its last request.
    static constexpr int32_t kViewerMs = 30000;

    // The note's status for `userId` at `now`; the caller becomes a viewer
    // when `asViewer`.
    quillbox::orbis::NoteLockStatus Status(const std::string& guid, int32_t usn, int32_t userId, int64_t now,
                                           bool asViewer);
    // Throws OrbisUserException PERMISSION_DENIED "lock" while another user
    // holds the lock.
    quillbox::orbis::NoteLockStatus Acquire(const std::string& guid, int32_t usn, int32_t userId, int64_t now);
    quillbox::orbis::NoteLockStatus Release(const std::string& guid, int32_t usn, int32_t userId, int64_t now);

    // The name reported in the contacts of that user.
    void SetContactName(int32_t userId, const std::string& name);
    // currentTime is reported this many milliseconds off the lock clock.
    void SetCurrentTimeOffset(int64_t milliseconds);
    // The number of GUIDs of each getViewersForNotes request, in order.
    void RecordViewersRequest(size_t guidCount);
    std::vector<size_t> ViewersRequestSizes() const;

private:
    struct Lock {
        int32_t holder = 0;
        int64_t renewBy = 0;
        std::map<int32_t, int64_t> viewers;  // user -> listed until
    };
    quillbox::orbis::NoteLockStatus StatusLocked(Lock& lock, int32_t usn, int64_t now);

    mutable std::mutex m_mutex;
    std::map<std::string, Lock> m_locks;
    std::map<int32_t, std::string> m_names;
    int64_t m_currentTimeOffset = 0;
    std::vector<size_t> m_viewersRequestSizes;
};

}  // namespace coralink::testing
