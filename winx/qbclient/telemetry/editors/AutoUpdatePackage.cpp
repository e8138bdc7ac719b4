#include "qbclient/telemetry/editors/AutoUpdatePackage.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/LockFile.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/net/XMLHTTPRequest.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/telemetry/editors/DeleteFolder.h"
#include "qbclient/telemetry/editors/ZipReader.h"
#include "qbclient/telemetry/update/HTTPFile.h"
#include "qbclient/telemetry/update/ThreadWait.h"
#include "qbclient/telemetry/update/UpdateHosts.h"

#include "platform/Sync.h"
#include "platform/Thread.h"

#include <regex>

namespace {

constexpr int kApplicationLockTimeoutMs = 1;
constexpr DWORD kVersionPrefixBytes = 150;

// The first match of the pattern in the text; group 1, empty without one.
std::string FirstGroup(const std::string& text, const char* pattern)
{
    try {
        std::smatch match;
        if (std::regex_search(text, match, std::regex(pattern, std::regex::ECMAScript)) && match.size() > 1)
            return match[1].str();
    } catch (const std::regex_error&) {
        // A line too long for the matcher offers no version.
    }
    return {};
}

COptionsController* OptionsController()
{
    return CSingletonT<COptionsController>::Instance();
}

}  // namespace

CAutoUpdatePackage::CAutoUpdatePackage(const PackageTraits& traits, Options& options, ILogger& logger,
                                       CRegistryStore& registry, const CString& dataFolder)
    : m_traits(traits), m_options(options), m_logger(logger), m_registry(registry)
{
    const CString folder = dataFolder + traits.folder;
    m_paths.folder = folder;
    m_paths.applicationLock = folder + u"/.applock";
    m_paths.latest = folder + u"/latest";
    m_paths.versionFile = m_paths.latest + u"/" + traits.versionFile;
    m_paths.entryPage = m_paths.latest + u"/" + traits.entryPage;
    m_paths.staging = folder + u"/latest_temp";
    m_paths.dataLock = folder + u"/.lock";
}

CAutoUpdatePackage::~CAutoUpdatePackage()
{
    m_runner.Shutdown();
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        if (m_request)
            (void)m_request->Abort();
    }
    if (!WaitForThreadEnd(m_runner.Thread(), 1, kRunnerStopWaitMs))
        m_logger.Error(u"%s: the runner thread did not stop in time", m_traits.className);
    if (m_listening)
        if (COptionsController* controller = OptionsController())
            controller->RemoveListener(this);
    m_applicationLock.reset();
}

void CAutoUpdatePackage::Post(DWORD word)
{
    ++m_posted;
    m_runner.Post(word);
}

void CAutoUpdatePackage::UpdateNowCheck()
{
    if (m_lockHeld)
        Post(CAutoUpdateTaskRunner::kCheck);
    else
        (void)Start();
}

void CAutoUpdatePackage::UpdateNowApply(bool useLatest)
{
    if (m_lockHeld)
        Post(CAutoUpdateTaskRunner::kApply + CAutoUpdateTaskRunner::kCheck + (useLatest ? 1 : 0));
    else
        (void)Start();
}

void CAutoUpdatePackage::SetEnabledFromOption()
{
    m_enabled = (m_options.*m_traits.editorPath).IsEmpty();
    if (!m_enabled)
        m_logger.LogDebug(u"%s disabled: %s is already set", m_traits.className, m_traits.optionName);
}

bool CAutoUpdatePackage::Start()
{
    try {
        m_applicationLock = std::make_unique<CLockFile>(m_paths.applicationLock, kApplicationLockTimeoutMs);
    } catch (const LockFileError&) {
        // Another instance updates this package: follow its packages.
        SetEnabledFromOption();
        m_useLatest = (m_options.*m_traits.useLatest).load();
        ApplyConfig();
        return true;
    }
    m_lockHeld = true;
    (void)CreateDirectoryTree(m_paths.folder);
    try {
        CLockFile dataLock(m_paths.dataLock, kDataLockTimeoutMs);
        SetEnabledFromOption();
        if (COptionsController* controller = OptionsController()) {
            controller->AddListener(this);
            m_listening = true;
        }
    } catch (const LockFileError& error) {
        m_logger.Error(u"%s: LockFile error, code %d", m_traits.className, error.GetCode());
        return false;
    }
    m_runner.Thread().SetName(m_traits.threadName);
    if (!m_runner.Thread().Start(&CAutoUpdatePackage::TaskRunner, this))
        return true;
    Post(CAutoUpdateTaskRunner::kApply + CAutoUpdateTaskRunner::kCheck +
         ((m_options.*m_traits.useLatest).load() ? 1 : 0));
    return true;
}

void CAutoUpdatePackage::OnOptionsChange(const COptionChangeSet& keys)
{
    if (!m_lockHeld || keys.count(CString(m_traits.useLatestChange)) == 0)
        return;
    Post(CAutoUpdateTaskRunner::kApply + CAutoUpdateTaskRunner::kCheck +
         ((m_options.*m_traits.useLatest).load() ? 1 : 0));
}

DWORD CAutoUpdatePackage::TaskRunner(void* self)
{
    static_cast<CAutoUpdatePackage*>(self)->RunRequests();
    return 0;
}

void CAutoUpdatePackage::RunRequests()
{
    while (m_runner.IsRunning()) {
        const unsigned posted = m_posted.load();
        const CAutoUpdateTaskRunner::Request request = m_runner.Take();
        if (!request.check && !request.apply) {
            m_served = posted;
            m_runner.WaitForWake();
            continue;
        }
        try {
            CLockFile dataLock(m_paths.dataLock, kDataLockTimeoutMs);
            CheckForUpdate();
            if (request.apply) {
                m_useLatest = request.value != 0;
                ApplyConfig();
            }
        } catch (const LockFileError& error) {
            m_logger.Error(u"%s::TaskRunner: LockFile error, code %d", m_traits.className, error.GetCode());
            m_served = posted;
            return;
        }
        m_served = posted;
    }
}

CString CAutoUpdatePackage::EditorPathValue() const
{
    // A package that is not (or no longer) there must not become the
    // editor's page: the editor then keeps its built-in one.
    if (m_useLatest && FileExists(m_paths.entryPage))
        return m_paths.entryPage;
    return CString();
}

void CAutoUpdatePackage::ApplyConfig()
{
    if (!m_enabled) {
        m_logger.LogDebug(u"%s disabled: .ApplyConfig() doesn't do anything because %s was already set on application start.",
                          m_traits.className, m_traits.optionName);
        return;
    }
    Options* options = &m_options;
    COptionString Options::*member = m_traits.editorPath;
    const CString change = m_traits.editorPathChange;
    const CString value = EditorPathValue();
    auto apply = [options, member, change, value] {
        (options->*member).Set(value);
        if (COptionsController* controller = OptionsController())
            controller->AddChangedOption(change);
    };
    // The editors read the option on the user-interface thread.
    if (m_runner.Thread().IsCurrentThread())
        (void)QueueOnIdle(apply, u"AutoUpdatePackageApplyConfig");
    else
        apply();
}

PackageVersion CAutoUpdatePackage::ReadInstalledVersion(const CString& path) const
{
    CBuffer bytes;
    if (m_traits.versionFromPrefix) {
        CFile file;
        if (!file.Open(path, GENERIC_READ, 0, OPEN_EXISTING))
            return {};
        BYTE* room = bytes.GetWritePointer(kVersionPrefixBytes);
        DWORD read = 0;
        if (!room || !file.Read(room, kVersionPrefixBytes, &read) || read == 0)
            return {};
        (void)bytes.SetSize(read);
    } else if (!CFile::ReadAll(path, bytes)) {
        return {};
    }
    return ParseVersionText(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()));
}

PackageVersion CAutoUpdatePackage::ParseVersionText(const std::string& bytes) const
{
    std::string text;
    if (m_traits.versionFromPrefix) {
        // Decoded with replacement characters, up to a NUL.
        text = CString(std::string_view(bytes.data(), bytes.find('\0') == std::string::npos ? bytes.size()
                                                                                            : bytes.find('\0')))
                   .ToUtf8();
    } else {
        // Strict: text that is not UTF-8 names no version.
        text = CString(std::string_view(bytes)).ToUtf8();
        if (text != bytes)
            return {};
    }
    PackageVersion version;
    version.Parse(CString(std::string_view(FirstGroup(text, m_traits.versionPattern))));
    return version;
}

HttpGetResult CAutoUpdatePackage::HttpGet(const CString& url)
{
    HttpGetResult result;
    auto request = std::make_shared<CXMLHTTPRequest>();
    request->Create();
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        m_request = request;
    }
    if (!m_runner.IsRunning() || !request->Open(u"GET", url)) {
        m_logger.Error(u"%s error: Failed to connect to server to make a request, error: %08x, url %s",
                       m_traits.className, static_cast<DWORD>(request->GetLastResult()),
                       CHTTPFile::UrlForLog(url).GetString());
    } else {
        (void)request->SetRequestHeader(u"User-Agent", CHTTPFile::GetUserAgent());
        (void)request->SetRequestHeader(u"Cache-Control", u"no-cache");
        (void)request->SetRequestHeader(u"If-Modified-Since", u"0");
        if (!request->Send()) {
            m_logger.Error(u"%s error: Failed to send a request, error: %08x, url %s", m_traits.className,
                           static_cast<DWORD>(request->GetLastResult()), CHTTPFile::UrlForLog(url).GetString());
        } else {
            if (!request->GetStatus(result.status))
                result.status = 0;
            if (result.status == 200 && !request->GetResponseBody(result.body))
                result.body.SetSize(0);
        }
    }
    std::lock_guard<std::mutex> lock(m_requestLock);
    m_request.reset();
    return result;
}

void CAutoUpdatePackage::CheckForUpdate()
{
    if (FileExists(m_paths.staging, false))
        (void)DeleteFolder(m_paths.staging + u"/*", m_logger);
    const CString host = GetContentHost(m_registry);
    const CString pointerUrl = MakeHostUrl(host, m_traits.pointerPath);
    if (pointerUrl.IsEmpty())
        return;  // no content host configured: nothing is fetched
    HttpGetResult pointer = HttpGet(pointerUrl);
    if (pointer.status != 200 || pointer.body.IsEmpty()) {
        m_logger.Error(u"%s error: version check failed with status %d at url %s", m_traits.className,
                       pointer.status, pointerUrl.GetString());
        return;
    }
    std::string body(reinterpret_cast<const char*>(pointer.body.GetData()), pointer.body.GetSize());
    body = CString(std::string_view(body)).ToUtf8();
    const std::string line = body.substr(0, body.find('\n'));
    PackageVersion offered;
    offered.Parse(CString(std::string_view(FirstGroup(line, m_traits.packagePattern))));
    if (!(offered > ReadInstalledVersion(m_paths.versionFile)))
        return;
    const CString packageUrl(std::string_view{line});
    // Packages become pages of the program's editors: only the configured
    // content host may serve them.
    if (!IsUrlOnHost(packageUrl, host))
        return;
    HttpGetResult package = HttpGet(packageUrl);
    if (package.status != 200) {
        m_logger.Error(u"%s error: zip fetch failed with status %d, url: %s", m_traits.className, package.status,
                       CHTTPFile::UrlForLog(packageUrl).GetString());
        return;
    }
    UnpackAndSwap(package.body);
}

void CAutoUpdatePackage::UnpackAndSwap(const CBuffer& zip)
{
    if (zip.GetSize() > kMaxPackageBytes)
        return;
    (void)CreateDirectoryTree(m_paths.staging);
    CZipReader reader;
    if (!reader.OpenFromMemory(zip.GetData(), zip.GetSize()) || !reader.ExtractAll(m_paths.staging))
        return;  // the next check empties the staging folder again
    reader.Close();
    (void)SwapStagedPackage(m_paths.staging, m_paths.latest, m_logger);
}
