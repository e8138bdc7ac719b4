#pragma once
// CRebuildDatabaseDlg: recovers an account's damaged note database by hand,
// before sign-in. Its steps, one button each:
//
//   1 Export Unsynced Notes / Export All Notes: one QBEX file per notebook
//     into a dated export folder on the desktop;
//   2 Export Database: the database files copied into the export folder,
//     then deleted; Rename Database Folder: the Databases folder moved to
//     a dated name;
//   3 Import Notes: every exported file into a fresh database of the same
//     name, one local notebook per file.
//
// Each step opens a database object of its own and closes it when it ends,
// and reports what it does as output lines (also written to the log at
// info level), ending with "Success" or "Failed". A step that deletes or
// moves database files first takes their use locks exclusively and refuses
// while any of them is open, here or in another process.
//
// This is the dialog's logic: its command table, initialisation and steps.
// The window (layout, output list, buttons, tooltips) comes with the UI
// toolkit's dialogs.

#include "qbclient/store/ui/ExploreQuillboxProgressCtrl.h"

#include "qbclient/markup/qbex/QBImport.h"
#include "qbclient/store/notedb/DatabaseUseLock.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <vector>

class CQBBase;

class CRebuildDatabaseDlg {
public:
    // Command identifiers of the buttons.
    enum : UINT {
        ID_OK = 1,
        ID_CANCEL = 2,
        IDC_DONE = 1000,
        IDC_EXPORT_UNSYNCED = 1001,
        IDC_EXPORT_ALL = 1002,
        IDC_RENAME_DATABASE = 1003,
        IDC_RENAME_DATABASE_FOLDER = 1004,
        IDC_OPEN_DATABASE_FOLDER = 1005,
        IDC_IMPORT = 1006,
        IDC_OPEN_IMPORT_FOLDER = 1007,
        IDC_OPEN_ACTIVITY_LOG = 1008,
    };

    // A button: its label and tooltip, by string-table key and in English
    // (the tooltip key empty for Done, which has none).
    struct Command {
        UINT id;
        const char16_t* labelKey;
        const char16_t* label;
        const char16_t* tooltipKey;
        const char16_t* tooltip;
    };
    // The buttons in the order they are made.
    static const std::vector<Command>& GetCommands();
    static const Command* FindCommand(UINT id);
    // The tooltip of a button; empty for Done and unknown identifiers.
    static CString GetToolTipText(UINT id);
    static constexpr const char16_t* kTitleKey = u"RebuildDatabaseTitle";
    static constexpr const char16_t* kTitle = u"Rebuild Database";

    // The import's progress shown on the dialog's progress bar.
    class CImportProgress : public CQBImportProgress {
    public:
        explicit CImportProgress(CExploreQuillboxProgressCtrl& progress) : m_progress(progress) {}
        void OnImportProgress(CQBImport& import, UINT done, UINT total, bool& cancel) override;
        void OnImportEnd(CQBImport& import) override;

    private:
        CExploreQuillboxProgressCtrl& m_progress;
    };

    explicit CRebuildDatabaseDlg(const CString& databaseName);
    CRebuildDatabaseDlg(const CRebuildDatabaseDlg&) = delete;
    CRebuildDatabaseDlg& operator=(const CRebuildDatabaseDlg&) = delete;

    // The start-up lines and the export folder (made and created); false
    // when the Databases folder or the export folder cannot be created.
    bool OnInitDialog();
    // Carries out a command; false for an identifier the dialog does not
    // know. OK (1), Cancel (2) and Done end the dialog (GetResult).
    bool OnCommand(UINT id);

    void ExportUnsyncedNotes();
    void ExportAllNotes();
    void RenameDatabase();
    void RenameDatabaseFolder();
    void ImportExportedNotes();

    // Appends one formatted line to the output and the log.
    template <class... Args>
    void AddOutput(const char16_t* format, const Args&... args)
    {
        CString line;
        line.Format(format, args...);
        AppendOutputLine(line);
    }

    // What the activity-log button shows; nothing until the log viewer is
    // handed in.
    void SetShowLogWindow(std::function<void()> show) { m_showLogWindow = std::move(show); }

    const CString& GetDatabaseName() const { return m_databaseName; }
    const CString& GetExportFolder() const { return m_exportFolder; }
    const std::vector<CString>& GetOutputLines() const { return m_outputLines; }
    const CExploreQuillboxProgressCtrl& GetProgress() const { return m_progress; }
    // The identifier the dialog ended with; 0 while it is open.
    UINT GetResult() const { return m_result; }

    // "<desktop>/Quillbox_<name>_YYYY-MM-DD" for today's local date (the
    // temporary folder when there is no desktop).
    static CString MakeExportFolderPath(const CString& databaseName);

private:
    enum class Export { All, Unsynced };

    void AppendOutputLine(const CString& line);
    void Finish(bool success) { AppendOutputLine(success ? u"Success" : u"Failed"); }
    // Whether the export folder exists; else its lines and "Failed".
    bool HasExportFolder();
    // The heading, the Databases folder and the open; false (with its
    // lines) when the step cannot go on.
    bool StartStep(const char16_t* heading, CQBBase& base, DWORD openFlags);
    void ExportNotes(Export kind);
    // The notebooks' notes into their files; false when an export failed.
    bool ExportNotebooks(CQBBase& base, const std::vector<UINT>& notebooks,
                         const std::function<bool(UINT)>& keep);
    bool ImportFolderFiles(CQBBase& base, const CString& pattern);
    // Whether no opener holds the database files (lines when one does).
    bool LockDatabasesForDeletion(const std::vector<CString>& databases, std::vector<CDatabaseUseLock>& locks);
    void OpenFolder(const CString& folder);

    CString m_databaseName;
    CString m_exportFolder;
    std::vector<CString> m_outputLines;
    CExploreQuillboxProgressCtrl m_progress;
    CImportProgress m_importProgress{m_progress};
    std::function<void()> m_showLogWindow;
    UINT m_result = 0;
};
