#include "qbclient/core/xml/XMLFileStream.h"

#include "qbclient/core/xml/XMLWriter.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <new>

CXMLFileStream::~CXMLFileStream() = default;

void CXMLFileStream::Close()
{
    m_file.Close();
}

bool CXMLFileStream::OpenForReading(const CString& path)
{
    m_path = path;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        m_file.Close();
        m_file.SetError(ERROR_BAD_FILE_TYPE);
        return false;
    }
    return OpenFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

bool CXMLFileStream::Create(const CString& path)
{
    m_path = path;
    return OpenFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
}

bool CXMLFileStream::OpenFile(const CString& path, DWORD access, DWORD shareMode, DWORD disposition)
{
    if (m_file.Open(path, access, shareMode, disposition))
        return true;
    // Opening keeps only the code; the message is what callers report.
    m_file.SetError(m_file.GetErrorCode());
    return false;
}

bool CXMLFileStream::Read(void* buffer, ULONGLONG size, ULONGLONG& read)
{
    DWORD got = 0;
    const bool ok = m_file.Read(buffer, size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size), &got);
    read = got;
    return ok;
}

bool CXMLFileStream::Write(const void* data, ULONGLONG size, ULONGLONG& written)
{
    written = 0;
    try {
        m_utf8 = winx::Utf16ToUtf8(std::u16string_view(static_cast<const char16_t*>(data),
                                                       static_cast<size_t>(size / sizeof(char16_t))));
    } catch (const std::bad_alloc&) {
        m_file.SetError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    for (size_t done = 0; done < m_utf8.size();) {
        const size_t left = m_utf8.size() - done;
        DWORD put = 0;
        const bool ok = m_file.Write(m_utf8.data() + done, left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), &put);
        done += put;
        written = done;
        if (!ok)
            return false;
    }
    return true;
}

bool CXMLFileStream::Seek(LONGLONG offset, SeekOrigin origin, ULONGLONG& position)
{
    return m_file.Seek64(offset, static_cast<DWORD>(origin), &position);
}

bool CXMLFileStream::SetSize(ULONGLONG size)
{
    return m_file.SetLength(size);
}

bool CXMLFileStream::GetSize(ULONGLONG& size)
{
    return m_file.GetSize64(size);
}

bool CXMLFileStream::GetPosition(ULONGLONG& position)
{
    return m_file.Tell64(position);
}

bool CXMLFileStream::Flush()
{
    return m_file.Flush();
}

namespace {

// The folder part of a path ("." for a bare name), where the new file is made
// so that the final rename stays on one file system.
CString FolderOf(const CString& path)
{
    const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    if (slash < 0)
        return u".";
    if (slash == 0)
        return u"/";
    return path.Left(slash);
}

}  // namespace

bool SaveXMLFile(const CString& path, const std::function<void(IXMLTextOutput&)>& write)
{
    // The temporary name is as long as the file system allows, like the
    // path it replaces.
    CString tempPath;
    if (GetTempFileNameW(FolderOf(path), CString(u"xml"), 0, tempPath) == 0)
        return false;

    bool written = false;
    {
        CXMLFileStream stream;
        if (stream.Create(tempPath)) {
            CXMLStreamOutput output(stream);
            write(output);
            // Taking back a line end moves the position back; nothing may
            // stay behind it.
            ULONGLONG end = 0;
            written = output.Succeeded() && stream.GetPosition(end) && stream.SetSize(end) && stream.Flush();
        }
    }

    if (written) {
        const bool replaced = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES
            ? ReplaceFileW(path, tempPath, nullptr, 0, nullptr, nullptr)
            : MoveFileExW(tempPath, path, MOVEFILE_REPLACE_EXISTING);
        if (replaced)
            return true;
    }
    {
        winx::CLastErrorKeeper keep;  // the caller wants the write's error, not the clean-up's
        DeleteFileW(tempPath);
    }
    return false;
}
