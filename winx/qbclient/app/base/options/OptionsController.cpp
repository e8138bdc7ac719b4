#include "qbclient/app/base/options/OptionsController.h"

#include "platform/File.h"
#include "platform/Shell.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/options/Options.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr const char16_t* kTrayProgramName = u"CoralinkTray";

bool IsExistingFile(const CString& path)
{
    if (path.IsEmpty())
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

COptionsController::COptionsController()
{
    qb::ProcessLogger().Info(u"COptionsController::ctor: %08x", qb::AddressForLog(this));
}

COptionsController::~COptionsController()
{
    qb::ProcessLogger().Info(u"COptionsController::dtor: %08x", qb::AddressForLog(this));
}

void COptionsController::AddChangedOption(const CString& key)
{
    qb::ProcessLogger().Info(u"COptionsController::AddChangedOption: %s", key.GetString());
    std::lock_guard<std::mutex> lock(m_changesLock);
    m_changes.insert(key);
}

COptionChangeSet COptionsController::GetChangedOptions() const
{
    std::lock_guard<std::mutex> lock(m_changesLock);
    return m_changes;
}

template <class Call>
void COptionsController::NotifyListeners(Call call)
{
    std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
    // A listener may add or remove listeners while it is called (the lock is
    // this thread's already): walk a copy, and skip those no longer in the
    // list when their turn comes.
    const std::vector<IOptionsNotificationListener*> listeners = m_listeners;
    for (IOptionsNotificationListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            call(*listener);
}

void COptionsController::ReportChangedOptions()
{
    // The set is taken out before the listeners run, so that keys added
    // meanwhile (by a listener, or by another thread, which never waits for
    // the listeners) start the next set instead of being dropped with this
    // one.
    COptionChangeSet changes;
    {
        std::lock_guard<std::mutex> lock(m_changesLock);
        if (m_changes.empty())
            return;
        changes.swap(m_changes);
    }
    CString joined;
    for (const CString& key : changes) {
        if (!joined.IsEmpty())
            joined += u';';
        joined += key;
    }
    qb::ProcessLogger().Info(u"COptionsController::ReportChangedOptions: %s", joined.GetString());
    NotifyListeners([&changes](IOptionsNotificationListener& listener) { listener.OnOptionsChange(changes); });
}

void COptionsController::AddListener(IOptionsNotificationListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void COptionsController::RemoveListener(IOptionsNotificationListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool COptionsController::SaveOptions(Options* options)
{
    NotifyListeners([](IOptionsNotificationListener& listener) { listener.OnOptionsSaving(); });
    (options ? *options : static_cast<Options&>(Global::Instance())).Save();
    NotifyListeners([](IOptionsNotificationListener& listener) { listener.OnOptionsSaved(); });

    TrayReloadHook hook;
    {
        std::lock_guard<std::mutex> lock(m_hookLock);
        hook = m_trayReloadHook;
    }
    return hook && hook();
}

void COptionsController::SetTrayReloadHook(TrayReloadHook hook)
{
    std::lock_guard<std::mutex> lock(m_hookLock);
    m_trayReloadHook = std::move(hook);
}

CString COptionsController::GetTrayProgramPath()
{
    return Context::GetProgramFolder() + kTrayProgramName;
}

CString COptionsController::GetTrayStartupShortcutPath()
{
    const CString folder = winx::GetAutostartFolder(true);
    if (folder.IsEmpty())
        return {};
    return folder + u"/" + kTrayProgramName + winx::kDesktopEntryExtension;
}

bool COptionsController::IsTrayStartupShortcutPresent() const
{
    return IsExistingFile(GetTrayStartupShortcutPath());
}

bool COptionsController::SetTrayStartupShortcut(bool enable)
{
    const CString shortcut = GetTrayStartupShortcutPath();
    if (IsExistingFile(shortcut))
        return enable || DeleteFileW(shortcut);
    if (!enable)
        return true;
    return !shortcut.IsEmpty() && winx::CreateAutostartEntry(shortcut, GetTrayProgramPath(), kTrayProgramName);
}

void COptionsController::MatchTrayStartupShortcut(Options& options)
{
    if (!options.GetLaunchOnWindowsStartup() && IsTrayStartupShortcutPresent()) {
        options.LaunchOnWindowsStartup = 1;
        options.SaveLaunchOnWindowsStartup();
    }
    SetTrayStartupShortcut(options.LaunchOnWindowsStartup != 0);
}
