#pragma once
// The per-user data folders the audio helpers keep their files under, and
// making a folder path.

#include "platform/String.h"

// The local-low application data folder; empty where the system has none
// (here: always, there is no lower-integrity folder). Not created.
CString GetLocalAppDataLowFolder();
// The local application data folder, with forward slashes; empty when it
// cannot be had.
CString GetLocalAppDataFolder();
// Creates each missing folder of `path` (separators "\" or "/"), from the
// first part on; failures are ignored.
void CreateFolderPath(const CString& path);
