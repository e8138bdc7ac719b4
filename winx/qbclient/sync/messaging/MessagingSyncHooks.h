#pragma once
// The messaging upload and download that the messaging phase runs on its
// message store connection. They belong to the messaging feature, which
// registers them at start-up; until then (and in headless programs) both
// do nothing and succeed.

#include "qbclient/store/values/UidVector.h"

#include "platform/Types.h"

class CQBBase;

namespace qbsync {

class CMessageStoreClient;

class IMessagingSyncHooks {
public:
    // Sends the local messaging changes; the uids it uploaded go to `sent`.
    virtual bool SendMessages(CQBBase& base, void* context, CMessageStoreClient& client, DWORD flags,
                              CUidVector& sent) = 0;
    // Receives the service's messaging changes; the uids it wrote go to
    // `received`.
    virtual bool RecvMessages(CQBBase& base, void* context, CMessageStoreClient& client, DWORD flags,
                              CUidVector& received) = 0;

protected:
    ~IMessagingSyncHooks() = default;
};

// Not owned; null restores the default.
void SetMessagingSyncHooks(IMessagingSyncHooks* hooks);
IMessagingSyncHooks& GetMessagingSyncHooks();

}  // namespace qbsync
