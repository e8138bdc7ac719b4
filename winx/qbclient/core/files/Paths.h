#pragma once
// Text rules for paths, folder creation and small facts about files.
//
// Paths are UTF-16 text. Both '/' and '\' separate components wherever a rule
// looks for a separator (paths from settings, old data and other programs
// may use either); the separator this program writes into a path is '/'.
// The rules work on any length of path: there is no 260-character limit.
//
// The path rules never fail: they answer false or leave the text as it was.
// The file operations set the thread's last error when they fail.

#include "platform/Clock.h"
#include "platform/String.h"
#include "platform/Types.h"

// The separator this program puts into the paths it builds.
inline constexpr char16_t kPathSeparator = u'/';

inline bool IsPathSeparator(char16_t ch)
{
    return ch == u'/' || ch == u'\\';
}

// ---- Path text ----------------------------------------------------------

// The extension of the last component, from its last dot: a dot sets the
// candidate and a space or a separator clears it, so "a.b c" has none and
// ".profile" is all extension. No extension gives the terminator; null gives
// null.
const char16_t* FindExtension(const char16_t* path);

// The position after the last separator or colon that is followed by
// something other than the end or another separator; the start of the path
// when there is none ("a/b/" gives "b/").
const char16_t* FindFileName(const char16_t* path);

bool IsDriveLetter(char16_t ch);

// False when the path starts with a separator, or with a drive letter and a
// colon; true otherwise (also for null and empty).
bool IsRelativePath(const char16_t* path);

// True for a drive root ("C:\"), a lone separator, and a server path: two
// separators followed by a server name and at most a share name.
bool IsRootPath(const char16_t* path);

// Appends a separator unless the path already ends in one; an empty path
// becomes the lone separator. True when one was appended.
bool AddTrailingBackslash(CString& path);
// AddTrailingBackslash, then the name. Always true.
bool AppendPathComponent(CString& path, const char16_t* name);
// Appends the extension (with its dot) only when the path has none.
bool AddExtensionIfMissing(CString& path, const char16_t* extension);
// Removes one final separator; false when there is none.
bool RemoveTrailingSeparator(CString& path);
// Cuts the path at its extension; true when something was cut.
bool RemoveExtension(CString& path);
// Removes the extension, then appends the new one unless it is null.
void ReplaceExtension(CString& path, const char16_t* extension);

// Removes the last component and keeps the root: "C:\a\b" gives "C:\a",
// "C:\a" gives "C:\", "/home" gives "/", "\\server\share" gives "\\server",
// a bare name gives the empty path. False when nothing can be removed (a
// drive root, a lone separator, an empty path).
bool RemoveFileSpecInPlace(char16_t* path);
bool RemoveFileSpec(CString& path);

// Keeps only the FindFileName part; true when something was removed.
bool StripPath(CString& path);
// Removes components until the path is a root (true); false when a relative
// path runs out of components first.
bool StripToRoot(CString& path);
// out = the FindFileName part; true when it is not empty.
bool GetFileNamePart(CString& out, const char16_t* path);

// Turns a text into a file name: characters below U+0020 become spaces, the
// characters < > : " / \ | ? * are removed, white space is trimmed at both
// ends. What is left is never empty, "." or "..": those become
// kPlaceholderFileName. Returns the text.
inline constexpr const char16_t* kPlaceholderFileName = u"_";
CString& MakeValidFileName(CString& text);

// The program's own file name, from which it derives stored names (lock
// files, crash reports, the default log): the deliverable's name followed by
// ".exe", as on the platform the stored formats come from.
CString GetProgramFileName();

// ---- Folders and files --------------------------------------------------

// Creates a folder and every missing parent. The path must start with a
// separator or a drive letter and a colon (ERROR_BAD_PATHNAME otherwise). An
// existing folder (or file) of that name counts as success.
bool CreateDirectoryTree(const char16_t* path);
// Creates the folder that holds `path`, with every missing parent; false
// when the path has no folder part.
bool CreateParentDirectory(const CString& path);

// The path can be queried and, with excludeFolders, is not a folder.
bool FileExists(const char16_t* path, bool excludeFolders = true);
bool DirectoryExists(const char16_t* path);
bool GetFileSize64(const char16_t* path, ULONGLONG& size);
bool GetFileLastWriteTime(const char16_t* path, FILETIME& time);
// The absolute form of a path ("." and ".." resolved as text).
bool GetAbsolutePath(CString& out, const char16_t* path);
bool GetCurrentDirectoryPath(CString& out);

bool CopyFilePath(const char16_t* from, const char16_t* to, bool failIfExists);
bool DeleteFilePath(const char16_t* path);
// Moves a file or folder. With failIfExists clear an existing file at the
// target is replaced in one step (also across file systems, through a copy
// beside the target): a failed move leaves both the source and the target
// as they were. A folder at the target fails the move.
bool MoveFilePath(const char16_t* from, const char16_t* to, bool failIfExists);

// The program's private temporary folder with a trailing separator. When it
// cannot be had the result is empty (and the last error tells why): the
// shared system folders are never used in its place.
void GetTempFolderPath(CString& out);

// The granularity of file mapping offsets (64 KiB).
DWORD GetAllocationGranularity();
