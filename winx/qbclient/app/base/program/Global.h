#pragma once
// Global: the one application object of a program.
//
// It is built by InitProgramStatics (ProgramStatics.h) and reached through
// Global::Instance() until TermProgramStatics. Every component logs through
// it (it is the process logger while it exists), and it carries the options,
// the application folders, the terminating signal, the main thread's id,
// the main window and the note database.

#include "platform/Com.h"  // COINIT_*
#include "platform/Types.h"
#include "platform/Window.h"
#include "qbclient/app/base/logging/AppLog.h"
#include "qbclient/app/base/program/AppTerminating.h"
#include "qbclient/app/base/program/MainCommandBar.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/options/Options.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <atomic>

class CQBBase;
class CRegistryStore;

class Global : public CLoggerBase, public Options, public Context {
public:
    // The application object; valid between InitProgramStatics and
    // TermProgramStatics.
    static Global& Instance();

    // Loads the options from `registry` first, then opens the log with the
    // stored level, and installs itself as the process logger.
    explicit Global(CRegistryStore& registry);
    virtual ~Global();
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;

    // ILogger: each forwards to the log.
    void Write(int level, const char16_t* text) override;
    void LogV(int level, const char16_t* format, va_list args) override;
    // Below level 4 it returns at once without formatting anything. Debug
    // formats end in "\n"; that line feed is dropped from the entry.
    void LogDebug(const char16_t* format, ...) override;
    int GetLevel() const override { return m_log.GetLevel(); }

    CAppLog& GetLog() { return m_log; }
    CAppTerminating& GetTerminating() { return m_terminating; }
    DWORD GetMainThreadId() const { return m_mainThreadId; }

    // Null until the main frame's window exists.
    HWND GetMainWindow() const { return m_mainWindow; }
    void SetMainWindow(HWND window) { m_mainWindow = window; }

    // The main frame's command bar (borrowed), null until the frame makes
    // it and again when it goes.
    IMainCommandBar* GetMainCommandBar() const { return m_mainCommandBar; }
    void SetMainCommandBar(IMainCommandBar* commandBar) { m_mainCommandBar = commandBar; }
    // Tracks a popup menu at a screen point through the command bar: its
    // answer (with TPM_RETURNCMD the chosen command), 0 when there is no
    // command bar or it already shows a menu.
    UINT TrackPopupMenu(HMENU menu, UINT flags, POINT point);

    // The note database: filled in (and owned) by the store layer; null
    // until then.
    CQBBase* GetDatabase() const { return m_database; }
    void SetDatabase(CQBBase* database) { m_database = database; }

    // Bit 0 of the program-wide state word: set while the account's note
    // database is open. Any thread may read it; the database controller
    // sets and clears it.
    bool BaseIsOpen() const { return (m_state.load(std::memory_order_acquire) & kBaseIsOpen) != 0; }
    void SetBaseIsOpen(bool open)
    {
        if (open)
            m_state.fetch_or(kBaseIsOpen, std::memory_order_acq_rel);
        else
            m_state.fetch_and(~kBaseIsOpen, std::memory_order_acq_rel);
    }

    // Started with the application; the main frame and the program's entry
    // report "app started in" and "app ended in" through it.
    CBlockProfiler& GetStartupProfiler() { return m_startupProfiler; }

    // COINIT_APARTMENTTHREADED when the option asks for it, else
    // COINIT_DISABLE_OLE1DDE.
    DWORD GetXmlHttpRequestComInitFlag();

private:
    static constexpr DWORD kBaseIsOpen = 0x1;

    std::atomic<DWORD> m_state{0};
    HWND m_mainWindow = nullptr;
    IMainCommandBar* m_mainCommandBar = nullptr;
    CAppTerminating m_terminating;
    DWORD m_mainThreadId;
    CAppLog m_log;
    CQBBase* m_database = nullptr;
    CBlockProfiler m_startupProfiler;
};
