#include "qbclient/store/ui/RebuildDatabaseDlg.h"

#include "qbclient/importexport/ExportController.h"
#include "qbclient/store/bulk/UidSelectors.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/sync/base/ExportFormat.h"
#include "qbclient/sync/base/SyncContext.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/FindFiles.h"
#include "qbclient/core/files/FolderTree.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/text/MessageText.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Shell.h"

#include <algorithm>
#include <set>

using qbsync::DecodeLocalEditionContent;
using qbsync::GetExportFileExtension;
using qbsync::IsLocalEditionProfile;
using qbsync::MakeExportFileName;

namespace {

CString SystemErrorText(DWORD code)
{
    CString text;
    GetErrorText(text, code);
    return text;
}

CString LastErrorText()
{
    return SystemErrorText(GetLastError());
}

CString Joined(const CString& folder, const CString& name)
{
    CString path = folder;
    AddTrailingBackslash(path);
    return path + name;
}

CDateTime Today()
{
    CDateTime today;
    today.FromDate(GetCurrentLocalDate());
    return today;
}

bool PathExists(const CString& path)
{
    return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// ---- the command table ----

const std::vector<CRebuildDatabaseDlg::Command>& CRebuildDatabaseDlg::GetCommands()
{
    static const std::vector<Command> commands = {
        {IDC_EXPORT_UNSYNCED, u"RebuildDatabaseExportUnsynced", u"Export Unsynced Notes",
         u"RebuildDatabaseExportUnsynced_Tooltip", u"Export all unsynced and sync-error notes to the export folder."},
        {IDC_EXPORT_ALL, u"RebuildDatabaseExportAll", u"Export All Notes", u"RebuildDatabaseExportAll_Tooltip",
         u"Export all notes to the export folder."},
        {IDC_RENAME_DATABASE, u"RebuildDatabaseRenameDatabase", u"Export Database",
         u"RebuildDatabaseRenameDatabase_Tooltip", u"Move database file to export folder and delete originals."},
        {IDC_RENAME_DATABASE_FOLDER, u"RebuildDatabaseRenameDatabaseFolder", u"Rename Database Folder",
         u"RebuildDatabaseRenameDatabaseFolder_Tooltip", u"Rename Coralink's database folder."},
        {IDC_IMPORT, u"RebuildDatabaseImport", u"Import Notes", u"RebuildDatabaseImport_Tooltip",
         u"Import qbex files from the export folder as local notebooks."},
        {IDC_OPEN_DATABASE_FOLDER, u"RebuildDatabaseOpenDatabaseFolder", u"Open Database Folder",
         u"RebuildDatabaseOpenDatabaseFolder_Tooltip", u"Open Coralink's database folder in Explorer."},
        {IDC_OPEN_IMPORT_FOLDER, u"RebuildDatabaseOpenImportFolder", u"Open Import/Export Folder",
         u"RebuildDatabaseOpenImportFolder_Tooltip", u"Open the import/export folder in Explorer."},
        {IDC_OPEN_ACTIVITY_LOG, u"RebuildDatabaseOpenActivityLog", u"Open Activity Log",
         u"RebuildDatabaseOpenActivityLog_Tooltip", u"Open debug log viewer."},
        {IDC_DONE, u"RebuildDatabaseDone", u"Done", u"", u""},
    };
    return commands;
}

const CRebuildDatabaseDlg::Command* CRebuildDatabaseDlg::FindCommand(UINT id)
{
    for (const Command& command : GetCommands()) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

CString CRebuildDatabaseDlg::GetToolTipText(UINT id)
{
    const Command* command = FindCommand(id);
    return command ? CString(command->tooltip) : CString();
}

// ---- CImportProgress ----

void CRebuildDatabaseDlg::CImportProgress::OnImportProgress(CQBImport&, UINT done, UINT total, bool&)
{
    m_progress.SetProgress(done, total);
}

void CRebuildDatabaseDlg::CImportProgress::OnImportEnd(CQBImport&)
{
    m_progress.SetProgress(0, 100);
}

// ---- the dialog ----

CRebuildDatabaseDlg::CRebuildDatabaseDlg(const CString& databaseName) : m_databaseName(databaseName) {}

void CRebuildDatabaseDlg::AppendOutputLine(const CString& line)
{
    m_outputLines.push_back(line);
    qb::ProcessLogger().Write(LOG_LEVEL_INFO, line.GetString());
}

CString CRebuildDatabaseDlg::MakeExportFolderPath(const CString& databaseName)
{
    CString folder = winx::GetKnownFolder(winx::KnownFolder::Desktop);
    if (folder.IsEmpty())
        GetTempFolderPath(folder);
    const CDateTime today = Today();
    CString name;
    name.Format(u"Quillbox_%s_%04u-%02u-%02u", databaseName.GetString(), static_cast<UINT>(today.year),
                static_cast<UINT>(today.month), static_cast<UINT>(today.day));
    return Joined(folder, name);
}

bool CRebuildDatabaseDlg::OnInitDialog()
{
    AddOutput(u"Database File: %s", m_databaseName.GetString());
    AddOutput(u"Database Path: %s", CBaseController::GetDatabasePath(m_databaseName).GetString());
    const CString databases = Context::GetDatabasesFolder();
    if (!CreateDirectoryTree(databases.GetString())) {
        AddOutput(u"Can't access folder \"%s\", error: %s", databases.GetString(), LastErrorText().GetString());
        return false;
    }
    m_exportFolder = MakeExportFolderPath(m_databaseName);
    if (!CreateDirectoryTree(m_exportFolder.GetString())) {
        AddOutput(u"Can't create folder \"%s\", error: %s", m_exportFolder.GetString(), LastErrorText().GetString());
        return false;
    }
    AddOutput(u"Output Path: %s", m_exportFolder.GetString());
    AddOutput(u"");
    AddOutput(u"General Usage:");
    AddOutput(u"Step #1: Export Notes");
    AddOutput(u"Step #2: Export Database");
    AddOutput(u"Step #3: Import Notes");
    AddOutput(u"");
    AddOutput(u"**** Use at your own risk!! ****");
    return true;
}

bool CRebuildDatabaseDlg::OnCommand(UINT id)
{
    switch (id) {
    case ID_OK:
    case ID_CANCEL:
        m_result = id;
        return true;
    case IDC_DONE:
        m_result = ID_OK;
        return true;
    case IDC_EXPORT_UNSYNCED:
        ExportUnsyncedNotes();
        return true;
    case IDC_EXPORT_ALL:
        ExportAllNotes();
        return true;
    case IDC_RENAME_DATABASE:
        RenameDatabase();
        return true;
    case IDC_RENAME_DATABASE_FOLDER:
        RenameDatabaseFolder();
        return true;
    case IDC_OPEN_DATABASE_FOLDER:
        OpenFolder(Context::GetDatabasesFolder());
        return true;
    case IDC_IMPORT:
        ImportExportedNotes();
        return true;
    case IDC_OPEN_IMPORT_FOLDER:
        OpenFolder(m_exportFolder);
        return true;
    case IDC_OPEN_ACTIVITY_LOG:
        if (m_showLogWindow)
            m_showLogWindow();
        return true;
    default:
        return false;
    }
}

void CRebuildDatabaseDlg::OpenFolder(const CString& folder)
{
    if (!folder.IsEmpty())
        winx::OpenWithDefaultHandler(folder);
}

bool CRebuildDatabaseDlg::HasExportFolder()
{
    // Without the folder the steps would write and read beside the root.
    const DWORD attributes = GetFileAttributesW(m_exportFolder.GetString());
    if (!m_exportFolder.IsEmpty() && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    AddOutput(u"    Can't access folder \"%s\"", m_exportFolder.GetString());
    Finish(false);
    return false;
}

bool CRebuildDatabaseDlg::StartStep(const char16_t* heading, CQBBase& base, DWORD openFlags)
{
    AddOutput(u"%s", heading);
    if (!HasExportFolder())
        return false;
    const CString databases = Context::GetDatabasesFolder();
    if (!CreateDirectoryTree(databases.GetString())) {
        AddOutput(u"    Can't access folder \"%s\", error: %s", databases.GetString(), LastErrorText().GetString());
        Finish(false);
        return false;
    }
    const CString path = CBaseController::GetDatabasePath(m_databaseName);
    if (CBaseController::IsUnsafeDatabaseName(m_databaseName) || !base.Open(path.GetString(), openFlags)) {
        AddOutput(u"    Can't open \"%s\", error: %s", path.GetString(),
                  CBaseLastError::GetErrorText().GetString());
        Finish(false);
        return false;
    }
    return true;
}

void CRebuildDatabaseDlg::ExportAllNotes()
{
    ExportNotes(Export::All);
}

void CRebuildDatabaseDlg::ExportUnsyncedNotes()
{
    ExportNotes(Export::Unsynced);
}

bool CRebuildDatabaseDlg::ExportNotebooks(CQBBase& base, const std::vector<UINT>& notebooks,
                                          const std::function<bool(UINT)>& keep)
{
    bool ok = true;
    for (UINT notebook : notebooks) {
        std::vector<UINT> notes;
        base.GetLinks(notebook, base.Aid(AttrDict::NOTEBOOK), 0x60, notes);
        std::erase_if(notes, [&keep](UINT note) { return !keep(note); });
        if (notes.empty())
            continue;
        CString name = base.GetItemNameString(notebook, true);
        const CString fileName = MakeExportFileName(MakeValidFileName(name));
        const CString path = fileName.IsEmpty() ? m_exportFolder : Joined(m_exportFolder, fileName);
        if (!CExportController::Instance().ExportNotes(base, notes, path, true, true, false)) {
            AddOutput(u"    Error exporting notebook: %s", name.GetString());
            ok = false;
        }
    }
    return ok;
}

void CRebuildDatabaseDlg::ExportNotes(Export kind)
{
    CQBBase base;
    if (!StartStep(kind == Export::All ? u"Export All Notes..." : u"Export Unsynced Notes...", base, 0))
        return;
    std::set<UINT> unsynced;
    if (kind == Export::Unsynced) {
        std::vector<UINT> failed, required;
        CNoteUidSelector selector(&base);
        selector.GetNotesWithSyncErrorInfo(failed);
        AddOutput(u"    Failed Sync Notes : %i", static_cast<int>(failed.size()));
        selector.GetSyncRequiredNotes(required);
        AddOutput(u"    Sync Required Notes : %i", static_cast<int>(required.size()));
        unsynced.insert(failed.begin(), failed.end());
        unsynced.insert(required.begin(), required.end());
        if (unsynced.empty()) {
            AddOutput(u"    No notes need to be exported");
            Finish(true);
            return;
        }
    }
    std::vector<UINT> notebooks;
    base.GetForwardLinks(notebooks, base.Aid(AttrDict::NOTEBOOKS), base.Aid(AttrDict::NOTEBOOKS));
    // Unsynced notes of linked and business notebooks are lost as well when
    // the database goes: they are exported too.
    if (kind == Export::Unsynced)
        base.GetForwardLinks(notebooks, base.Aid(AttrDict::LINKED_NOTEBOOKS), base.Aid(AttrDict::LINKED_NOTEBOOKS));
    if (notebooks.empty()) {
        AddOutput(u"    Database \"%s\" has no personal notebooks", m_databaseName.GetString());
        Finish(false);
        return;
    }
    const bool ok = ExportNotebooks(base, notebooks, [&](UINT note) {
        return kind == Export::All || unsynced.count(note) != 0;
    });
    if (kind == Export::All)
        m_progress.SetProgress(0, 100);
    Finish(ok);
}

bool CRebuildDatabaseDlg::LockDatabasesForDeletion(const std::vector<CString>& databases,
                                                   std::vector<CDatabaseUseLock>& locks)
{
    for (const CString& database : databases) {
        CDatabaseUseLock lock;
        if (!lock.TryLockExclusive(database)) {
            AddOutput(u"    Error : database \"%s\" is open", database.GetString());
            return false;
        }
        locks.push_back(std::move(lock));
    }
    return true;
}

void CRebuildDatabaseDlg::RenameDatabase()
{
    AddOutput(u"Renaming database...");
    const CString source = CBaseController::GetDatabasePath(m_databaseName);
    const CString target = Joined(m_exportFolder, m_databaseName + u".lnb");
    AddOutput(u"    Copying database file \"%s\" to \"%s\"", source.GetString(), target.GetString());
    if (!HasExportFolder())
        return;
    std::vector<CDatabaseUseLock> locks;
    if (CBaseController::IsUnsafeDatabaseName(m_databaseName) || !LockDatabasesForDeletion({source}, locks)) {
        Finish(false);
        return;
    }
    // The database file first, then the files beside it (its journal) and
    // its resource files; nothing is deleted unless every copy was made.
    std::vector<CString> files;
    FindMatchingFiles(source + u"*", files);
    std::erase(files, source);
    files.insert(files.begin(), source);
    std::vector<CString> copies;
    const auto undoCopies = [&copies] {
        DWORD ignored = 0;
        for (const CString& copy : copies)
            PathExists(copy) && DeleteFolderTree(copy, ignored);
    };
    for (const CString& file : files) {
        const CString copy = Joined(m_exportFolder, FindFileName(file.GetString()));
        if (file != source)
            AddOutput(u"    Copying database file \"%s\" to \"%s\"", file.GetString(), copy.GetString());
        if (!CopyFileW(file.GetString(), copy.GetString(), TRUE)) {
            AddOutput(u"    Error copying file: %s", LastErrorText().GetString());
            undoCopies();
            Finish(false);
            return;
        }
        copies.push_back(copy);
    }
    const CString attachments = source + u".attachments";
    const bool hasAttachments = PathExists(attachments);
    if (hasAttachments) {
        const CString copy = Joined(m_exportFolder, FindFileName(attachments.GetString()));
        AddOutput(u"    Copying folder \"%s\" to \"%s\"", attachments.GetString(), copy.GetString());
        DWORD error = 0;
        if (PathExists(copy) || !CopyFolderTree(attachments, copy, error)) {
            AddOutput(u"    Error copying file: %s", SystemErrorText(error ? error : ERROR_ALREADY_EXISTS).GetString());
            if (error)
                copies.push_back(copy);
            undoCopies();
            Finish(false);
            return;
        }
    }
    bool deleted = true;
    for (const CString& file : files) {
        AddOutput(u"    Deleting file: \"%s\"", file.GetString());
        if (!DeleteFileW(file.GetString())) {
            AddOutput(u"    Error deleting file: %s", LastErrorText().GetString());
            deleted = false;
        }
    }
    if (hasAttachments) {
        AddOutput(u"    Deleting folder: \"%s\"", attachments.GetString());
        DWORD error = 0;
        if (!DeleteFolderTree(attachments, error)) {
            AddOutput(u"    Error deleting file: %s", SystemErrorText(error).GetString());
            deleted = false;
        }
    }
    Finish(deleted);
}

void CRebuildDatabaseDlg::RenameDatabaseFolder()
{
    AddOutput(u"Renaming database folder...");
    CString source = Context::GetDatabasesFolder();
    const CDateTime today = Today();
    CString name;
    name.Format(u"Databases_%04u-%02u-%02u", static_cast<UINT>(today.year), static_cast<UINT>(today.month),
                static_cast<UINT>(today.day));
    const CString target = Joined(GetAppDataFolder(), name);
    AddOutput(u"    Copying database folder \"%s\" to \"%s\"", source.GetString(), target.GetString());
    if (!PathExists(source)) {
        AddOutput(u"    Error : source path does not exist");
        Finish(false);
        return;
    }
    if (PathExists(target)) {
        AddOutput(u"    Error : destination path already exists");
        Finish(false);
        return;
    }
    // The folder holds every account's database: none may be open.
    std::vector<CString> databases;
    CBaseController::ListDatabases(databases, false);
    std::vector<CDatabaseUseLock> locks;
    if (!LockDatabasesForDeletion(databases, locks)) {
        Finish(false);
        return;
    }
    if (!MoveFileW(source.GetString(), target.GetString())) {
        AddOutput(u"    Error renaming folder: %s", LastErrorText().GetString());
        Finish(false);
        return;
    }
    Finish(true);
}

void CRebuildDatabaseDlg::ImportExportedNotes()
{
    CQBBase base;
    if (!StartStep(u"Import Exported Notes...", base, QBBASE_OPEN_CREATE))
        return;
    bool ok = ImportFolderFiles(base, u"*.qbex");
    if (IsLocalEditionProfile())
        ok = ImportFolderFiles(base, u"*" + GetExportFileExtension()) && ok;
    Finish(ok);
}

bool CRebuildDatabaseDlg::ImportFolderFiles(CQBBase& base, const CString& pattern)
{
    if (pattern.IsEmpty())
        return true;
    std::vector<CString> files;
    FindMatchingFiles(Joined(m_exportFolder, pattern), files);
    bool ok = true;
    for (const CString& file : files) {
        AddOutput(u"    Importing qbex : %s", file.GetString());
        CString notebook = FindFileName(file.GetString());
        RemoveExtension(notebook);
        const CString wanted = notebook;
        if (!base.MakeUniquePersonalNotebookName(notebook)) {
            AddOutput(u"Could not generate unique import notebook name: %s", wanted.GetString());
            ok = false;
            continue;
        }
        AddOutput(u"        Notebook : %s", notebook.GetString());
        CQBImport import(base, 0, notebook, &m_importProgress, DecodeLocalEditionContent);
        if (import.ImportFile(file, 0))
            continue;
        ok = false;
        const int error = import.GetError();
        if (error == QBEX_IMPORT_IMPORT_CANCELLED) {
            if (const UINT created = base.FindPersonalNotebookByName(notebook.GetString()))
                (void)base.DeleteNotebookWithNotes(created);
        } else if (error != QBEX_IMPORT_COMMIT_LIMIT_REACHED) {
            CString line;
            line.Format(u"        Import Error: %s", GetImportErrorName(error).GetString());
            if (!import.GetErrorText().IsEmpty())
                line.AppendFormat(u" (%s)", import.GetErrorText().GetString());
            AppendOutputLine(line);
        }
    }
    return ok;
}
