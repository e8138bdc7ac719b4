#pragma once
// The desktop shell: the user's autostart entries, and opening URLs and
// files with the user's chosen handlers.
//
// The Windows start-up folder, whose shortcuts start programs when the user
// logs on, is the XDG autostart folder here: the desktop starts every
// program named by a desktop entry ("<name>.desktop") in it.

#include "platform/String.h"
#include "platform/Window.h"  // HWND, HINSTANCE

#include <functional>
#include <vector>

namespace winx {

// The user's autostart folder: "$CORALINK_HOME/autostart" under
// CORALINK_HOME, else "${XDG_CONFIG_HOME:-$HOME/.config}/autostart" (a
// relative XDG_CONFIG_HOME is ignored). Created (mode 0700 for missing
// folders) when `create`. Empty, with the last error set, when it cannot be
// had.
CString GetAutostartFolder(bool create);

// The file name extension of a desktop entry (".desktop"), the counterpart
// of a shortcut's ".lnk".
inline constexpr const char16_t* kDesktopEntryExtension = u".desktop";

// Writes a desktop entry at `entryPath` that starts `program` (an absolute
// path, no arguments) under the display name `name`. The entry is written
// to a temporary file beside it and renamed into place, so that a failure
// leaves no partial entry. False, with the last error set, when it cannot
// be written or when the program path or the name holds a control
// character (it would change what the entry says).
bool CreateAutostartEntry(const CString& entryPath, const CString& program, const CString& name);

}  // namespace winx

// ---------------------------------------------------------------------------
// Opening with the user's handlers (ShellOpen.cpp)
//
// A URL or file is handed to the desktop's opener, "xdg-open", started with
// an argument vector (never through a shell), so nothing in the text can
// add a command or an option. Texts that an opener would read otherwise
// than they were checked are refused: empty ones, ones holding a control
// character, and ones starting with "-" (an option to the opener).
// Success means the opener was started; it runs on by itself.

// Results of ShellExecuteW at or below 32 are errors.
inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;

namespace winx {

// How opened texts are handed on: the opener by default; tests install a
// hook that records them. The hook answers whether the text was opened.
using ShellOpenHook = std::function<bool(const CString& target)>;
// Installs a hook (an empty one restores the opener) and returns the
// previous one. Safe to call while other threads open texts.
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);

// Opens a URL or an absolute file path with the user's handler. False, with
// the last error set, when the text is refused (ERROR_INVALID_PARAMETER) or
// the opener could not be started.
bool OpenWithDefaultHandler(const CString& target);

// ---------------------------------------------------------------------------
// File type icons (FileIcons.cpp): the desktop's icon theme stands for the
// shell's system image list.

// The PNG file of the icon of a MIME type at `size` pixels, from the Adwaita
// or hicolor theme below the XDG data folders: the type's own icon
// ("image-png"), else its class's generic one ("image-x-generic"), else the
// generic document ("text-x-generic"). Empty when the themes have none.
CString FindFileTypeIcon(const CString& mimeType, int size);

// ---------------------------------------------------------------------------
// Applications for a file type (AppAssociations.cpp): the desktop entries
// and MIME associations of the XDG specifications stand for the shell's
// association handlers.

// One application that opens a type.
struct AppAssociation {
    CString desktopId;   // "org.gnome.eog.desktop"
    CString name;        // the entry's Name, what a menu shows
    CString command;     // the entry's Exec line
    CString executable;  // the program Exec starts, as an absolute path when it was found
};

// The applications recommended for a MIME type, each once: the user's and
// the system's defaults and added associations (mimeapps.list), then every
// desktop entry that declares the type, less the removed associations.
// Hidden entries and entries that are not applications are left out.
// Searched below XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME and
// XDG_DATA_DIRS; under CORALINK_HOME (tests) the user's own two are left out.
std::vector<AppAssociation> FindMimeTypeApplications(const CString& mimeType);

// The desktop entry of an application by its id; false when none is found.
bool FindApplication(const CString& desktopId, AppAssociation& application);

// ---------------------------------------------------------------------------
// Starting the programs of the installation (StartProgram.cpp): a program
// file is started with an argument vector (posix_spawn), never through a
// shell, with the caller's environment; it runs on by itself.

// Starts the program file; false, with the last error set, when it is not
// an executable regular file (ERROR_FILE_NOT_FOUND) or cannot be started.
bool StartProgram(const CString& path, const std::vector<CString>& arguments, DWORD* processId = nullptr);

}  // namespace winx

// Opens `file` (a URL or a path) with its handler. Only the default verb
// (null or "open") is known, and no parameters can be passed: anything else
// answers SE_ERR_NOASSOC. The window, folder and show command are not used
// here. A value above 32 on success; SE_ERR_ACCESSDENIED for a refused text;
// SE_ERR_FNF when the opener could not be started.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand);
