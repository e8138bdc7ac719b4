#pragma once
// CQBBaseChangeModel: the note database's answers to the questions of the
// change notifications (BaseHooks.h): which note a resource belongs to,
// which database this is, and whether an item is still in a list of its
// kind. Each CQBBase holds one; the controller uses it while that database
// is the one it serves.

#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/items/BaseHooks.h"

#include "platform/Com.h"
#include "platform/Types.h"

class CItem;
class CQBBase;

class CQBBaseChangeModel final : public IBaseChangeModel {
public:
    explicit CQBBaseChangeModel(CQBBase& base) : m_base(base) {}
    CQBBaseChangeModel(const CQBBaseChangeModel&) = delete;
    CQBBaseChangeModel& operator=(const CQBBaseChangeModel&) = delete;

    // The first target of the resource's RESOURCE back link, read from the
    // loaded item (no store access: the caller holds the write lock).
    bool GetResourceNote(CItem& resource, UINT& noteUid) override;
    // The GUID the base item keeps under attribute id 0.
    bool GetIdentityGuid(GUID& guid) override;
    // The item holds the back link to the list's item.
    bool IsInList(UINT uid, WellKnownList list) override;

    // The dictionary entry of a well-known list.
    static bool FindListEntry(WellKnownList list, AttrDict& entry);

private:
    CQBBase& m_base;
};
