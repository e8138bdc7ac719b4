#include "qbclient/app/base/identity/CloudFolder.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"

#include <algorithm>

namespace {

CString Lowered(CString text)
{
    text.MakeLower();
    return text;
}

bool IsSeparator(char16_t ch)
{
    return ch == u'/' || ch == u'\\';
}

// Whether one folder of the set begins the (lower-cased) path.
bool StartsWithAny(const CString& path, const CCloudFolderSet& folders)
{
    return std::any_of(folders.begin(), folders.end(), [&path](const CString& folder) {
        return !folder.IsEmpty() && path.View().substr(0, static_cast<size_t>(folder.GetLength())) == folder.View();
    });
}

bool IsExistingFolder(const CString& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int GetCloudFolderKind(const CString& path)
{
    if (path.GetLength() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
        return CLOUD_FOLDER_OTHER;
    return GetCloudFolderKind(path, GetDriveTypeW(path));
}

int GetCloudFolderKind(const CString& path, UINT driveType)
{
    if (driveType != DRIVE_FIXED && driveType != DRIVE_REMOVABLE)
        return CLOUD_FOLDER_OTHER;
    const CString lowered = Lowered(path);

    CCloudFolderSet folders;
    if (GetDropboxFolders(folders)) {
        if (StartsWithAny(lowered, folders))
            return CLOUD_FOLDER_DROPBOX;
    } else if (lowered.Find(u"dropbox") >= 0) {
        // No description file: any folder named like Dropbox's may be one.
        return CLOUD_FOLDER_DROPBOX;
    }

    if (GetOneDriveFolders(folders) && StartsWithAny(lowered, folders))
        return CLOUD_FOLDER_ONEDRIVE;
    return driveType == DRIVE_FIXED ? CLOUD_FOLDER_LOCAL : CLOUD_FOLDER_REMOVABLE;
}

bool GetDropboxFolders(CCloudFolderSet& folders)
{
    folders.clear();
    const CString home = winx::GetKnownFolder(winx::KnownFolder::Profile);
    if (home.IsEmpty())
        return false;
    CJSONReader reader;
    const std::unique_ptr<CJSONObject> info = reader.ParseObjectFile(home + u"/.dropbox/info.json");
    if (!info)
        return false;
    AddDropboxPaths(info.get(), folders);
    return true;
}

void AddDropboxPaths(const CJSONObject* info, CCloudFolderSet& folders)
{
    if (!info)
        return;
    for (const char16_t* account : {u"business", u"personal"}) {
        const CString path = GetJsonStringMember(info->GetObject(account), u"path", CString());
        if (!path.IsEmpty())
            folders.insert(Lowered(path));
    }
}

bool GetOneDriveFolders(CCloudFolderSet& folders)
{
    folders.clear();
    const CString home = winx::GetKnownFolder(winx::KnownFolder::Profile);
    if (!home.IsEmpty() && IsExistingFolder(home + u"/OneDrive"))
        folders.insert(Lowered(home + u"/OneDrive"));
    return !folders.empty();
}

CString GetJsonStringMember(const CJSONObject* object, const CString& name, const CString& fallback)
{
    CString text;
    if (!object || !object->GetString(name, text))
        return fallback;
    return text;
}
