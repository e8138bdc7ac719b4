#pragma once
// CQBScript: what a command of the scripting tool works through once its
// database is open. It listens to the database's commits and collects the
// uids of the items each one created, changed or deleted; when it is
// destroyed it reports them to a running main program (one copy-data
// message per non-empty kind), which then refreshes its views.
//
// The frame every command's Execute follows: OpenScriptDatabase (choose the
// file, take the per-database mutex, open), build CQBScript, run the
// operation, destroy CQBScript (the report), close the database. The mutex
// stays held until the command object itself is destroyed.

#include "qbscript/QBScriptError.h"

#include "qbclient/store/notedb/QBBase.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Window.h"

#include <array>
#include <string>
#include <atomic>
#include <vector>

class CQBScriptCmd;
class CUidVector;

// The 42 change kinds: created, changed, deleted for each of 14 item
// types. 0 for an item type the main program is not told about.
UINT ScriptChangeKind(UINT itemType, int state);

// The uids of each change kind, kept sorted and unique.
class CScriptChanges {
public:
    void Add(UINT kind, UINT uid);
    void Clear();
    const std::vector<UINT>& Of(UINT kind) const { return m_lists.at(kind - 1); }
    // Kinds 25 to 42 first, then 1 to 24: the order they are sent in.
    static std::vector<UINT> StorageOrder();

private:
    std::array<std::vector<UINT>, 42> m_lists;
};

// Chooses the command's database file, takes the per-database mutex and
// opens the database. With `create`, a missing file becomes a new, empty
// database. False after a message on standard error.
bool OpenScriptDatabase(CQBScriptCmd& command, CQBBase& base, bool create);
// The data folder: "QuillboxPath" when set, else the program's data folder.
CString GetScriptDataFolder();
// The data folder's "Databases" file of the user, before it is made absolute.
CString GetScriptDatabasePath(const CString& userName);
// The mutex of a database file: "Global\ZIVovedu$$<path>$$Mutex" with every
// path separator turned into "$".
CString GetScriptMutexName(const CString& absoluteDatabasePath);

class CQBScript final : public CQBBase::ICallback {
public:
    CQBScript(CQBBase& base, IQBScriptError* errors);
    ~CQBScript();
    CQBScript(const CQBScript&) = delete;
    CQBScript& operator=(const CQBScript&) = delete;

    CQBBase& Base() { return m_base; }
    IQBScriptError* Errors() const { return m_errors; }
    void ReportError(const char16_t* text) const;
    template <class... Args>
    void ReportErrorF(const char16_t* format, const Args&... args) const
    {
        if (m_errors)
            m_errors->Printf(format, args...);
    }

    // ---- the commands' operations ----
    bool ListNotebooks(int typeFilter);
    bool CreateNotebook(const CString& name, int type);
    bool CreateNoteFromSource(const CString& source, const CString& notebook, const CString& title,
                              const std::vector<CString>& tags, const std::vector<CString>& attachments, double date,
                              int type);
    bool CreateNoteFromText(const CString& text, const CString& notebook, const CString& title,
                            const std::vector<CString>& tags, const std::vector<CString>& attachments, double date,
                            int type);
    bool ImportNotes(const CString& source, const CString& notebook, int type);
    bool ExportNotes(const CString& query, const CString& outputFile, int scope);
    bool ShowNotes(const CString& query);
    bool PrintNotes(const CString& query, int scope);
    // Signs the account in (asking on the console for what is missing) and
    // runs one sync; false when the sign-in or the run failed or stopped.
    bool SyncDatabase(const CString& serviceHost, const CString& userName, const CString& password,
                      const CString& logFileName, const std::atomic<bool>& cancel);

    // The main program's listener window once it answers the readiness
    // check, starting the main program when none runs; null after saying why.
    HWND CheckQuillboxReady();
    // Asks the main program to come to the front; true when it answered.
    bool ShowQuillbox(HWND window, WPARAM wParam);
    // A copy-data request (show or print) to a ready main program.
    bool SendRequest(UINT request, const std::string& payload);

    // The database's identity GUID (the base item's); false when unreadable.
    bool GetDatabaseGuid(GUID& guid);
    // Sends the collected changes to a running main program and empties the
    // lists; false (nothing sent) when no main program runs.
    bool ReportBaseChanges();
    // One change list as its report; false when nothing was sent.
    bool SendChangeList(const std::vector<UINT>& uids, UINT kind);
    void ClearBaseChanges();
    const CScriptChanges& Changes() const { return m_changes; }

    // ---- CQBBase::ICallback ----
    void OnBaseUpgrade(CTran* tran, bool* deny) override;
    void OnBaseOpening(CQBBase* base, bool* deny) override;
    void OnBaseOpened(CQBBase* base) override;
    void OnBaseClosing(CQBBase* base) override;
    void OnBaseQuotaExceeded(CQBBase* base) override;
    void OnBaseTranCommitted(CTran* tran, DWORD commitFlags) override;
    void OnBaseException(CTran* tran, DWORD commitFlags, const char16_t* message, DWORD severity) override;
    void OnBaseEvent(const char16_t* name, const char16_t* detail) override;

private:
    void CollectBaseChanges(CTran& tran);
    void LogCallback(const char16_t* format) const;

    CQBBase& m_base;
    IQBScriptError* m_errors;
    CScriptChanges m_changes;
};
