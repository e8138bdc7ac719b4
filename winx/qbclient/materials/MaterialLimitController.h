#pragma once
// CMaterialLimitController: the notices of the material library's limits.
//
// A process-wide singleton without state. The notices are modal message
// boxes asked through the dialog service (answered with their default
// button when no window layer is installed); user-interface thread only.

#include "qbclient/core/lifetime/Singleton.h"

namespace MaterialLibrary {

class CMaterialLimitController : public CSingletonT<CMaterialLimitController> {
public:
    CMaterialLimitController();
    virtual ~CMaterialLimitController();
    CMaterialLimitController(const CMaterialLimitController&) = delete;
    CMaterialLimitController& operator=(const CMaterialLimitController&) = delete;

    // "MaterialSizeExceededAlert_TopTier" with Size = the account's maximum
    // material size in whole megabytes (rounded down); true when shown.
    // Accounts above the top service level, and a program without a note
    // database, see nothing (false).
    bool ShowSizeExceededAlert();
};

}  // namespace MaterialLibrary
