#pragma once
// The application's known folders.
//
// With CORALINK_HOME set, every folder lies under that one root (the tests
// always set it, so nothing they do touches the user's real folders):
//
//   Config     $CORALINK_HOME/config
//   Data       $CORALINK_HOME/data
//   Cache      $CORALINK_HOME/cache
//   Runtime    $CORALINK_HOME/run
//   Temp       $CORALINK_HOME/tmp
//   Documents  $CORALINK_HOME/Documents
//   Desktop    $CORALINK_HOME/Desktop
//   Profile    $CORALINK_HOME
//
// Otherwise the XDG base directories are used (a relative XDG_* value is
// ignored, as the XDG rules say):
//
//   Config     ${XDG_CONFIG_HOME:-$HOME/.config}/Coralink
//   Data       ${XDG_DATA_HOME:-$HOME/.local/share}/Coralink
//   Cache      ${XDG_CACHE_HOME:-$HOME/.cache}/Coralink
//   Runtime    $XDG_RUNTIME_DIR/coralink, or ${TMPDIR:-/tmp}/coralink-<uid>
//              when there is no runtime folder
//   Temp       the Cache folder's "tmp" (on disk, like %TEMP% under the
//              Windows profile: temporary files can be large, and the runtime
//              folder is a small memory file system)
//   Documents  XDG_DOCUMENTS_DIR of user-dirs.dirs, else $HOME/Documents
//   Desktop    XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop
//   Profile    $HOME (the password database when HOME is unset)
//
// A folder is created (missing parents too, each mode 0700) when it is asked
// for. Runtime and Temp are private: they must be real folders (not links)
// owned by the user, and are narrowed to mode 0700 if they are wider; a
// folder that fails these checks is not handed out (empty result, last error
// ERROR_ACCESS_DENIED).

#include "platform/String.h"
#include "platform/Types.h"

namespace winx {

enum class KnownFolder {
    Config,     // settings, the registry file
    Data,       // databases, logs: %APPDATA% / %LOCALAPPDATA%
    Cache,      // caches
    Runtime,    // sockets, lock files, atoms
    Temp,       // the private temporary folder, 0700
    Documents,  // the user's documents
    Desktop,    // the user's desktop
    Profile,    // the user's home folder
};

// Full path without a trailing separator; empty when it cannot be had (the
// thread's last error then says why).
CString GetKnownFolder(KnownFolder folder);

// The CORALINK_HOME root (made absolute), or empty when it is not set.
CString GetCoralinkHome();

// The path of the running program's file ("/proc/self/exe" resolved).
CString GetModuleFilePath();
// The path of the program or shared library file that holds `address` (a
// function or object of it); the program's when that cannot be told.
CString GetModuleFilePathOf(const void* address);
// The folder of the running program's file.
CString GetModuleFolder();

}  // namespace winx

// Windows-shaped: the temp folder with a trailing separator. Returns its
// length without the terminator when it fits in `bufferLength` units with
// the terminator; otherwise the length needed including the terminator, and
// the buffer is left alone. 0 on failure, with the last error set.
DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer);
