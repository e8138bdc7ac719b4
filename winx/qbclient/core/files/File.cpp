#include "qbclient/core/files/File.h"

#include "platform/Error.h"
#include "qbclient/core/buffers/Buffer.h"

#include <limits>
#include <string>

namespace {

// Files of 2 GiB and more do not fit the byte buffer's signed counts.
constexpr ULONGLONG kMaxWholeFileSize = 0x80000000ull;

}  // namespace

CFile::~CFile()
{
    Close();
}

bool CFile::Open(const char16_t* path, DWORD access, DWORD shareMode, DWORD creationDisposition,
                 DWORD flagsAndAttributes)
{
    Close();
    m_path = path;
    m_handle.Reset(CreateFileW(path, access, shareMode, nullptr, creationDisposition, flagsAndAttributes, nullptr));
    m_errorCode = GetLastError();
    return m_handle.IsValid();
}

void CFile::Close()
{
    if (!m_handle.IsValid())
        return;
    m_handle.Reset();
    m_path.Empty();
}

bool CFile::Read(void* buffer, DWORD count, DWORD* read)
{
    if (read)
        *read = 0;
    if (count == 0)
        return true;
    DWORD done = 0;
    if (!ReadFile(m_handle.Get(), buffer, count, &done, nullptr)) {
        SetLastSystemError();
        return false;
    }
    if (read)
        *read = done;
    return true;
}

bool CFile::Write(const void* bytes, DWORD count, DWORD* written)
{
    if (written)
        *written = 0;
    if (count == 0)
        return true;
    DWORD done = 0;
    const bool ok = WriteFile(m_handle.Get(), bytes, count, &done, nullptr) != FALSE;
    if (written)
        *written = done;
    if (!ok) {
        SetLastSystemError();
        return false;
    }
    if (done < count) {
        SetError(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

DWORD CFile::Seek(LONG distance, DWORD origin)
{
    const DWORD position = SetFilePointer(m_handle.Get(), distance, nullptr, origin);
    if (position == INVALID_SET_FILE_POINTER)
        SetLastSystemError();
    return position;
}

bool CFile::Seek64(LONGLONG distance, DWORD origin, ULONGLONG* position)
{
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    LARGE_INTEGER now{};
    if (!SetFilePointerEx(m_handle.Get(), move, &now, origin)) {
        SetLastSystemError();
        return false;
    }
    if (position)
        *position = static_cast<ULONGLONG>(now.QuadPart);
    return true;
}

DWORD CFile::Tell()
{
    return Seek(0, FILE_CURRENT);
}

bool CFile::Tell64(ULONGLONG& position)
{
    return Seek64(0, FILE_CURRENT, &position);
}

DWORD CFile::GetSize()
{
    const DWORD size = ::GetFileSize(m_handle.Get(), nullptr);
    if (size == INVALID_FILE_SIZE)
        SetLastSystemError();
    return size;
}

bool CFile::GetSize64(ULONGLONG& size)
{
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(m_handle.Get(), &value)) {
        SetLastSystemError();
        return false;
    }
    size = static_cast<ULONGLONG>(value.QuadPart);
    return true;
}

bool CFile::SetLength(ULONGLONG length)
{
    if (length > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) {
        SetError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!Seek64(static_cast<LONGLONG>(length), FILE_BEGIN))
        return false;
    if (!SetEndOfFile(m_handle.Get())) {
        SetLastSystemError();
        return false;
    }
    return true;
}

bool CFile::Flush()
{
    if (!FlushFileBuffers(m_handle.Get())) {
        SetLastSystemError();
        return false;
    }
    return true;
}

void CFile::SetError(DWORD code)
{
    m_errorCode = code;
    if (code == 0) {
        m_errorText.Empty();
        return;
    }
    CString text = winx::GetSystemErrorMessage(code);
    text.Remove(u'\n');
    text.Remove(u'\r');
    m_errorText = text;
}

void CFile::SetLastSystemError()
{
    SetError(GetLastError());
}

bool CFile::ReadAll(const char16_t* path, CBuffer& buffer)
{
    CFile file;
    if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL))
        return false;
    ULONGLONG size = 0;
    if (!file.GetSize64(size))
        return false;
    if (size >= kMaxWholeFileSize) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    if (size == 0)
        return true;
    const UINT oldSize = buffer.GetSize();
    BYTE* room = buffer.GetWritePointer(static_cast<UINT>(size));
    if (!room)
        return false;
    DWORD read = 0;
    if (!file.Read(room, static_cast<DWORD>(size), &read)) {
        buffer.SetSize(oldSize);
        return false;
    }
    buffer.SetSize(oldSize + read);
    return true;
}

bool CFile::WriteAll(const char16_t* path, const void* bytes, DWORD count)
{
    if (!path || (count > 0 && !bytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return winx::WriteWholeFileAtomically(CString(path), bytes, count);
}

bool ReadFileCrt(const char16_t* path, CBuffer& buffer)
{
    if (!path)
        return false;
    std::string content;
    if (!winx::ReadWholeFile(CString(path), content, kMaxWholeFileSize - 1))
        return false;
    return buffer.Append(content.data(), static_cast<UINT>(content.size()));
}
