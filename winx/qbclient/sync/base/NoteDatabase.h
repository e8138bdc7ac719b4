#pragma once
// What the service connections read of the account's note database: the
// business the account belongs to, the owner and shard of a linked notebook,
// and the shard that an item's attachment records name. The note database
// (or an adapter over it) implements this at the layer above; the
// connections only read through it.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

namespace qbsync {

class INoteDatabase {
public:
    virtual ~INoteDatabase() = default;

    // BUSINESS_NAME and BUSINESS_ID of the base item (empty / 0 when the
    // account has no business).
    virtual CString GetBusinessName() = 0;
    virtual UINT GetBusinessId() = 0;
    // The item's name; with `uidWhenEmpty` its uid in decimal when it has
    // none.
    virtual CString GetItemNameString(UINT uid, bool uidWhenEmpty) = 0;
    // LINKEDNOTEBOOK_USERNAME and LINKEDNOTEBOOK_SHARDID of a linked
    // notebook; empty when missing.
    virtual CString GetLinkedNotebookUserName(UINT notebookUid) = 0;
    virtual CString GetLinkedNotebookShardId(UINT notebookUid) = 0;
    // Whether the notebook is a linked notebook of the account's business.
    virtual bool IsBusinessNotebook(UINT notebookUid) = 0;
    // ATTACHMENT_SHARDID of the first attachment record (in uid order) of
    // the item; false when the item has none or the value cannot be read.
    virtual bool GetAttachmentShardId(const GUID& itemGuid, CString& shardId) = 0;
    // The account's sync user name; empty when none.
    virtual CString GetSyncUserName() = 0;
};

}  // namespace qbsync
