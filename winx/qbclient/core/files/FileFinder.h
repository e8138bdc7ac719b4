#pragma once
// CFileFinder: walks the entries of a folder that match a pattern.

#include "platform/File.h"
#include "platform/String.h"
#include "platform/Types.h"

class CFileFinder {
public:
    CFileFinder() = default;
    ~CFileFinder() { Close(); }
    CFileFinder(const CFileFinder&) = delete;
    CFileFinder& operator=(const CFileFinder&) = delete;

    // Starts a search (a previous one is closed); null searches "*.*" in the
    // current folder. Remembers the folder of the pattern and the separator
    // that ended it. False when nothing matches or the pattern's full path
    // cannot be had (ERROR_INVALID_NAME).
    bool FindFile(const char16_t* pattern = nullptr);
    // The next entry; false when nothing was found before or none is left.
    bool FindNextFile();
    void Close();

    bool IsFound() const { return m_found; }
    // The current entry's name; empty when nothing was found.
    CString& GetFileName(CString& out) const;
    // The folder, the remembered separator (unless the folder already ends in
    // one) and the current entry's name; empty when nothing was found.
    CString& GetFilePath(CString& out) const;

    bool IsDirectory() const { return m_found && (m_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // "." and "..".
    bool IsDots() const;
    const WIN32_FIND_DATAW& GetFindData() const { return m_data; }

private:
    bool m_found = false;
    HANDLE m_search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW m_data{};
    CString m_root;
    char16_t m_separator = u'/';
};
