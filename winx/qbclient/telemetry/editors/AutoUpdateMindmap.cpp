#include "qbclient/telemetry/editors/AutoUpdateMindmap.h"

#include "qbclient/app/base/program/ProgramTexts.h"

namespace {

const PackageTraits kTraits = {
    u"CAutoUpdateMindmap",
    u"mGlobal.mindmapEditorPath",
    u"/MindMap",
    u"mindmap-win-version.txt",
    u"index.html",
    kMindMapEditorLatestPath,
    "MINDMAP_WIN_VERSION=V(.*)",
    "hv-mindmap-win-V(.*)\\.zip$",
    &Options::MindMapEditorPath,
    u"mindmapEditorPath",
    &Options::bUpdateToLatestMindMap,
    u"bUpdateToLatestMindMap",
    u"AutoUpdateMindmap::TaskRunner",
    false,
};

}  // namespace

CAutoUpdateMindmap::CAutoUpdateMindmap(Options& options, ILogger& logger, CRegistryStore& registry, const CString& dataFolder)
    : CAutoUpdatePackage(kTraits, options, logger, registry, dataFolder)
{
}
