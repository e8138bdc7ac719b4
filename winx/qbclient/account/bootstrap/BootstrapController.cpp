#include "qbclient/account/bootstrap/BootstrapController.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/logging/AppLogViewerModel.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/ProgramTexts.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/resources/ResourceData.h"
#include "qbclient/core/resources/UILanguage.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/text/LoginName.h"
#include "qbclient/core/xml/XMLDocument.h"

#include "platform/Locale.h"
#include "platform/Sync.h"

#include <algorithm>

namespace {

constexpr const char16_t* kLegacyServiceHostDefault = u"app.quillbox.com";
// The name under which the controller fills the log report's profiles.
constexpr const char* kAppLogReportProviderName = "bootstrap";

std::mutex g_languageLock;
CString g_language;

// The registry value of the options key, when it exists (even empty).
bool ReadOptionsKeyString(const char16_t* name, CString& value)
{
    CRegistryStore store;
    return store.SetPath(kOptionsKeyPath) && store.ReadString(value, name);
}

bool IsChineseLanguageTag(const CString& tag)
{
    for (const char16_t* chinese : {u"zh", u"zh-CN", u"zh-Hans", u"zh-Hans-CN"}) {
        if (tag.CompareNoCase(chinese) == 0)
            return true;
    }
    return false;
}

bool ParseList(const CString& xml, CBootstrapProfiles& list)
{
    CXMLDocument document;
    return !xml.IsEmpty() && document.LoadText(xml.GetString(), static_cast<size_t>(xml.GetLength())) &&
           list.LoadFromXml(document);
}

}  // namespace

// The bridge to BootstrapProfile.h's source of the active profile's name.
class CBootstrapControllerProfileSource final : public IBootstrapProfileSource {
public:
    explicit CBootstrapControllerProfileSource(const CBootstrapController& controller) : m_controller(controller) {}
    CString GetActiveProfileName() const override { return m_controller.GetActiveProfileName(); }
    CString GetActiveServiceHost() const override { return m_controller.GetActiveServiceHost(); }

private:
    const CBootstrapController& m_controller;
};

// A caller of GetFreshBootstrapInfo, for the time it waits.
class CBootstrapController::BootstrapControllerLoaderDelegateCallback final : public IBootstrapControllerLoaderDelegateCallback {
public:
    BootstrapControllerLoaderDelegateCallback(CBootstrapController& controller, CBootstrapProfiles& info) : m_controller(controller), m_info(info)
    {
    }

    void OnLoaderDelegateFinished(CBootstrapControllerLoaderDelegate& request) override
    {
        ILogger& log = qb::ProcessLogger();
        if (request.GetStatus() != 0) {
            log.Error(u"[Bootstrap info] request to \"%s\"", request.GetAddress().GetString());
            log.Error(u"* failed, error: %s", CBootstrapLoaderDelegate::GetErrorText(request.GetStatus()).GetString());
        } else {
            log.Info(u"[Bootstrap info] request to \"%s\"", request.GetAddress().GetString());
            log.Info(u"* returned profiles: %s", request.GetResult().GetProfileNamesText().GetString());
        }
        std::lock_guard<std::mutex> guard(m_controller.m_lock);
        if (m_controller.m_currentRequest.Get() != &request)
            return;
        m_controller.m_currentRequest.Reset();
        if (request.GetStatus() == 0) {
            m_info = request.GetResult();
            m_result = true;
        }
    }

    bool GetResult() const { return m_result; }

private:
    CBootstrapController& m_controller;
    CBootstrapProfiles& m_info;
    bool m_result = false;
};

// ---------------------------------------------------------------------------

CBootstrapController* CBootstrapController::Instance()
{
    return CSingletonT<CBootstrapController>::Instance();
}

CBootstrapController::CBootstrapController() : m_loaderThread(*this)
{
    QB_LOG_DEBUG(u"CBootstrapController::ctor: %08x\n", qb::AddressText(this));
    if (CBaseController* database = CSingletonT<CBaseController>::Instance()) {
        database->AddControllerListener(this);
        database->AddListener(this, u"BootstrapController", BASE_INTEREST_CLOSING);
        m_registeredWithDatabase = true;
    }
    if (!LoadSavedList() && !LoadPackagedList()) {
        CBootstrapProfiles builtIn;
        builtIn.SetDefaultProfiles();
        SetBootstrapInfo(builtIn, kBootstrapLoadedDefault);
    }
    m_profileSource = std::make_shared<CBootstrapControllerProfileSource>(*this);
    qb::SetBootstrapProfileSource(m_profileSource);
    SetAppLogReportProvider(kAppLogReportProviderName, [this](AppLogReportFacts& facts) { FillReportFacts(facts); });
}

CBootstrapController::~CBootstrapController()
{
    QB_LOG_DEBUG(u"CBootstrapController::dtor: %08x\n", qb::AddressText(this));
    SetAppLogReportProvider(kAppLogReportProviderName, nullptr);
    if (qb::GetBootstrapProfileSource() == m_profileSource)
        qb::SetBootstrapProfileSource(nullptr);
    {
        CXMLDocument document;
        CString text;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_info.SaveToXml(document) && document.ToString(text, 0))
            Global::Instance().LastBootstrapInfo = text;
    }
    if (CBaseController* database = CSingletonT<CBaseController>::Peek(); database && m_registeredWithDatabase) {
        database->RemoveControllerListener(this);
        database->RemoveListener(this);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_currentRequest.Reset();
    }
    m_loaderThread.StopAndClear();
}

void CBootstrapController::FillReportFacts(AppLogReportFacts& facts) const
{
    CBootstrapProfiles profiles;
    facts.bootstrapState = LoadStateToString(GetBootstrapInfo(profiles));
    CXMLDocument document;
    CString text;
    if (profiles.SaveToXml(document) && document.ToString(text, 0))
        facts.profilesXml = text;
}

bool CBootstrapController::LoadSavedList()
{
    CBootstrapProfiles saved;
    if (!ParseList(Global::Instance().LastBootstrapInfo.Get(), saved) ||
        !saved.HasServiceHost(GetBootstrapServerUrl().GetString()))
        return false;
    SetBootstrapInfo(saved, kBootstrapLoadedLastUsed);
    return true;
}

bool CBootstrapController::LoadPackagedList()
{
    CBuffer bytes;
    CXMLDocument document;
    CBootstrapProfiles packaged;
    if (!LoadResourceData(bytes, u"BootstrapInfo.xml", true) ||
        !document.LoadUtf8(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()) ||
        !packaged.LoadFromXml(document))
        return false;
    SetBootstrapInfo(packaged, kBootstrapLoadedBundled);
    return true;
}

// ---- the list ----

UINT CBootstrapController::GetBootstrapInfo(CBootstrapProfiles& info) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    info = m_info;
    return m_loadState;
}

void CBootstrapController::SetBootstrapInfo(const CBootstrapProfiles& info, UINT loadState)
{
    int reason = IBootstrapNotificationListener::kListReplaced;
    CString listText;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        CString remembered;
        if (m_loadState >= kBootstrapLoadedLastUsed && m_loadState <= kBootstrapLoadedFresh)
            remembered = m_info.GetActiveProfile().name;
        if (&info != &m_info)
            m_info = info;
        if (loadState == kBootstrapLoadedFresh && !remembered.IsEmpty())
            m_info.SelectProfileByName(remembered.GetString());
        if (loadState != m_loadState) {
            m_loadState = loadState;
            reason = IBootstrapNotificationListener::kListAndStateChanged;
        }
        listText = m_info.GetProfileNamesText();
    }
    qb::ProcessLogger().Info(u"[Bootstrap info] %s (%s)", listText.GetString(),
                             LoadStateToString(loadState).GetString());
    NotifyListeners(reason);
}

bool CBootstrapController::SetActiveProfile(const CString& name)
{
    CString listText;
    UINT loadState = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_info.SelectProfileByName(name.GetString()))
            return false;
        listText = m_info.GetProfileNamesText();
        loadState = m_loadState;
    }
    LogActiveProfileSet(listText, loadState);
    NotifyListeners(IBootstrapNotificationListener::kActiveProfileChanged);
    return true;
}

void CBootstrapController::LogActiveProfileSet(const CString& listText, UINT loadState)
{
    qb::ProcessLogger().Info(u"[Bootstrap info] %s (%s) -- set", listText.GetString(),
                             LoadStateToString(loadState).GetString());
}

CString CBootstrapController::GetActiveProfileName() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_info.GetActiveProfile().name;
}

CString CBootstrapController::GetActiveServiceHost() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_info.GetActiveProfile().serviceHost;
}

UINT CBootstrapController::GetLoadState() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loadState;
}

CString CBootstrapController::GetLoadStateName() const
{
    return LoadStateToString(GetLoadState());
}

CString CBootstrapController::LoadStateToString(UINT loadState)
{
    static constexpr const char16_t* kNames[] = {u"unknown",        u"loadedDefault",  u"loadedBundled",
                                                 u"loadedLastUsed", u"loadedDatabase", u"loadedFresh"};
    if (loadState < std::size(kNames))
        return CString(kNames[loadState]);
    CString text;
    text.Format(u"%d", static_cast<int>(loadState));
    return text;
}

// ---- the service host and language ----

CString CBootstrapController::GetDefaultServiceHost()
{
    return GetBuiltInBootstrapProfile().serviceHost;
}

CString CBootstrapController::GetLegacyServiceHost()
{
    CString host = kLegacyServiceHostDefault;
    CRegistryStore store;
    if (store.SetPath(kOptionsKeyPath, u"Bootstrap"))
        store.ReadString(host, u"LegacyServiceHost");
    return host;
}

CString CBootstrapController::GetBootstrapServerUrl()
{
    CString url;
    if (ReadOptionsKeyString(u"BootstrapServerUrl", url))
        return url;
    const CString saved = Global::Instance().SyncServiceUrl.Get();
    return saved.IsEmpty() ? GetDefaultServiceHost() : saved;
}

CString CBootstrapController::GetBootstrapServerLanguage()
{
    std::lock_guard<std::mutex> guard(g_languageLock);
    if (!g_language.IsEmpty())
        return g_language;
    if (ReadOptionsKeyString(u"BootstrapServerLanguage", g_language) && !g_language.IsEmpty())
        return g_language;
    for (const LCID locale : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, LOCALE_CUSTOM_UI_DEFAULT}) {
        const CString tag = GetLocaleTag(locale);
        if (IsChineseLanguageTag(tag)) {
            g_language = tag;
            return g_language;
        }
    }
    g_language = GetUserInterfaceLanguage();
    if (g_language.IsEmpty())
        g_language = u"en-US";
    return g_language;
}

void CBootstrapController::ResetBootstrapServerLanguage()
{
    std::lock_guard<std::mutex> guard(g_languageLock);
    g_language.Empty();
}

// ---- requests ----

void CBootstrapController::StartRequestLocked(const CString& address,
                                              IBootstrapControllerLoaderDelegateCallback* callback)
{
    m_currentRequest = CRefCountPtr<CBootstrapControllerLoaderDelegate>(
        new CBootstrapControllerLoaderDelegate(address, GetBootstrapServerLanguage(), callback));
    m_loaderThread.AddDelegate(m_currentRequest.Get());
}

bool CBootstrapController::HasCurrentRequest() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<bool>(m_currentRequest);
}

bool CBootstrapController::RefreshBootstrapInfo()
{
    Global& options = Global::Instance();
    if (!options.LastBootstrapInfo.IsEmpty() && !options.LastLogin.IsEmpty() &&
        (options.CmdLineFlags & kCmdLineNoLastLogin) == 0) {
        const CString lastVersion = options.LastClientVersion.Get();
        if (!lastVersion.IsEmpty() && lastVersion == Context::GetVersionText())
            return false;
    }
    const CString address = GetBootstrapServerUrl();
    std::lock_guard<std::mutex> guard(m_lock);
    StartRequestLocked(address, nullptr);
    return true;
}

bool CBootstrapController::GetFreshBootstrapInfo(CBootstrapProfiles& info, DWORD timeoutMs)
{
    const CString address = GetBootstrapServerUrl();
    if (GetLoadState() == kBootstrapLoadedFresh && info.GetActiveProfile().serviceHost == address)
        return true;
    BootstrapControllerLoaderDelegateCallback caller(*this, info);
    CRefCountPtr<CBootstrapControllerLoaderDelegate> request;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_currentRequest)
            StartRequestLocked(address, &caller);
        request = m_currentRequest;
    }
    if (WaitForSingleObject(request->GetDoneEvent(), timeoutMs) != WAIT_OBJECT_0)
        request->GiveUp(&caller);
    return caller.GetResult();
}

void CBootstrapController::OnLoaderDelegateFinished(CBootstrapControllerLoaderDelegate& request)
{
    const int status = request.GetStatus();
    if (status != 0) {
        qb::ProcessLogger().Error(u"[Bootstrap info] request to \"%s\" failed, error: %s",
                                  request.GetAddress().GetString(),
                                  CBootstrapLoaderDelegate::GetErrorText(status).GetString());
    } else {
        qb::ProcessLogger().Info(u"[Bootstrap info] request to \"%s\" returned profiles: %s",
                                 request.GetAddress().GetString(),
                                 request.GetResult().GetProfileNamesText().GetString());
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_currentRequest.Get() != &request)
            return;
        m_currentRequest.Reset();
    }
    if (status == 0) {
        const CBootstrapProfiles received = request.GetResult();
        SetBootstrapInfo(received, kBootstrapLoadedFresh);
    }
}

// ---- listeners ----

void CBootstrapController::AddListener(IBootstrapNotificationListener* listener)
{
    m_listeners.Add(listener);
}

void CBootstrapController::RemoveListener(IBootstrapNotificationListener* listener)
{
    m_listeners.Remove(listener);
}

void CBootstrapController::NotifyListeners(int reason)
{
    m_listeners.Deliver([&] { return m_listeners.Snapshot(); },
                        [&](IBootstrapNotificationListener& listener) { listener.OnBootstrapInfoChanged(reason); });
}

// ---- the note database ----

CString CBootstrapController::GetDatabaseHost(const CString& databaseName)
{
    const LoginNameParts parts = SplitLoginName(databaseName);
    return parts.host.IsEmpty() ? GetLegacyServiceHost() : parts.host;
}

void CBootstrapController::OnBaseControllerBaseOpened()
{
    CBaseController* controller = CSingletonT<CBaseController>::Peek();
    CQBBase* database = CBaseController::GetOpenNoteDatabase();
    if (!controller || !database)
        return;
    const CString host = GetDatabaseHost(controller->GetDatabaseName());
    CBootstrapProfiles stored;
    const bool haveStored = database->LoadBootstrapInfo(stored);

    enum class Then { Nothing, WriteOwnList, AdoptStored, AdoptStoredAndAsk, Notify };
    Then then = Then::Nothing;
    CBootstrapProfiles ownList;
    CString listText;
    UINT loadState = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const bool heldHasHost = m_info.HasServiceHost(host.GetString());
        if (haveStored && heldHasHost) {
            if (!stored.SelectProfileByServiceHost(host.GetString())) {
                m_info.SelectProfileByServiceHost(host.GetString());
                ownList = m_info;
                then = Then::WriteOwnList;
            } else if (m_loadState != kBootstrapLoadedFresh) {
                then = Then::AdoptStored;
            } else if (m_info.GetActiveProfile().name != stored.GetActiveProfile().name &&
                       m_info.SelectProfileByName(stored.GetActiveProfile().name.GetString())) {
                listText = m_info.GetProfileNamesText();
                loadState = m_loadState;
                then = Then::Notify;
            }
        } else if (haveStored && stored.SelectProfileByServiceHost(host.GetString())) {
            then = Then::AdoptStoredAndAsk;
        } else if (heldHasHost) {
            m_info.SelectProfileByServiceHost(host.GetString());
        } else {
            m_info = CBootstrapProfiles();
            if (!m_currentRequest)
                StartRequestLocked(host, nullptr);
        }
    }

    switch (then) {
    case Then::WriteOwnList:
        if (!database->SaveBootstrapInfo(ownList))
            qb::ProcessLogger().Error(u"[Bootstrap info] the profiles could not be stored in the database");
        break;
    case Then::AdoptStored:
        SetBootstrapInfo(stored, kBootstrapLoadedDatabase);
        break;
    case Then::AdoptStoredAndAsk: {
        SetBootstrapInfo(stored, kBootstrapLoadedDatabase);
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_currentRequest)
            StartRequestLocked(host, nullptr);
        break;
    }
    case Then::Notify:
        LogActiveProfileSet(listText, loadState);
        NotifyListeners(IBootstrapNotificationListener::kActiveProfileChanged);
        break;
    case Then::Nothing:
        break;
    }
}

void CBootstrapController::OnBaseClosing()
{
    CBaseController* controller = CSingletonT<CBaseController>::Peek();
    CQBBase* database = CBaseController::GetOpenNoteDatabase();
    if (!controller || !database)
        return;
    const CString host = GetDatabaseHost(controller->GetDatabaseName());
    CBootstrapProfiles fresh;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_loadState != kBootstrapLoadedFresh || !m_info.HasServiceHost(host.GetString()))
            return;
        fresh = m_info;
        m_loadState = kBootstrapLoadedLastUsed;
    }
    if (!database->SaveBootstrapInfo(fresh))
        qb::ProcessLogger().Error(u"[Bootstrap info] the profiles could not be stored in the database");
}
