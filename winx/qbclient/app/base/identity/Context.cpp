#include "qbclient/app/base/identity/Context.h"

#include "platform/Folders.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"

namespace {

constexpr const char16_t* kDataFolderOption = u"QuillboxPath";

CString CreatedFolder(const CString& path)
{
    CreateDirectoryTree(path);
    return path;
}

CString DataSubfolder(const char16_t* name)
{
    CString path = GetAppDataFolder();
    AppendPathComponent(path, name);
    return CreatedFolder(path);
}

}  // namespace

CString GetAppDataFolder()
{
    CString configured;
    if (OptionsRegistryStore().ReadString(configured, kDataFolderOption) && !configured.IsEmpty())
        return CreatedFolder(Context::CleanDataFolderPath(configured, winx::GetModuleFilePath()));
    return Context::GetDefaultAppDataFolder();
}

CString Context::GetDefaultAppDataFolder()
{
    return CreatedFolder(winx::GetKnownFolder(winx::KnownFolder::Data));
}

CString Context::CleanDataFolderPath(const CString& configured, const CString& programPath)
{
    CString path;
    for (int i = 0; i < configured.GetLength(); ++i) {
        const char16_t ch = configured[i];
        if (IsPathSeparator(ch) && !path.IsEmpty() && IsPathSeparator(path[path.GetLength() - 1]))
            continue;
        path += ch;
    }
    RemoveTrailingSeparator(path);

    if (path.GetLength() >= 2 && path[0] == u'*' && path[1] == u':' &&
        (path.GetLength() == 2 || IsPathSeparator(path[2]))) {
        if (programPath.GetLength() >= 2 && IsDriveLetter(programPath[0]) && programPath[1] == u':')
            path.SetAt(0, programPath[0]);
        else
            path = path.Mid(2);
        if (path.IsEmpty())
            path = CString(kPathSeparator);
    }
    return path;
}

CString Context::GetDatabasesFolder()
{
    return DataSubfolder(u"Databases");
}

CString Context::GetCrashesFolder()
{
    return DataSubfolder(u"Crashes");
}

CString Context::GetLogsFolder()
{
    return DataSubfolder(u"Logs");
}

CString Context::GetLocalStorageFolder()
{
    return DataSubfolder(u"LocalStorage");
}

CString Context::GetLocalStorageTempFolder()
{
    return DataSubfolder(u"LocalStorageTemp");
}

CString Context::GetMessageViewFolder()
{
    return DataSubfolder(u"MessageView");
}

CString Context::GetAutoUpdateFolder()
{
    return DataSubfolder(u"AutoUpdate");
}

CString Context::GetDocumentsFolder()
{
    CString path = winx::GetKnownFolder(winx::KnownFolder::Documents);
    AppendPathComponent(path, u"Coralink Files");
    return CreatedFolder(path);
}

CString Context::GetDefaultDatabasesFolder()
{
    CString path = winx::GetKnownFolder(winx::KnownFolder::Data);
    AppendPathComponent(path, u"Databases");
    return path;
}

CString Context::GetLegacyDatabasesFolder()
{
    CString path = winx::GetKnownFolder(winx::KnownFolder::Data);
    RemoveFileSpec(path);
    AppendPathComponent(path, u"Halvora Tamsu");
    AppendPathComponent(path, u"Coralink");
    AppendPathComponent(path, u"Databases");
    return path;
}

CString Context::GetProgramFolder()
{
    CString path = winx::GetModuleFolder();
    AddTrailingBackslash(path);
    return path;
}

void Context::SetAppDataFolder(const CString& path)
{
    const CRegistryStore& registry = OptionsRegistryStore();
    registry.DeleteValue(kDataFolderOption);
    CString folder = path;
    RemoveTrailingSeparator(folder);
    // File names are case-sensitive here: only the exact default is the
    // default.
    if (folder != GetDefaultAppDataFolder())
        registry.WriteString(folder, kDataFolderOption);
}
