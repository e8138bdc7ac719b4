#pragma once
// File kinds by their name's extension (case-insensitive).

#include "platform/String.h"
#include "platform/Types.h"

// Flags of CFileTypeHelper::GetFileTypeFlags.
inline constexpr DWORD FILETYPE_FLAG_PICTURE = 0x10;  // .png .jpg .jpeg .jpe .gif .bmp .svg .tif .tiff

class CFileTypeHelper {
public:
    static DWORD GetFileTypeFlags(const CString& path);
};
