#pragma once
// The application's known folders. With CORALINK_HOME set every folder lies
// under it; otherwise the XDG base directories are used, each with a
// "Coralink" folder. Folders are created (mode 0700) when asked for.

#include "platform/String.h"

namespace winx {

enum class KnownFolder {
    Config,     // settings, the registry file           ($XDG_CONFIG_HOME/Coralink)
    Data,       // databases, logs: %APPDATA% / %LOCALAPPDATA% ($XDG_DATA_HOME/Coralink)
    Cache,      // caches                                 ($XDG_CACHE_HOME/Coralink)
    Runtime,    // sockets, lock files, atoms             ($XDG_RUNTIME_DIR/coralink)
    Temp,       // the private temporary folder, 0700
    Documents,  // the user's documents                   (XDG_DOCUMENTS_DIR)
    Desktop,    // the user's desktop                     (XDG_DESKTOP_DIR)
    Profile,    // the user's home folder
};

// Full path without a trailing separator; empty when it cannot be had.
CString GetKnownFolder(KnownFolder folder);

// The CORALINK_HOME root, or empty when it is not set.
CString GetCoralinkHome();

// The path of the running program's file ("/proc/self/exe" resolved).
CString GetModuleFilePath();
// The folder of the running program's file.
CString GetModuleFolder();

}  // namespace winx

// Windows-shaped: the temp folder with a trailing separator; its length, or 0.
DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer);
