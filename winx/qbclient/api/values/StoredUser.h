#pragma once
// The signed-in user's service record, kept whole in the account's note
// database (ORBIS_USER of the base item, in the service's binary encoding)
// so that it is available without a service call, and the two field
// readers other features use.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <cstdint>
#include <functional>

class CBuffer;
class CQBBase;
class CTran;

namespace qbsync {

bool SerializeUser(const quillbox::orbis::User& user, CBuffer& buffer);
bool DeserializeUser(const CBuffer& buffer, quillbox::orbis::User& user);

// False (and an empty record) when the database is not open or holds no
// readable record.
bool ReadStoredUser(CQBBase* base, quillbox::orbis::User& user);
// Within the caller's transaction.
bool WriteStoredUser(CQBBase& base, CTran& tran, const quillbox::orbis::User& user);
// In a transaction of its own, with the user's fields written to their own
// base-item attributes through the account layer's hook.
bool SaveStoredUser(CQBBase* base, const quillbox::orbis::User& user);

bool GetStoredUserBusinessId(CQBBase* base, std::int32_t& businessId);
bool GetStoredSalesforcePushEnabled(CQBBase* base, bool& enabled);

// Writes the user's fields to their base-item attributes in the given
// transaction; the account layer registers it at start-up. Until then the
// record alone is saved. False fails the save.
using WriteUserAttributesHook = std::function<bool(CQBBase& base, CTran& tran, const quillbox::orbis::User& user)>;
void SetWriteUserAttributesHook(WriteUserAttributesHook hook);

}  // namespace qbsync
