#pragma once
// CAutoUpdateCE: the updater of the common note editor's package (see
// AutoUpdatePackage.h for what every package updater does).

#include "qbclient/telemetry/editors/AutoUpdatePackage.h"

class CAutoUpdateCE : public CAutoUpdatePackage {
public:
    CAutoUpdateCE(Options& options, ILogger& logger, CRegistryStore& registry, const CString& dataFolder);

    // The update button: a check, or the start of the updater.
    void UpdateNow() { UpdateNowCheck(); }
};
