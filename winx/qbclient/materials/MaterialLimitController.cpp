#include "qbclient/materials/MaterialLimitController.h"


#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/app/base/program/DialogService.h"

#include "qbclient/core/diagnostics/Logger.h"

namespace MaterialLibrary {

namespace {

// The highest service level that has a size limit to tell about.
constexpr UINT kTopServiceLevel = 30;

}  // namespace

CMaterialLimitController::CMaterialLimitController()
{
    QB_LOG_DEBUG(u"CMaterialLimitController::ctor: %08x\n", qb::AddressForLog(this));
}

CMaterialLimitController::~CMaterialLimitController()
{
    QB_LOG_DEBUG(u"CMaterialLimitController::dtor: %08x\n", qb::AddressForLog(this));
}

bool CMaterialLimitController::ShowSizeExceededAlert()
{
    CBaseController* controller = CBaseController::Instance();
    CQBBase* database = controller ? controller->GetNoteDatabase() : nullptr;
    if (!database)
        return false;
    const UINT serviceLevel = database->GetUInt(database->GetBaseItemUid(), database->Aid(AttrDict::USER_SERVICELEVEL));
    if (serviceLevel > kTopServiceLevel)
        return false;

    CString size;
    size.Format(u"%d", static_cast<int>(database->GetLegacyBusinessMaterialSizeMax() >> 20));
    MessageBoxRequest request;
    request.name = u"MaterialSizeExceededAlert_TopTier";
    request.parameters = {{u"Size", size}};
    request.buttons = {u"OK"};
    request.defaultButton = u"OK";
    GetDialogService().ShowMessageBox(request);
    return true;
}

}  // namespace MaterialLibrary
