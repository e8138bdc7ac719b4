// CBaseController: moving the program's data folder, deleting one
// database's files and listing the databases.
//
// A database is its file "<name>.lnb" and every file beside it that belongs
// to it: "<name>.lnb.<more>" (activity log, attic, ...), the SQLite journal
// "<name>.lnb-journal" and the store's writer-turns marker
// "<name>.lnb-writers". They are deleted and cleaned up together.

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/store/sql/WriterTurns.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/FileFinder.h"
#include "qbclient/core/files/FolderTree.h"
#include "qbclient/core/files/Paths.h"

#include "platform/Error.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// The folders of a data folder that move with it, in the order they move.
constexpr std::array<const char16_t*, 10> kMovedFolders = {
    u"Announcements", u"Atlas", u"AutoUpdate", u"BrowserCache", u"Crashes",
    u"Databases",     u"Dict",  u"LocalStorage", u"Logs",       u"MessageView",
};

void SendDatabaseMoveEvent(IBaseAppHooks& hooks, const char16_t* action, const char16_t* label, LONG value)
{
    hooks.QueueAnalyticsEvent(u"database_move", action, label, static_cast<LONGLONG>(value));
}

CString ErrorText(DWORD code)
{
    return winx::GetSystemErrorMessage(code);
}

// The files that belong to the database file at `path`, without the file
// itself.
std::vector<CString> DatabaseCompanionFiles(const CString& path)
{
    std::vector<CString> files;
    CFileFinder finder;
    const CString pattern = path + u".*";
    for (bool found = finder.FindFile(pattern.GetString()); found; found = finder.FindNextFile()) {
        if (finder.IsDirectory())
            continue;
        CString file;
        finder.GetFilePath(file);
        // The pattern's ".*" also matches the file itself.
        if (file != path)
            files.push_back(file);
    }
    for (const CString& file : {path + u"-journal", CWriterTurns::MarkerPath(path)}) {
        if (FileExists(file.GetString()))
            files.push_back(file);
    }
    return files;
}

bool AbsoluteFolder(const CString& folder, CString& absolute, DWORD& error)
{
    if (folder.IsEmpty() || !GetAbsolutePath(absolute, folder.GetString())) {
        error = folder.IsEmpty() ? ERROR_BAD_PATHNAME : GetLastError();
        return false;
    }
    AddTrailingBackslash(absolute);
    return true;
}

CString AskBox(const char16_t* name, std::vector<std::pair<CString, CString>> parameters,
               std::vector<CString> buttons, const char16_t* defaultButton)
{
    MessageBoxRequest request;
    request.name = name;
    request.parameters = std::move(parameters);
    request.buttons = std::move(buttons);
    request.defaultButton = defaultButton;
    return GetDialogService().ShowMessageBox(request);
}

}  // namespace

bool CBaseController::MoveDataFolder(const CString& sourceFolder, const CString& targetFolder,
                                     const CString& databaseName, HWND)
{
    IBaseAppHooks& hooks = AppHooks();
    ILogger& log = qb::ProcessLogger();
    CString source, target;
    DWORD error = 0;
    if (!AbsoluteFolder(sourceFolder, source, error)) {
        SendDatabaseMoveEvent(hooks, u"database_move_failure", u"invalid_from_path", static_cast<LONG>(error));
        log.Error(u"[Base] Could not fully qualify source path \"%s\", error: %s", sourceFolder.GetString(),
                  ErrorText(error).GetString());
        return false;
    }
    if (!AbsoluteFolder(targetFolder, target, error)) {
        SendDatabaseMoveEvent(hooks, u"database_move_failure", u"invalid_to_path", static_cast<LONG>(error));
        log.Error(u"[Base] Could not fully qualify destination path \"%s\", error: %s", targetFolder.GetString(),
                  ErrorText(error).GetString());
        return false;
    }
    // File names are case-sensitive here: only the same text is the same
    // folder.
    if (source == target) {
        SendDatabaseMoveEvent(hooks, u"database_move_failure", u"identical_paths", 0);
        log.Info(u"[Base] Source and destination paths are the same: \"%s\"", target.GetString());
        return false;
    }
    if (IsUnsafeDatabaseName(databaseName))
        return false;

    CString targetFile;
    targetFile.Format(u"%sDatabases/%s.lnb", target.GetString(), databaseName.GetString());
    if (FileExists(targetFile.GetString())) {
        if (AskBox(u"ChangeDatabaseLocationWarning", {{u"TargetFolder", target}, {u"BaseName", databaseName}},
                   {u"Change", u"Cancel"}, u"Cancel") != u"Change") {
            SendDatabaseMoveEvent(hooks, u"database_move_failure", u"target_database_exists", 0);
            return false;
        }
        log.Info(u"[Base] Deleting target database file: \"%s\"", targetFile.GetString());
        if (!DeleteFilePath(targetFile.GetString())) {
            error = GetLastError();
            log.Error(u"[Base] Could not delete database file: \"%s\", error: %s", targetFile.GetString(),
                      ErrorText(error).GetString());
            SendDatabaseMoveEvent(hooks, u"database_move_failure", u"cant_delete_target_database_file",
                                  static_cast<LONG>(error));
            hooks.ReportDeleteFileError(targetFile, error);
            return false;
        }
        for (const CString& file : DatabaseCompanionFiles(targetFile)) {
            log.Info(u"[Base] Deleting target database file: \"%s\"", file.GetString());
            if (!DeleteFilePath(file.GetString())) {
                error = GetLastError();
                log.Error(u"[Base] Could not delete database file: \"%s\", error: %s", file.GetString(),
                          ErrorText(error).GetString());
                SendDatabaseMoveEvent(hooks, u"database_move_problem", u"cant_delete_target_database_aux_file",
                                      static_cast<LONG>(error));
                hooks.ReportDeleteFileError(file, error);
            }
        }
    }

    std::vector<CString> folders;
    for (const char16_t* name : kMovedFolders) {
        if (DirectoryExists((source + name).GetString()))
            folders.emplace_back(name);
    }

    // The log lives in the Logs folder of a data folder: it follows the copy.
    CAppLog& appLog = Global::Instance().GetLog();
    CString logFolder = appLog.GetFile().GetPath();
    RemoveFileSpec(logFolder);
    RemoveFileSpec(logFolder);
    AddTrailingBackslash(logFolder);
    const bool reopenLog = logFolder != target;
    if (reopenLog)
        appLog.Close();

    bool copied = true;
    for (const CString& name : folders) {
        if (!CopyFolderTree(source + name, target + name, error)) {
            copied = false;
            break;
        }
    }

    if (!copied) {
        if (reopenLog)
            appLog.Open();
        SendDatabaseMoveEvent(hooks, u"database_move_failure", u"shell_file_copy_failed", static_cast<LONG>(error));
        CString copiedFile;
        copiedFile.Format(u"%sDatabases/%s.lnb", target.GetString(), databaseName.GetString());
        std::vector<CString> copiedFiles = DatabaseCompanionFiles(copiedFile);
        if (FileExists(copiedFile.GetString()))
            copiedFiles.insert(copiedFiles.begin(), copiedFile);
        for (const CString& file : copiedFiles) {
            log.Info(u"Deleting target database file: \"%s\"", file.GetString());
            if (!DeleteFilePath(file.GetString())) {
                const DWORD deleteError = GetLastError();
                log.Error(u"[Base] Could not delete database file: \"%s\", error: %s", file.GetString(),
                          ErrorText(deleteError).GetString());
                SendDatabaseMoveEvent(hooks, u"database_move_problem", u"cant_cleanup_target_database_file",
                                      static_cast<LONG>(deleteError));
            }
        }
        log.Error(u"[Base] Could not copy Coralink files, SHFileOperation() call returned %d", static_cast<int>(error));
        return false;
    }

    Context::SetAppDataFolder(target);
    bool deleted = true;
    DWORD deleteError = 0;
    for (const CString& name : folders) {
        DWORD folderError = 0;
        if (!DeleteFolderTree(source + name, folderError)) {
            deleted = false;
            deleteError = folderError;
        }
    }
    if (reopenLog)
        appLog.Open();
    if (!deleted) {
        SendDatabaseMoveEvent(hooks, u"database_move_problem", u"shell_file_delete_failed",
                              static_cast<LONG>(deleteError));
        if (AskBox(u"CopyDatabaseDeleteOriginalsWarning", {{u"TargetFolder", targetFolder}, {u"OriginalFolder", source}},
                   {u"ShowInExplorer", u"Close"}, u"Close") == u"ShowInExplorer")
            hooks.OpenFolder(source);
    }
    log.Info(u"[Base] Changed Coralink files location to: %s", targetFolder.GetString());
    return true;
}

bool CBaseController::MoveFilesToNewDefaultLocation(const CString& databasePath)
{
    IBaseAppHooks& hooks = AppHooks();
    ILogger& log = qb::ProcessLogger();
    CString folder = databasePath;
    RemoveFileSpec(folder);
    if (folder != Context::GetDefaultDatabasesFolder()) {
        SendDatabaseMoveEvent(hooks, u"database_move_not_needed", u"custom_quillbox_path", 0);
        return false;
    }
    CString oldFile = Context::GetLegacyDatabasesFolder();
    AppendPathComponent(oldFile, FindFileName(databasePath.GetString()));
    if (!FileExists(oldFile.GetString()))
        return false;

    hooks.CloseClipper();
    hooks.SuspendAutoUpdate(true);
    CString oldDataFolder = oldFile;
    RemoveFileSpec(oldDataFolder);
    RemoveFileSpec(oldDataFolder);
    CString newDataFolder = Context::GetDefaultDatabasesFolder();
    RemoveFileSpec(newDataFolder);
    AskBox(u"ChangeDefaultDatabaseLocationWarning", {{u"QuillboxPath", newDataFolder}}, {u"OK"}, u"OK");
    log.Info(u"[Base] Moving Coralink files to the new default location");
    log.Info(u"* from: %s", oldDataFolder.GetString());
    log.Info(u"*   to: %s", newDataFolder.GetString());

    CString name = FindFileName(databasePath.GetString());
    RemoveExtension(name);
    bool fellBack = false;
    if (MoveDataFolder(oldDataFolder, newDataFolder, name, nullptr)) {
        SendDatabaseMoveEvent(hooks, u"database_move_successful", u"new_default_location", 0);
    } else {
        log.Info(u"Setting Coralink files location to \"%s\"", oldDataFolder.GetString());
        Context::SetAppDataFolder(oldDataFolder);
        SendDatabaseMoveEvent(hooks, u"database_move_fallback", u"old_default_location", 0);
        fellBack = true;
    }
    hooks.StartClipper();
    hooks.SuspendAutoUpdate(false);
    return fellBack;
}

bool CBaseController::DeleteDatabaseFiles(const CString& databasePath, HWND owner)
{
    if (databasePath.IsEmpty() || !FileExists(databasePath.GetString()))
        return false;
    IBaseAppHooks& hooks = AppHooks();
    ILogger& log = qb::ProcessLogger();
    hooks.StartProgress(owner, u"Deleting files...", 500);
    bool result = true;
    log.Info(u"Deleting database file: \"%s\"", databasePath.GetString());
    if (!DeleteFilePath(databasePath.GetString())) {
        log.Error(u"[Base] Could not delete database file: \"%s\", error: %s", databasePath.GetString(),
                  ErrorText(GetLastError()).GetString());
        result = false;
    }
    for (const CString& file : DatabaseCompanionFiles(databasePath)) {
        log.Info(u"[Base] Deleting database file: \"%s\"", file.GetString());
        if (!DeleteFilePath(file.GetString())) {
            log.Error(u"[Base] Could not delete database file: \"%s\", error: %s", file.GetString(),
                      ErrorText(GetLastError()).GetString());
            result = false;
        }
    }
    hooks.StopProgress();
    return result;
}

bool CBaseController::ListDatabaseFiles(std::vector<CString>& list, bool namesOnly)
{
    const CString pattern = GetDatabasePath(u"*");
    CFileFinder finder;
    for (bool found = finder.FindFile(pattern.GetString()); found; found = finder.FindNextFile()) {
        if (finder.IsDirectory())
            continue;
        CString entry;
        if (namesOnly)
            finder.GetFileName(entry);
        else
            finder.GetFilePath(entry);
        const char16_t* extension = FindExtension(FindFileName(entry.GetString()));
        if (!entry.IsEmpty() && CString(extension).CompareNoCase(u".lnb") == 0)
            list.push_back(entry);
    }
    return !list.empty();
}
