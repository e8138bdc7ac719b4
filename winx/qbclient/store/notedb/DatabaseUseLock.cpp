#include "qbclient/store/notedb/DatabaseUseLock.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/files/Paths.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"

#include <string>

CString CDatabaseUseLock::LockFilePath(const CString& databasePath)
{
    CString folder = winx::GetKnownFolder(winx::KnownFolder::Runtime);
    if (folder.IsEmpty())
        return CString();
    // A path may be longer than a file name can be: its digest names it.
    const std::string utf8 = databasePath.ToUtf8();
    CMd5 md5;
    CString digest;
    Md5ToHex(md5, utf8.data(), utf8.size(), digest);
    AddTrailingBackslash(folder);
    return folder + u"notedb-" + digest + u".lock";
}

bool CDatabaseUseLock::Lock(const CString& databasePath, DWORD flags)
{
    Unlock();
    const CString path = LockFilePath(databasePath);
    if (path.IsEmpty())
        return false;
    winx::CHandle file(CreateFileW(path.GetString(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    OVERLAPPED whole{};
    if (!LockFileEx(file.Get(), flags, 0, 0xFFFFFFFF, 0xFFFFFFFF, &whole))
        return false;
    m_file = std::move(file);
    return true;
}

bool CDatabaseUseLock::LockShared(const CString& databasePath)
{
    return Lock(databasePath, 0);
}

bool CDatabaseUseLock::TryLockExclusive(const CString& databasePath)
{
    return Lock(databasePath, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
}
