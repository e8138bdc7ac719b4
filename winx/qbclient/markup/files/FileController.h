#pragma once
// File names that do not take an existing file's place.

#include "platform/String.h"

class CFileController {
public:
    // When a file exists at `path`, replaces it by "<path without its
    // extension> [n]<extension>" with the first n from 2 to 99998 whose file
    // does not exist; false when no file was at the path.
    static bool MakeUniquePath(CString& path);
};
