#include "qbclient/telemetry/editors/AutoUpdateME.h"

#include "qbclient/app/base/program/ProgramTexts.h"

namespace {

const PackageTraits kTraits = {
    u"CAutoUpdateME",
    u"mGlobal.markdownEditorPath",
    u"/ME",
    u"markdown-win-version.txt",
    u"index.html",
    kMarkdownEditorLatestPath,
    "MARKDOWN_VERSION=V(.*)",
    "ce-markdown-win-V(.*)\\.zip$",
    &Options::MarkdownEditorPath,
    u"markdownEditorPath",
    &Options::bUpdateToLatestME,
    u"bUpdateToLatestME",
    u"AutoUpdateME::TaskRunner",
    false,
};

}  // namespace

CAutoUpdateME::CAutoUpdateME(Options& options, ILogger& logger, CRegistryStore& registry, const CString& dataFolder)
    : CAutoUpdatePackage(kTraits, options, logger, registry, dataFolder)
{
}
