#include "qbclient/api/values/StoredUser.h"

#include "qbclient/api/wire/BufferSerializers.h"

#include "qbclient/core/threads/Lock.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include <mutex>

namespace qbsync {

using quillbox::orbis::User;

namespace {

std::mutex g_hookLock;
WriteUserAttributesHook g_writeUserAttributes;

WriteUserAttributesHook CurrentHook()
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    return g_writeUserAttributes;
}

}  // namespace

void SetWriteUserAttributesHook(WriteUserAttributesHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_writeUserAttributes = std::move(hook);
}

bool SerializeUser(const User& user, CBuffer& buffer)
{
    return WriteStructToBuffer(user, buffer);
}

bool DeserializeUser(const CBuffer& buffer, User& user)
{
    return ReadStructFromBuffer(user, buffer);
}

bool ReadStoredUser(CQBBase* base, User& user)
{
    user = User();
    if (!base || !base->IsOpen())
        return false;
    CBuffer bytes;
    return base->GetBlob(base->GetBaseItemUid(), base->Aid(AttrDict::ORBIS_USER), bytes) && DeserializeUser(bytes, user);
}

bool WriteStoredUser(CQBBase& base, CTran& tran, const User& user)
{
    CBuffer bytes;
    return SerializeUser(user, bytes) &&
           base.SetBlobInTran(tran, base.GetBaseItemUid(), base.Aid(AttrDict::ORBIS_USER), bytes.GetData(),
                              bytes.GetSize());
}

bool SaveStoredUser(CQBBase* base, const User& user)
{
    if (!base || !base->IsOpen())
        return false;
    CSharedLockGuard hold(&base->GetLock());
    CTran tran(base, u"SaveStoredUser");
    if (!WriteStoredUser(*base, tran, user))
        return false;
    if (const WriteUserAttributesHook hook = CurrentHook(); hook && !hook(*base, tran, user))
        return false;
    return tran.Commit();
}

bool GetStoredUserBusinessId(CQBBase* base, std::int32_t& businessId)
{
    User user;
    if (!ReadStoredUser(base, user) || !user.__isset.businessUserInfo || !user.businessUserInfo.__isset.businessId)
        return false;
    businessId = user.businessUserInfo.businessId;
    return true;
}

bool GetStoredSalesforcePushEnabled(CQBBase* base, bool& enabled)
{
    User user;
    if (!ReadStoredUser(base, user) || !user.__isset.attributes || !user.attributes.__isset.salesforcePushEnabled)
        return false;
    enabled = user.attributes.salesforcePushEnabled;
    return true;
}

}  // namespace qbsync
