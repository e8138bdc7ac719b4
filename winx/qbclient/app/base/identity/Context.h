#pragma once
// Context: where the program keeps its files.
//
// The data folder holds the note databases, crash reports, logs, local
// storage, message views and updates; the user may move it (the option
// "QuillboxPath"). By default it is the program's data folder of the user
// (under XDG_DATA_HOME, or under CORALINK_HOME). Nothing is cached: every
// call reads the option and the folders afresh, and the operations that
// promise a folder create it (with its parents) each time; a folder that
// cannot be created is still returned. Paths have no trailing separator
// unless said otherwise. Any thread may call these.

#include "platform/String.h"
#include "platform/Types.h"

// The data folder: the option "QuillboxPath" when it is set (cleaned as
// Context::CleanDataFolderPath says), else the default data folder. Created.
CString GetAppDataFolder();

class Context {
public:
    // Data folder + "/Databases", "/Crashes", "/Logs", "/LocalStorage",
    // "/LocalStorageTemp", "/MessageView", "/AutoUpdate". Created.
    static CString GetDatabasesFolder();
    static CString GetCrashesFolder();
    static CString GetLogsFolder();
    static CString GetLocalStorageFolder();
    static CString GetLocalStorageTempFolder();
    static CString GetMessageViewFolder();
    static CString GetAutoUpdateFolder();
    // The user's documents folder + "/Coralink Files". Created.
    static CString GetDocumentsFolder();
    // Where the databases are when the data folder was never moved (the
    // option is ignored). Not created.
    static CString GetDefaultDatabasesFolder();
    // Where installations of an earlier layout kept their databases: the
    // folder that holds the program's data folder + "/Halvora
    // Tamsu/Coralink/Databases". Not created.
    static CString GetLegacyDatabasesFolder();
    // The folder of the program file, with a trailing separator.
    static CString GetProgramFolder();

    // The data folder when the option is not set. Created.
    static CString GetDefaultAppDataFolder();
    // Deletes the option "QuillboxPath", then stores the path (without one
    // trailing separator) when it differs from the default data folder.
    static void SetAppDataFolder(const CString& path);

    // A configured data folder made usable: every run of separators becomes
    // one, one trailing separator is removed, and a leading "*:" (a folder
    // that follows the program to the drive it runs from) takes the drive of
    // the program's path, or is dropped where paths have no drives.
    static CString CleanDataFolderPath(const CString& configured, const CString& programPath);

    // ---- Version, user agent, system and device identity (ContextIdentity.cpp) ----
    static bool GetProductVersion(WORD& major, WORD& minor, WORD& build, WORD& revision);
    static CString GetVersionText();
    static CString GetPlainVersionText();
    static CString GetUserAgent();
    static CString GetUiLocaleName();
    static CString GetMachineName();
    static CString GetSystemVolumeSerial();
    static bool GetReferralSignature(DWORD registryAccess, CString& out);
    static bool GetReferralId(CString& out);
    static CString GetAppShortcutName();
    static CString GetTrademarkText();
    // The face name of the first installed font of the family (the first 31
    // characters of the name count); empty when none is installed. Faces
    // the drawing layer only stands in for are not installed.
    static CString GetInstalledFontName(const CString& family);
};

// The interface language's two-letter code in lower case ("en").
CString GetUiLanguageCode();
