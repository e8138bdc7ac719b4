#pragma once
// CAutoUpdateME: the updater of the markdown editor's package (see
// AutoUpdatePackage.h for what every package updater does).

#include "qbclient/telemetry/editors/AutoUpdatePackage.h"

class CAutoUpdateME : public CAutoUpdatePackage {
public:
    CAutoUpdateME(Options& options, ILogger& logger, CRegistryStore& registry, const CString& dataFolder);

    // The update button: a check, or the start of the updater.
    void UpdateNow() { UpdateNowCheck(); }
};
