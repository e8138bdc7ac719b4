#include "qbclient/account/bootstrap/BootstrapLoader.h"

#include "qbclient/app/base/identity/Context.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/xml/XMLDocument.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Sync.h"

#include <string>

using namespace quillbox::orbis;

namespace {

// An override is a short XML document; anything larger is not one.
constexpr size_t kMaxOverrideBytes = 1024 * 1024;

CString FromUtf8(const std::string& text)
{
    return Utf8ToCString(text.c_str());
}

}  // namespace

void AssignFromOrbis(CBootstrapProfiles& profiles, const BootstrapInfo& info)
{
    std::vector<CBootstrapProfile> received;
    received.reserve(info.profiles.size());
    for (const BootstrapProfile& source : info.profiles) {
        CBootstrapProfile profile(FromUtf8(source.name).GetString());
        const BootstrapSettings& settings = source.settings;
        profile.serviceHost = FromUtf8(settings.serviceHost);
        profile.marketingUrl = FromUtf8(settings.marketingUrl);
        profile.supportUrl = FromUtf8(settings.supportUrl);
        profile.accountEmailDomain = FromUtf8(settings.accountEmailDomain);
        profile.cardScanUrl = FromUtf8(settings.cardscanUrl);
        const auto copy = [&](bool isSet, bool value, CBootstrapProfile::Feature feature) {
            if (isSet)
                profile.features[feature] = value;
        };
        copy(settings.__isset.enableFacebookSharing, settings.enableFacebookSharing,
             CBootstrapProfile::FacebookSharing);
        copy(settings.__isset.enableSupportTickets, settings.enableSupportTickets, CBootstrapProfile::SupportTickets);
        copy(settings.__isset.enableSharedNotebooks, settings.enableSharedNotebooks,
             CBootstrapProfile::SharedNotebooks);
        copy(settings.__isset.enableSingleNoteSharing, settings.enableSingleNoteSharing,
             CBootstrapProfile::SingleNoteSharing);
        copy(settings.__isset.enableTwitterSharing, settings.enableTwitterSharing, CBootstrapProfile::TwitterSharing);
        copy(settings.__isset.enableLinkedInSharing, settings.enableLinkedInSharing,
             CBootstrapProfile::LinkedInSharing);
        copy(settings.__isset.enableGoogle, settings.enableGoogle, CBootstrapProfile::GoogleSignIn);
        received.push_back(std::move(profile));
    }
    profiles.SetProfiles(std::move(received));
}

// ---------------------------------------------------------------------------

CString CBootstrapLoaderDelegate::GetErrorText(int status)
{
    if (status == 0)
        return CString(u"none");
    if (status == 1 || status == 2)
        return CString(u"timeout");
    CString text;
    text.Format(u"code=%x", static_cast<unsigned>(status));
    return text;
}

CBootstrapControllerLoaderDelegate::CBootstrapControllerLoaderDelegate(
    const CString& address, const CString& language, IBootstrapControllerLoaderDelegateCallback* callback)
    : CBootstrapLoaderDelegate(address, language),
      m_doneEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_callback(callback)
{
}

CBootstrapControllerLoaderDelegate::~CBootstrapControllerLoaderDelegate() = default;

void CBootstrapControllerLoaderDelegate::OnLoadSucceeded(IBootstrapControllerLoaderDelegateCallback& owner)
{
    m_status.store(kSucceeded);
    Finish(owner);
}

void CBootstrapControllerLoaderDelegate::OnLoadFailed(IBootstrapControllerLoaderDelegateCallback& owner)
{
    m_status.store(kFailed);
    Finish(owner);
}

void CBootstrapControllerLoaderDelegate::Finish(IBootstrapControllerLoaderDelegateCallback& owner)
{
    // The reference keeps the request alive through the report even when
    // every other holder lets go meanwhile.
    CRefCountPtr<CBootstrapControllerLoaderDelegate> self(this);
    {
        std::lock_guard<std::mutex> guard(m_callbackLock);
        if (m_callback) {
            m_callback->OnLoaderDelegateFinished(*this);
        } else {
            owner.OnLoaderDelegateFinished(*this);
        }
    }
    SetEvent(m_doneEvent.Get());
}

void CBootstrapControllerLoaderDelegate::GiveUp(const IBootstrapControllerLoaderDelegateCallback* callback)
{
    m_status.store(kCallerGaveUp);
    std::lock_guard<std::mutex> guard(m_callbackLock);
    if (m_callback == callback)
        m_callback = nullptr;
}

// ---------------------------------------------------------------------------

bool CBootstrapLoaderUserStoreClientDelegate::Execute(qbsync::CUserStoreClient& client)
{
    QB_LOG_DEBUG(u"CBootstrapLoaderUserStoreClientDelegate::Execute: \n");
    BootstrapInfo info;
    client.getBootstrapInfo(info, m_language.ToUtf8());
    AssignFromOrbis(m_result, info);
    return true;
}

// ---------------------------------------------------------------------------

CBootstrapLoaderThread::CBootstrapLoaderThread(IBootstrapControllerLoaderDelegateCallback& owner) : m_owner(owner)
{
    SetName(u"bootstrapInfoLoaderThread");
}

CBootstrapLoaderThread::~CBootstrapLoaderThread()
{
    StopAndClear();
}

void CBootstrapLoaderThread::AddDelegate(CBootstrapControllerLoaderDelegate* request)
{
    if (!request)
        return;
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queue.emplace_back(request);
    // A thread whose work ended by an exception is no longer serving even
    // though it never said so.
    if (m_serving && IsRunning()) {
        Wake();
        return;
    }
    // An ended thread (or one just ending: it no longer looks at the queue)
    // is joined before the next one starts.
    Stop();
    m_serving = Start(&CBootstrapLoaderThread::ThreadProc, this);
    if (!m_serving)
        qb::ProcessLogger().Error(u"[Bootstrap info] the loader thread could not be started");
}

void CBootstrapLoaderThread::StopAndClear()
{
    Stop();
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queue.clear();
    m_serving = false;
}

DWORD CBootstrapLoaderThread::ThreadProc(void* self)
{
    return static_cast<CBootstrapLoaderThread*>(self)->Run();
}

DWORD CBootstrapLoaderThread::Run()
{
    DWORD lastFinished = GetTickCount();
    while (!IsStopRequested()) {
        CRefCountPtr<CBootstrapControllerLoaderDelegate> request;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (!m_queue.empty()) {
                request = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (request) {
            if (LoadBootstrapInfo(request->GetResult(), request->GetAddress(), request->GetLanguage()))
                request->OnLoadSucceeded(m_owner);
            else
                request->OnLoadFailed(m_owner);
            lastFinished = GetTickCount();
            continue;
        }
        if (WaitForStopEvent(kWakeWaitMs))
            break;
        if (GetTickCount() - lastFinished > kIdleExitMs) {
            std::lock_guard<std::mutex> guard(m_queueLock);
            if (m_queue.empty()) {
                m_serving = false;
                break;
            }
        }
    }
    return 0;
}

CString CBootstrapLoaderThread::GetOverridePath()
{
    return Context::GetDatabasesFolder() + u"/.bootstrap";
}

bool CBootstrapLoaderThread::LoadBootstrapOverride(CBootstrapProfiles& result)
{
    const CString path = GetOverridePath();
    std::string bytes;
    if (!winx::ReadWholeFile(path, bytes, kMaxOverrideBytes))
        return false;
    CXMLDocument document;
    CBootstrapProfiles profiles;
    if (!document.LoadUtf8(bytes.data(), bytes.size()) || !profiles.LoadFromXml(document))
        return false;
    result = std::move(profiles);
    qb::ProcessLogger().Info(u"[Bootstrap info] Loaded bootstrap info override from \"%s\"", path.GetString());
    return true;
}

bool CBootstrapLoaderThread::LoadBootstrapInfo(CBootstrapProfiles& result, const CString& address,
                                               const CString& language)
{
    if (LoadBootstrapOverride(result))
        return true;
    qb::ProcessLogger().Info(u"[Bootstrap info] Requesting bootstrap info from \"%s\" (%s)", address.GetString(),
                             language.GetString());
    qbsync::CUserStoreClient client;
    client.SetHost(address.ToUtf8());
    client.SetShortTimeouts(true);
    CRefCountPtr<CBootstrapLoaderUserStoreClientDelegate> call(
        new CBootstrapLoaderUserStoreClientDelegate(language, result));
    return client.Connect(call.Get());
}
