#pragma once
// CAutoUpdateSuperTemplate: the updater of the super-note templates's package (see
// AutoUpdatePackage.h for what every package updater does).

#include "qbclient/telemetry/editors/AutoUpdatePackage.h"

class CAutoUpdateSuperTemplate : public CAutoUpdatePackage {
public:
    CAutoUpdateSuperTemplate(Options& options, ILogger& logger, CRegistryStore& registry, const CString& dataFolder);

    // The update button: applies `useLatest` and checks, or starts the
    // updater (which then applies the option's own value).
    void UpdateNow(bool useLatest) { UpdateNowApply(useLatest); }
};
