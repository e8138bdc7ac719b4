#pragma once
// Cloud and network folder detection. The note database must not live in a
// folder that another program synchronises or that is reached over the
// network: simultaneous access to its files can corrupt them. Callers warn
// for kinds 2, 3 and 4.
//
// Paths are compared lower-cased, and a cloud folder contains every path
// that starts with its text (no separator test: "dropbox2" lies in
// "dropbox").
//
// Where the cloud clients keep their folders here:
// - Dropbox: its description file ".dropbox/info.json" in the user's home
//   folder; the "path" of its "personal" and "business" accounts.
// - OneDrive: the folder "OneDrive" in the user's home folder, where the
//   OneDrive clients of this platform synchronise by default, when it exists.

#include "platform/String.h"
#include "platform/Types.h"

#include <set>

class CJSONObject;

enum CloudFolderKind : int {
    CLOUD_FOLDER_LOCAL = 0,      // a local fixed drive
    CLOUD_FOLDER_REMOVABLE = 1,  // a removable drive
    CLOUD_FOLDER_OTHER = 2,      // network, optical, memory, unknown, no root
    CLOUD_FOLDER_DROPBOX = 3,
    CLOUD_FOLDER_ONEDRIVE = 4,
};

// Lower-cased folder texts.
using CCloudFolderSet = std::set<CString>;

// The kind of the folder `path`. A network share named the Windows way
// ("\\server\share", "//server/share") is kind 2.
int GetCloudFolderKind(const CString& path);
// The same when the drive type (platform/File.h: DRIVE_*) of the path is
// known.
int GetCloudFolderKind(const CString& path, UINT driveType);

// Fills `folders` (emptied first) with the Dropbox folders; true when a
// description file was read as a JSON object.
bool GetDropboxFolders(CCloudFolderSet& folders);
// Adds the "path" of the "business" and the "personal" member of one parsed
// description file.
void AddDropboxPaths(const CJSONObject* info, CCloudFolderSet& folders);
// Fills `folders` (emptied first) with the OneDrive folders; true when there
// is one.
bool GetOneDriveFolders(CCloudFolderSet& folders);
// The text of a string member; `fallback` for a null object or a member that
// is missing or not a string.
CString GetJsonStringMember(const CJSONObject* object, const CString& name, const CString& fallback);
