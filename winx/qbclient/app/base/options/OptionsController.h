#pragma once
// COptionsController: how the rest of the program learns that options
// changed.
//
// Code that changes an option member names the change with a short change
// key (lower camel case: "uiTheme", "bShowNoteViewFullScreen"); the keys
// collect in a set, and the main window's next idle pass hands the whole set
// to every registered listener at once. The controller also saves all
// options with notifications before and after, tells the tray program to
// reload its settings, and keeps the tray program's autostart entry in step
// with the option LaunchOnWindowsStartup.
//
// A process-wide controller: CSingletonT<COptionsController>::Instance().

#include "platform/String.h"

#include <functional>
#include <mutex>
#include <set>
#include <vector>

class Options;

// Change keys, ordered by their UTF-16 code units.
using COptionChangeSet = std::set<CString>;

class IOptionsNotification {
public:
    virtual ~IOptionsNotification() = default;
};

class IOptionsNotificationListener : public IOptionsNotification {
public:
    // The keys added since the last report, on the user-interface thread.
    virtual void OnOptionsChange(const COptionChangeSet& keys) = 0;
    // Before and after a save through the controller; views copy their
    // current pane sizes into the options before it.
    virtual void OnOptionsSaving() {}
    virtual void OnOptionsSaved() {}
};

class COptionsController {
public:
    COptionsController();
    ~COptionsController();
    COptionsController(const COptionsController&) = delete;
    COptionsController& operator=(const COptionsController&) = delete;

    // Any thread: logs the key and adds it to the set (once).
    void AddChangedOption(const CString& key);
    // User-interface thread, at idle time: hands the set to the listeners in
    // registration order and empties it. A key added while the listeners run
    // (by a listener, or by another thread) is not lost: it waits for the
    // next report. Nothing happens when the set is empty.
    void ReportChangedOptions();
    // The keys waiting for the next report.
    COptionChangeSet GetChangedOptions() const;

    // Each listener once, in registration order; a listener removed while a
    // report or a save runs is not called after its removal.
    void AddListener(IOptionsNotificationListener* listener);
    void RemoveListener(IOptionsNotificationListener* listener);

    // Before-save notifications, Save of the program's options (or of
    // `options` when given), after-save notifications, then the tray
    // program is told to reload its settings. Returns whether it was told.
    // A listener that throws ends the save there; the exception goes on.
    bool SaveOptions(Options* options = nullptr);

    // Tells the tray program to reload its settings; false when no tray
    // program runs. Registered at start-up by the code that can reach the
    // tray program's window; none (false) until then.
    using TrayReloadHook = std::function<bool()>;
    void SetTrayReloadHook(TrayReloadHook hook);

    // The tray program: the program folder's "CoralinkTray".
    static CString GetTrayProgramPath();
    // Its autostart entry: the autostart folder, the tray program's name and
    // ".desktop"; empty when there is no autostart folder.
    static CString GetTrayStartupShortcutPath();
    // True when the entry exists and is not a folder.
    bool IsTrayStartupShortcutPresent() const;
    // Creates (enable) or deletes the entry; true when it is as asked
    // afterwards. A failed deletion is reported as a failure.
    bool SetTrayStartupShortcut(bool enable);
    // Start-up: an entry made by hand turns the option on (and saves it);
    // then the entry is made to match the option.
    void MatchTrayStartupShortcut(Options& options);

private:
    // Calls `call` on each listener that is still registered when its turn
    // comes, holding the listener lock.
    template <class Call>
    void NotifyListeners(Call call);

    mutable std::mutex m_changesLock;
    COptionChangeSet m_changes;
    std::vector<IOptionsNotificationListener*> m_listeners;
    std::recursive_mutex m_listenersLock;
    std::mutex m_hookLock;
    TrayReloadHook m_trayReloadHook;
};
