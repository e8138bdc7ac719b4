#include "qbclient/markup/files/FileTypeHelper.h"

#include "qbclient/core/files/MimeTypeHelper.h"

DWORD CFileTypeHelper::GetFileTypeFlags(const CString& path)
{
    static constexpr const char16_t* kPictures[] = {u".png", u".jpg", u".jpeg", u".jpe", u".gif",
                                                    u".bmp", u".svg", u".tif",  u".tiff"};
    CString extension;
    CMimeTypeHelper::GetLowerExtension(extension, path.GetString());
    for (const char16_t* picture : kPictures) {
        if (extension == picture)
            return FILETYPE_FLAG_PICTURE;
    }
    return 0;
}
