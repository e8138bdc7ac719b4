#include "qbclient/telemetry/editors/AutoUpdateCE.h"

#include "qbclient/app/base/program/ProgramTexts.h"

namespace {

const PackageTraits kTraits = {
    u"CAutoUpdateCE",
    u"mGlobal.commonEditorPath",
    u"/CE",
    u"CE.js",
    u"win.html",
    kSharedNoteEditorLatestPath,
    " ce-(.*) ",
    "ce-(.*)\\.zip$",
    &Options::CommonEditorPath,
    u"commonEditorPath",
    &Options::bUpdateToLatestCE,
    u"bUpdateToLatestCE",
    u"AutoUpdateCE::TaskRunner",
    true,
};

}  // namespace

CAutoUpdateCE::CAutoUpdateCE(Options& options, ILogger& logger, CRegistryStore& registry, const CString& dataFolder)
    : CAutoUpdatePackage(kTraits, options, logger, registry, dataFolder)
{
}
