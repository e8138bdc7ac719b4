#pragma once
// Deleting and swapping the folders of the web-editor packages.
//
// Deletes never follow a symbolic link: a link inside a package folder is
// removed itself, never what it points to.
//
// Threads: any.

#include "platform/String.h"

#include <functional>

class ILogger;

// Deletes a file or a folder tree; a path ending in "/*" deletes what the
// folder holds and keeps the folder. Logs "File IO error in DeleteFolder:
// errorCode %d, s.pFrom %s" and answers false when something stays.
[[nodiscard]] bool DeleteFolder(const CString& path, ILogger& logger);

// Moves a file or folder; false when it did not move.
using FolderMove = std::function<bool(const CString& from, const CString& to)>;
[[nodiscard]] bool MoveFolder(const CString& from, const CString& to);

// Puts the staged package in place: latest -> latest_old, staging ->
// latest, then latest_old is deleted. When the second move fails the old
// package moves back, so "latest" always holds a whole package (the old or
// the new one). False when the new package is not in place.
[[nodiscard]] bool SwapStagedPackage(const CString& staging, const CString& latest, ILogger& logger,
                       const FolderMove& move = MoveFolder);
