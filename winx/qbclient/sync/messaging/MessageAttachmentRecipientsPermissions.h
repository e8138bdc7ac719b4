#pragma once
// The permission each recipient gets on a note shared through a chat
// message: user id -> permission (0, 1 or 2 are privilege levels the upload
// passes on), kept with the local message as the JSON text
// {"RPS":[{"userId":N,"p":N},...]}.

#include "platform/String.h"

#include <cstdint>
#include <map>

namespace qbsync {

class CMessageAttachmentRecipientsPermissions {
public:
    CMessageAttachmentRecipientsPermissions() = default;
    virtual ~CMessageAttachmentRecipientsPermissions() = default;

    void Set(int32_t userId, int32_t permission) { m_permissions[userId] = permission; }
    bool Get(int32_t userId, int32_t& permission) const;
    void ToJson(CString& text) const;
    // False, with the map as it was, for a text that is not JSON.
    bool FromJson(const CString& text);

    const std::map<int32_t, int32_t>& GetAll() const { return m_permissions; }

private:
    std::map<int32_t, int32_t> m_permissions;
};

}  // namespace qbsync
