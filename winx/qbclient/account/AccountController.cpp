#include "qbclient/account/AccountController.h"

#include "qbclient/app/base/program/Global.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/values/Attr.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"

#include <utility>

namespace {

struct FlagRow {
    DWORD flag;
    AttrDict attribute;
    UINT type;
    const char16_t* name;
};

constexpr FlagRow kFlagRows[] = {
    {kUserFullNameChanged, AttrDict::USER_FULLNAME, atText, u"userFullNameChanged"},
    {kUserPrivilegeLevelChanged, AttrDict::USER_PRIVILEGELEVEL, atUInt, u"userPrivilegeLevelChanged"},
    {kBusinessIdChanged, AttrDict::BUSINESS_ID, atUInt, u"businessIdChanged"},
    {kBusinessNameChanged, AttrDict::BUSINESS_NAME, atText, u"businessNameChanged"},
    {kBusinessUserRoleChanged, AttrDict::BUSINESS_USERROLE, atUInt, u"businessUserRoleChanged"},
    {kUserPhotoImageChanged, AttrDict::USER_PHOTOIMAGEDATA, atBlob, u"userPhotoImageChanged"},
};

}  // namespace

CString AccountInfoFlagsToString(DWORD flags)
{
    if (flags == 0)
        return CString(u"none");
    CString text;
    for (const FlagRow& row : kFlagRows) {
        if (flags == 0)
            break;
        if ((flags & row.flag) == 0)
            continue;
        if (!text.IsEmpty())
            text.Append(u" ");
        text.Append(row.name);
        flags &= ~row.flag;
    }
    if (flags != 0) {
        if (!text.IsEmpty())
            text.Append(u" ");
        text.AppendFormat(u"0x%04x", flags);
    }
    return text;
}

CAccountController* CAccountController::Instance()
{
    return CSingletonT<CAccountController>::Instance();
}

CAccountController::CAccountController(CQBBase* database)
    : m_database(database ? database : Global::Instance().GetDatabase()), m_messageLoop(CMessageLoop::Current())
{
    QB_LOG_DEBUG(u"CAccountController::ctor: %08x\n", qb::AddressText(this));
    if (m_database)
        m_database->AddCallback(this);
    if (m_messageLoop)
        m_messageLoop->AddIdleHandler(this);
}

CAccountController::~CAccountController()
{
    QB_LOG_DEBUG(u"CAccountController::dtor: %08x\n", qb::AddressText(this));
    // Only the loop of this thread may be touched; a loop of another thread
    // (or one that has ended) keeps no pointer worth removing here.
    if (m_messageLoop && m_messageLoop == CMessageLoop::Current())
        m_messageLoop->RemoveIdleHandler(this);
    if (m_database)
        m_database->RemoveCallback(this);
}

void CAccountController::AddListener(IAccountNotificationListener* listener)
{
    m_listeners.Add(listener);
}

void CAccountController::RemoveListener(IAccountNotificationListener* listener)
{
    m_listeners.Remove(listener);
}

bool CAccountController::WasAttributeChanged(const CItem& item, UINT aid, UINT type)
{
    for (size_t i = 0; i < item.GetAttrs().GetCount(); ++i) {
        const CAttr* value = item.GetAttrs().GetAt(i);
        if (value->GetAid() == aid && value->GetType() == type &&
            (value->GetStatus() == asCreated || value->GetStatus() == asUpdated))
            return true;
    }
    for (const auto& key : item.GetRemovedKeys()) {
        if (key.aid == aid && AttrTypeOf(key.afl) == type)
            return true;
    }
    return false;
}

void CAccountController::OnBaseTranCommitted(CTran* tran, DWORD)
{
    CQBBase* base = tran ? dynamic_cast<CQBBase*>(tran->GetStore()) : nullptr;
    if (!base)
        return;
    const CItem* item = tran->FindLoadedItem(base->GetBaseItemUid());
    if (!item || (item->GetState() != CItem::stateCreated && item->GetState() != CItem::stateChanged))
        return;
    DWORD flags = 0;
    for (const FlagRow& row : kFlagRows) {
        if (WasAttributeChanged(*item, base->Aid(row.attribute), row.type))
            flags |= row.flag;
    }
    if (flags == 0)
        return;
    std::lock_guard<std::mutex> guard(m_flagsLock);
    m_pendingFlags |= flags;
}

BOOL CAccountController::OnIdle()
{
    DWORD flags = 0;
    {
        std::lock_guard<std::mutex> guard(m_flagsLock);
        flags = std::exchange(m_pendingFlags, 0);
    }
    if (flags == 0)
        return FALSE;
    QB_LOG_DEBUG(u"CAccountController::OnIdle: flags=%08x\n", flags);
    m_listeners.Deliver([&] { return m_listeners.Snapshot(); },
                        [&](IAccountNotificationListener& listener) { listener.OnAccountInfoChanged(flags); });
    return FALSE;
}

void CAccountController::OnBaseClosing(CQBBase*)
{
    std::lock_guard<std::mutex> guard(m_flagsLock);
    m_pendingFlags = 0;
}

void CAccountController::OnBaseUpgrade(CTran* tran, bool*)
{
    const CBase* store = tran ? tran->GetStore() : nullptr;
    QB_LOG_DEBUG(u"CAccountController::OnBaseUpgrade: %s\n", store ? store->GetDatabasePath().GetString() : u"");
}
