#include "qbclient/markup/files/NewFile.h"

#include "platform/File.h"
#include "platform/Handle.h"

#include <algorithm>

bool WriteNewFile(const CString& path, const void* bytes, size_t size)
{
    winx::CHandle file(::CreateFileW(path.GetString(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!file.IsValid())
        return false;
    const auto* at = static_cast<const BYTE*>(bytes);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 0x40000000));
        DWORD written = 0;
        if (!::WriteFile(file.Get(), at, chunk, &written, nullptr) || written == 0) {
            file.Reset();
            ::DeleteFileW(path.GetString());
            return false;
        }
        at += written;
        size -= written;
    }
    return true;
}
