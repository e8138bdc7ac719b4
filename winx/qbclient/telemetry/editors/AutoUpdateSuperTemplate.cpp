#include "qbclient/telemetry/editors/AutoUpdateSuperTemplate.h"

#include "qbclient/app/base/program/ProgramTexts.h"

namespace {

const PackageTraits kTraits = {
    u"CAutoUpdateSuperTemplate",
    u"mGlobal.superTemplatePath",
    u"/SuperTemplate",
    u"super-templates-version.txt",
    u"index.html",
    kSuperTemplatesLatestPath,
    "SUPER_TEMPLATES_VERSION=(.*)",
    "super-templates-(.*)\\.zip$",
    &Options::SuperTemplatePath,
    u"superTemplatePath",
    &Options::bUpdateToLatestSuperTemplate,
    u"bUpdateToLatestSuperTemplate",
    u"AutoUpdateSuperTemplate::TaskRunner",
    false,
};

}  // namespace

CAutoUpdateSuperTemplate::CAutoUpdateSuperTemplate(Options& options, ILogger& logger, CRegistryStore& registry, const CString& dataFolder)
    : CAutoUpdatePackage(kTraits, options, logger, registry, dataFolder)
{
}
