#include "qbclient/core/files/FileFinder.h"

#include "platform/Error.h"
#include "qbclient/core/files/Paths.h"

bool CFileFinder::FindFile(const char16_t* pattern)
{
    Close();
    if (!pattern)
        pattern = u"*.*";
    HANDLE search = FindFirstFileW(pattern, &m_data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    m_search = search;

    CString fullPath;
    if (!GetAbsolutePath(fullPath, pattern)) {
        Close();
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const int slash = fullPath.ReverseFind(u'/');
    const int backslash = fullPath.ReverseFind(u'\\');
    const int cut = slash > backslash ? slash : backslash;
    if (cut >= 0) {
        m_separator = fullPath[cut];
        m_root = fullPath.Left(cut);
    } else {
        m_root = fullPath;
    }
    m_found = true;
    return true;
}

bool CFileFinder::FindNextFile()
{
    if (!m_found)
        return false;
    m_found = FindNextFileW(m_search, &m_data) != FALSE;
    return m_found;
}

void CFileFinder::Close()
{
    if (m_search != INVALID_HANDLE_VALUE) {
        FindClose(m_search);
        m_search = INVALID_HANDLE_VALUE;
    }
    m_found = false;
}

CString& CFileFinder::GetFileName(CString& out) const
{
    out = m_found ? m_data.cFileName : u"";
    return out;
}

CString& CFileFinder::GetFilePath(CString& out) const
{
    out.Empty();
    if (!m_found)
        return out;
    out = m_root;
    if (out.IsEmpty() || !IsPathSeparator(out[out.GetLength() - 1]))
        out += m_separator;
    out += m_data.cFileName;
    return out;
}

bool CFileFinder::IsDots() const
{
    if (!m_found)
        return false;
    const std::u16string_view name(m_data.cFileName);
    return name == u"." || name == u"..";
}
