#pragma once
// Copying and removing whole folders, for moving the program's data folder.
//
// A copy merges into the target (folders are created as needed, files of the
// same name are replaced) and stops at the first failure, leaving what it
// copied so far; symbolic links are copied as links, never followed out of
// the tree. Both report the system's error code of the failure.

#include "platform/String.h"
#include "platform/Types.h"

bool CopyFolderTree(const CString& source, const CString& target, DWORD& error);
// True when the folder and everything in it are gone (or never existed).
bool DeleteFolderTree(const CString& folder, DWORD& error);
