#include "qbclient/telemetry/update/UpdateCore.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/MappedFile.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/SystemInfo.h"
#include "qbclient/telemetry/update/HTTPFile.h"
#include "qbclient/telemetry/update/ThreadWait.h"

#include "platform/Error.h"
#include "platform/Signature.h"
#include "platform/Sync.h"

namespace {

// The identities of the signers whose packages may be installed. Nothing
// is signed for this system, so none is accepted.
constexpr const char16_t* kAcceptedSigner1 = u"";
constexpr const char16_t* kAcceptedSigner2 = u"";

const char16_t* SignatureStatusText(DWORD status)
{
    switch (status) {
    case FILE_SIGNATURE_VALID: return u"File has a valid signature";
    case FILE_SIGNATURE_NONE: return u"File has no signature";
    case FILE_SIGNATURE_VERIFY_ERROR: return u"File signature verification error";
    case FILE_SIGNATURE_DISALLOWED: return u"File signature is disallowed";
    case FILE_SIGNATURE_UNTRUSTED: return u"File signature is not trusted";
    case FILE_SIGNATURE_DISABLED: return u"File signature is disabled";
    default: return u"General error";
    }
}

DWORD FetchUrl(ILogger& logger, const CString& url, CBuffer& notes)
{
    CHTTPFile file(logger);
    return file.Download(url, notes);
}

DWORD FetchNotes(ILogger& logger, const CUpdateManifest& manifest, const CString& language, CBuffer& notes)
{
    CString url;
    if (manifest.GetReleaseNotesUrl(language, url) != 0) {
        if (const DWORD error = manifest.GetDefaultReleaseNotesUrl(url))
            return error == ERROR_XML_PARSE_ERROR ? ERROR_NOT_FOUND : error;
        url.Replace(u"en-us", language);
    }
    return FetchUrl(logger, url, notes);
}

DWORD FetchDefaultNotes(ILogger& logger, const CUpdateManifest& manifest, CBuffer& notes)
{
    CString url;
    if (const DWORD error = manifest.GetDefaultReleaseNotesUrl(url))
        return error;
    return FetchUrl(logger, url, notes);
}

void DeleteIfPresent(const CString& path)
{
    if (!path.IsEmpty() && FileExists(path))
        (void)DeleteFilePath(path);
}

}  // namespace

CQBUpdateCore::CQBUpdateCore(DWORD localRevision, ILogger& logger)
    : m_localRevision(localRevision), m_logger(logger)
{
    SetName(u"AutoUpdateDownloadThread");
}

CQBUpdateCore::~CQBUpdateCore()
{
    StopDownload();
}

void CQBUpdateCore::SetReleaseBucket(DWORD bucket)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bucket = bucket;
}

void CQBUpdateCore::ResetLocked()
{
    m_progress = -1;
    m_downloadPath.Empty();
    m_manifest.reset();
    m_manifestBytes.SetSize(0);
    m_stop = false;
    m_osMismatch = false;
}

DWORD CQBUpdateCore::LoadBytesLocked(bool& applies)
{
    auto manifest = std::make_unique<CUpdateManifest>(m_logger);
    if (const DWORD error = manifest->Load(m_manifestBytes.GetData(), m_manifestBytes.GetSize()))
        return error;
    m_manifest = std::move(manifest);
    applies = Decide();
    return 0;
}

DWORD CQBUpdateCore::CheckForUpdate(const CString& url, bool& applies)
{
    std::lock_guard<std::mutex> lock(m_lock);
    applies = false;
    ResetLocked();
    CHTTPFile file(m_logger);
    if (const DWORD error = file.Download(url, m_manifestBytes))
        return error;
    return LoadBytesLocked(applies);
}

DWORD CQBUpdateCore::LoadManifest(const CBuffer& bytes, bool& applies)
{
    std::lock_guard<std::mutex> lock(m_lock);
    applies = false;
    ResetLocked();
    if (!m_manifestBytes.SetBytes(bytes.GetData(), bytes.GetSize()))
        return ERROR_NOT_ENOUGH_MEMORY;
    return LoadBytesLocked(applies);
}

bool CQBUpdateCore::CheckOSVersion()
{
    m_osMismatch = false;
    CString minText;
    CString maxText;
    m_manifest->GetOSVersions(minText, maxText);
    const COSVersionBound lowest = ParseOSVersion(minText);
    const COSVersionBound highest = ParseOSVersion(maxText);
    if (lowest.present && !IsOSVersionAtLeast(lowest.major, lowest.minor, 0, 0))
        m_osMismatch = true;
    if (highest.present && !IsOSVersionAtMost(highest.major, highest.minor, 0, 999999))
        m_osMismatch = true;
    return !m_osMismatch;
}

bool CQBUpdateCore::Decide()
{
    DWORD revision = 0, minTarget = 0, maxTarget = 0, minRevision = 0, maxQB = 0;
    m_manifest->GetRevisions(revision, minTarget, maxTarget, minRevision, maxQB);
    return revision > m_localRevision && minTarget <= m_localRevision && m_localRevision <= maxTarget &&
           CheckOSVersion() && m_bucket <= m_manifest->GetReleasePercentage();
}

DWORD CQBUpdateCore::GetRevisionInfo(DWORD& revision, DWORD& minRevision, DWORD& maxQB)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_CAPABLE;
    DWORD minTarget = 0, maxTarget = 0;
    m_manifest->GetRevisions(revision, minTarget, maxTarget, minRevision, maxQB);
    return 0;
}

DWORD CQBUpdateCore::GetTargetBounds(DWORD& minTarget, DWORD& maxTarget)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_CAPABLE;
    DWORD revision = 0, minRevision = 0, maxQB = 0;
    m_manifest->GetRevisions(revision, minTarget, maxTarget, minRevision, maxQB);
    return 0;
}

DWORD CQBUpdateCore::GetReleasePercentage(DWORD& percentage)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_CAPABLE;
    percentage = m_manifest->GetReleasePercentage();
    return 0;
}

bool CQBUpdateCore::GetOSBounds(CString& minVersion, CString& maxVersion)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_manifest)
        m_manifest->GetOSVersions(minVersion, maxVersion);
    return m_osMismatch;
}

DWORD CQBUpdateCore::GetVersion(CString& version)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_CAPABLE;
    version = m_manifest->GetVersion();
    return 0;
}

DWORD CQBUpdateCore::GetManifestBytes(CBuffer& bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_CAPABLE;
    return bytes.SetBytes(m_manifestBytes.GetData(), m_manifestBytes.GetSize()) ? 0 : ERROR_NOT_ENOUGH_MEMORY;
}

DWORD CQBUpdateCore::FetchReleaseNotes(CBuffer& notes, const CString& language)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_FOUND;
    return FetchNotes(m_logger, *m_manifest, language, notes);
}

DWORD CQBUpdateCore::FetchDefaultReleaseNotes(CBuffer& notes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_CAPABLE;
    return FetchDefaultNotes(m_logger, *m_manifest, notes);
}

DWORD CQBUpdateCore::GetDownloadFileName(CString& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_CAPABLE;
    CUpdatePackage package;
    if (const DWORD error = SelectPackage(*m_manifest, m_localRevision, m_patchesPermitted, package))
        return error;
    name = DownloadFileNameFromUrl(package.url, package.type);
    return 0;
}

DWORD CQBUpdateCore::StartDownload(const CString& path, UpdateProgressCallback callback, void* context)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_manifest)
        return ERROR_NOT_CAPABLE;
    if (IsRunning()) {
        m_stop = true;
        {
            std::lock_guard<std::mutex> fetchLock(m_fetchLock);
            if (m_fetch)
                m_fetch->Cancel();
        }
        if (!WaitForDownloadThread())
            return ERROR_BUSY;
    }
    m_downloadPath = path;
    m_callback = callback;
    m_callbackContext = context;
    m_progress = 0;
    m_stop = false;
    if (!Start())
        return GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
    return 0;
}

bool CQBUpdateCore::WaitForDownloadThread()
{
    if (WaitForThreadEnd(*this, kStopRounds, kStopRoundMs))
        return true;
    // Its transfer is cancelled: it ends on its own once the network call
    // returns.
    m_logger.Error(u"CQBUpdateCore: the download thread did not stop in time");
    return false;
}

void CQBUpdateCore::StopDownload()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (IsRunning() && m_progress.load() < 100) {
        m_stop = true;
        {
            std::lock_guard<std::mutex> fetchLock(m_fetchLock);
            if (m_fetch)
                m_fetch->Cancel();
        }
        if (WaitForDownloadThread())
            DeleteIfPresent(m_downloadPath);
    }
    m_stop = false;
}

DWORD CQBUpdateCore::GetInstallInfo(CString& params, CString& type, bool& patch)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_progress.load(std::memory_order_acquire) != 100)
        return ERROR_FILE_NOT_FOUND;
    params = m_installParams;
    type = m_installType;
    patch = m_installPatch;
    return 0;
}

void CQBUpdateCore::SetInstallInfo(const CString& params, const CString& type, bool patch)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_installParams = params;
    m_installType = type;
    m_installPatch = patch;
    m_progress = 100;
}

void CQBUpdateCore::Report(DWORD code, int percent)
{
    if (m_callback)
        m_callback(m_callbackContext, code, percent);
}

DWORD CQBUpdateCore::Run()
{
    return DownloadPackage();
}

DWORD CQBUpdateCore::DownloadPackage()
{
    CUpdatePackage package;
    DWORD error = SelectPackage(*m_manifest, m_localRevision, m_patchesPermitted, package);
    if (!error)
        error = Transfer(package);
    if (!error)
        error = VerifyPackageFile(m_logger, package.length, package.checksum, m_downloadPath);
    if (error) {
        DeleteIfPresent(m_downloadPath);
        Report(error, -1);
        return error;
    }
    m_installParams = package.params;
    m_installType = package.type;
    m_installPatch = package.patch;
    m_progress.store(100, std::memory_order_release);
    Report(0, 100);
    return 0;
}

DWORD CQBUpdateCore::Transfer(const CUpdatePackage& package)
{
    CFile file;
    if (!file.Open(m_downloadPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS))
        return file.GetErrorCode() ? file.GetErrorCode() : ERROR_ACCESS_DENIED;
    Report(0, 0);

    CHTTPFile fetch(m_logger);
    struct FetchScope {
        CQBUpdateCore& core;
        FetchScope(CQBUpdateCore& owner, CHTTPFile* active) : core(owner)
        {
            std::lock_guard<std::mutex> lock(core.m_fetchLock);
            core.m_fetch = active;
        }
        ~FetchScope()
        {
            std::lock_guard<std::mutex> lock(core.m_fetchLock);
            core.m_fetch = nullptr;
        }
    } scope(*this, &fetch);
    if (m_stop)
        return ERROR_CANCELLED;

    DWORD reported = 0;
    if (const DWORD error = fetch.GetLength(package.url, reported))
        return error;
    if (reported != 0 && reported != package.length) {
        m_logger.Error(u"The remote file's length (%d) does not match expected length (%d)\n", reported,
                       package.length);
        return ERROR_INVALID_DATA;
    }
    BYTE chunk[kDownloadChunk];
    unsigned long long received = 0;
    int lastPercent = 0;
    while (!m_stop) {
        DWORD count = 0;
        if (const DWORD error = fetch.Read(chunk, sizeof chunk, count))
            return m_stop ? ERROR_CANCELLED : error;
        if (count == 0)
            break;
        received += count;
        // The manifest names the package's size: a longer body is not the
        // package, and is not kept reading.
        if (received > package.length) {
            m_logger.Error(u"The update file's length (%d) does not match exptected length (%d)\n",
                           static_cast<DWORD>(received), package.length);
            return ERROR_INVALID_DATA;
        }
        if (!file.Write(chunk, count))
            return file.GetErrorCode() ? file.GetErrorCode() : ERROR_WRITE_FAULT;
        const int percent =
            reported ? static_cast<int>(static_cast<float>(received) / static_cast<float>(reported) * 100.0f) : 50;
        // 100 waits for the verification: GetInstallInfo answers only then.
        m_progress = percent < 100 ? percent : 99;
        if (percent != lastPercent && percent != 100) {
            lastPercent = percent;
            Report(0, percent);
        }
    }
    if (m_stop)
        return ERROR_CANCELLED;
    return 0;
}

CString DownloadFileNameFromUrl(const CString& url, const CString& type)
{
    const int slash = url.ReverseFind(u'/');
    if (slash < 0)
        return CString(u"QuillboxUpdate.") + type;
    CString name = url.Mid(slash + 1);
    const int query = name.FindOneOf(u"?#");
    if (query >= 0)
        name.Truncate(query);
    return MakeValidFileName(name);
}

DWORD VerifyPackageFile(ILogger& logger, DWORD length, const CString& checksum, const CString& path)
{
    CMappedFile file;
    if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return file.GetErrorCode() ? file.GetErrorCode() : ERROR_FILE_NOT_FOUND;
    if (file.GetDataSize() != length) {
        logger.Error(u"The update file's length (%d) does not match exptected length (%d)\n", file.GetDataSize(),
                     length);
        return ERROR_INVALID_DATA;
    }
    CMd5 md5;
    CString actual;
    Md5ToHex(md5, file.GetData(), file.GetDataSize(), actual);
    if (actual.CompareNoCase(checksum) != 0) {
        logger.Error(u"The update file's checksum (%s) does not match expected checksum (%s)\n", actual.GetString(),
                     checksum.GetString());
        return ERROR_INVALID_DATA;
    }
    file.Close();
    DWORD result = 0;
    const DWORD status = winx::VerifyFileSignature(path);
    if (status != FILE_SIGNATURE_VALID) {
        logger.Error(u"The update file (%s) has invalid signature (%s)\n", path.GetString(),
                     SignatureStatusText(status));
        result = ERROR_INVALID_DATA;
    }
    std::vector<CString> signers;
    if (!winx::GetCodeSigningKeyHashes(path, signers) || signers.empty()) {
        logger.Error(u"The update file (%s) signer could not be verified\n", path.GetString());
        return ERROR_INVALID_DATA;
    }
    const CString first(kAcceptedSigner1);
    const CString second(kAcceptedSigner2);
    bool accepted = false;
    for (const CString& signer : signers)
        accepted = accepted || (!first.IsEmpty() && signer == first) || (!second.IsEmpty() && signer == second);
    if (!accepted) {
        logger.Error(u"The update file (%s) signer is not valid\n", path.GetString());
        return ERROR_INVALID_DATA;
    }
    return result;
}

DWORD VerifyCachedPackage(ILogger& logger, const CBuffer& manifestBytes, const CString& path, DWORD localRevision,
                          CString& params, CString& type, bool& patch, bool patchesForbidden)
{
    CUpdateManifest manifest(logger);
    if (const DWORD error = manifest.Load(manifestBytes.GetData(), manifestBytes.GetSize()))
        return error;
    CUpdatePackage package;
    if (const DWORD error = SelectPackage(manifest, localRevision, !patchesForbidden, package))
        return error;
    if (const DWORD error = VerifyPackageFile(logger, package.length, package.checksum, path))
        return error;
    params = package.params;
    type = package.type;
    patch = package.patch;
    return 0;
}

DWORD FetchReleaseNotesFromManifest(ILogger& logger, const CBuffer& manifestBytes, const CString& language,
                                    CBuffer& notes)
{
    CUpdateManifest manifest(logger);
    if (const DWORD error = manifest.Load(manifestBytes.GetData(), manifestBytes.GetSize()))
        return error;
    return FetchNotes(logger, manifest, language, notes);
}

DWORD FetchDefaultReleaseNotesFromManifest(ILogger& logger, const CBuffer& manifestBytes, CBuffer& notes)
{
    CUpdateManifest manifest(logger);
    if (const DWORD error = manifest.Load(manifestBytes.GetData(), manifestBytes.GetSize()))
        return error;
    return FetchDefaultNotes(logger, manifest, notes);
}
