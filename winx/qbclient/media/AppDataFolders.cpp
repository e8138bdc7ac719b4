#include "qbclient/media/AppDataFolders.h"

#include "platform/File.h"
#include "platform/Folders.h"

CString GetLocalAppDataLowFolder()
{
    return {};
}

CString GetLocalAppDataFolder()
{
    CString folder = winx::GetKnownFolder(winx::KnownFolder::Data);
    folder.Replace(u'\\', u'/');
    return folder;
}

void CreateFolderPath(const CString& path)
{
    CString normal = path;
    normal.Replace(u'\\', u'/');
    if (normal.IsEmpty())
        return;
    for (int at = normal.Find(u'/', 1); at != -1; at = normal.Find(u'/', at + 1))
        CreateDirectoryW(normal.Left(at).GetString(), nullptr);
    CreateDirectoryW(normal.GetString(), nullptr);
}
