// Fuzz target of the update manifest reader.
//
// Loads the input as a manifest; a manifest that loads must answer every
// query, select a package for a few local revisions and name its download
// file without leaving the update folder. A crash, a sanitizer report or a
// file name with a separator is a finding.

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/telemetry/update/UpdateCore.h"
#include "qbclient/telemetry/update/UpdateManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class CQuietLogger final : public CLoggerBase {
public:
    void Write(int, const char16_t*) override {}
    void LogV(int, const char16_t*, va_list) override {}
    int GetLevel() const override { return LOG_LEVEL_ERROR; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQuietLogger logger;
    CUpdateManifest manifest(logger);
    if (manifest.Load(data, size) != 0)
        return 0;
    DWORD revision = 0, minTarget = 0, maxTarget = 0, minRevision = 0, maxQB = 0;
    manifest.GetRevisions(revision, minTarget, maxTarget, minRevision, maxQB);
    (void)manifest.GetReleasePercentage();
    CString text, other;
    manifest.GetOSVersions(text, other);
    (void)ParseOSVersion(text);
    (void)ParseOSVersion(other);
    (void)manifest.GetReleaseNotesUrl(u"en-us", text);
    (void)manifest.GetDefaultReleaseNotesUrl(text);
    for (const DWORD local : {DWORD{0}, revision, minTarget, DWORD{0xFFFFFFFF}}) {
        CUpdatePackage package;
        if (SelectPackage(manifest, local, true, package) != 0)
            continue;
        const CString name = DownloadFileNameFromUrl(package.url, package.type);
        if (name.IsEmpty() || name == u"." || name == u".." || name.FindOneOf(u"/\\") >= 0)
            std::abort();
    }
    return 0;
}
