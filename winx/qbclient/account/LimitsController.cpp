#include "qbclient/account/LimitsController.h"

#include "qbclient/api/clients/StoreClientRequestThreads.h"
#include "qbclient/api/values/AccountLimits.h"

#include "qbclient/app/base/program/Global.h"

#include "qbclient/store/account/DefaultLimits.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"

#include <cmath>
#include <cstdint>

namespace {

// The stored size when it is set and not 0; 2^32 or more reads as the
// largest 32-bit size.
UINT SizeOrBuiltIn(bool stored, std::int64_t value, UINT builtIn)
{
    if (!stored || value == 0)
        return builtIn;
    if (value >= (std::int64_t{1} << 32))
        return 0xFFFFFFFF;
    return static_cast<UINT>(value);
}

}  // namespace

bool CAccountLimitsUpdateDelegate::Execute(qbsync::CUserStoreClient& client)
{
    QB_LOG_DEBUG(u"CAccountLimitsUpdateDelegate::Execute: \n");
    qb::ProcessLogger().Info(u"[Limits] Updating Premium account limits");
    quillbox::orbis::AccountLimits limits;
    client.getAccountLimits(limits, CLimitsController::kServiceLevel);

    CQBBase* database = m_database ? m_database : CBaseController::GetOpenNoteDatabase();
    if (!database || !database->IsOpen())
        return false;
    qbsync::CQBTier2AccountLimits stored(database);
    const bool saved = database->InOwnTran([&](CTran& tran) {
        return stored.StoreLimits(tran, limits) &&
               database->SetDateInTran(tran, database->GetBaseItemUid(),
                                       database->Aid(AttrDict::ACCOUNTLIMITS_UPDATED), std::floor(GetCurrentUtcDate()));
    });
    if (!saved)
        return false;
    qb::ProcessLogger().Info(u"[Limits] Professional account limits have been updated");
    return true;
}

// ---------------------------------------------------------------------------

CLimitsController* CLimitsController::Instance()
{
    return CSingletonT<CLimitsController>::Instance();
}

CLimitsController::CLimitsController()
{
    QB_LOG_DEBUG(u"CLimitsController::ctor: %08x\n", qb::AddressText(this));
    if (CBaseController* controller = CSingletonT<CBaseController>::Instance())
        controller->AddListener(this, u"LimitsController", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
}

CLimitsController::~CLimitsController()
{
    QB_LOG_DEBUG(u"CLimitsController::dtor: %08x\n", qb::AddressText(this));
    if (CBaseController* controller = CSingletonT<CBaseController>::Peek()) {
        controller->GetListenerNames().MarkDeleted(this);
        controller->RemoveListener(this);
    }
}

UINT CLimitsController::GetMaxNotebooks() const
{
    std::int32_t value = 0;
    CQBBase* database = CBaseController::GetOpenNoteDatabase();
    const bool stored = database && qbsync::CQBTier2AccountLimits(database).GetUserLinkedNotebookMax(value);
    return stored && value != 0 ? static_cast<UINT>(value) : defaultlimits::kUserNotebookCount;
}

UINT CLimitsController::GetMaxNoteSize() const
{
    std::int64_t value = 0;
    CQBBase* database = CBaseController::GetOpenNoteDatabase();
    const bool stored = database && qbsync::CQBTier2AccountLimits(database).GetNoteSizeMax(value);
    return SizeOrBuiltIn(stored, value, defaultlimits::kNoteSize);
}

UINT CLimitsController::GetMaxResourceSize() const
{
    std::int64_t value = 0;
    CQBBase* database = CBaseController::GetOpenNoteDatabase();
    const bool stored = database && qbsync::CQBTier2AccountLimits(database).GetResourceSizeMax(value);
    return SizeOrBuiltIn(stored, value, defaultlimits::kResourceSize);
}

bool CLimitsController::IsRefreshDue(double updated, double today, DWORD periodDays)
{
    return updated == 0 || std::fabs(today - updated) >= static_cast<double>(periodDays);
}

void CLimitsController::OnBaseOpened()
{
    QueueRefreshIfDue();
}

bool CLimitsController::QueueRefreshIfDue()
{
    CQBBase* database = CBaseController::GetOpenNoteDatabase();
    if (!database)
        return false;
    const double updated = database->GetDate(database->GetBaseItemUid(), database->Aid(AttrDict::ACCOUNTLIMITS_UPDATED));
    if (!IsRefreshDue(updated, std::floor(GetCurrentUtcDate()), Global::Instance().LimitsUpdateDays))
        return false;
    CRefCountPtr<CAccountLimitsUpdateDelegate> refresh(new CAccountLimitsUpdateDelegate());
    qbsync::CUserStoreClientController::Instance()->GetRequestThread().AddDelegate(refresh.Get());
    return true;
}
