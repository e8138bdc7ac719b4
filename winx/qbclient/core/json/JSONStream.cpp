#include "qbclient/core/json/JSONStream.h"

#include "qbclient/core/encoding/Utf8.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kSwappedByteOrderMark = 0xFFFE;
constexpr BYTE kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr BYTE kUtf16LeBom[] = {0xFF, 0xFE};

// A file this large or larger is not JSON the program reads.
constexpr ULONGLONG kMaxFileSize = 0x80000000ULL;

char16_t SwapBytes(char16_t unit)
{
    return static_cast<char16_t>((unit >> 8) | (unit << 8));
}

// Decodes UTF-8 from `bytes[position..size)` until `maxCount` units are
// delivered (one more when the last character is a surrogate pair), the
// bytes end, or a sequence is rejected. Returns the count of units.
UINT DecodeUtf8Units(const BYTE* bytes, size_t size, size_t& position, char16_t* dest, UINT maxCount)
{
    UINT count = 0;
    while (count < maxCount && position < size) {
        // ASCII, most of any JSON text, is its own unit.
        if (bytes[position] < 0x80) {
            dest[count++] = bytes[position++];
            continue;
        }
        const size_t left = std::min<size_t>(size - position, 8);
        bool twoUnits = false;
        const UINT used = DecodeUtf8CharToUtf16(reinterpret_cast<const char*>(bytes + position),
                                                static_cast<UINT>(left), dest + count, twoUnits);
        if (used == 0)
            break;
        position += used;
        count += twoUnits ? 2 : 1;
    }
    return count;
}

// The folder part of a path ("." when it has none).
CString FolderOf(const CString& path)
{
    int slash = -1;
    for (int i = path.GetLength() - 1; i >= 0; --i) {
        if (path[i] == u'/' || path[i] == u'\\') {
            slash = i;
            break;
        }
    }
    if (slash < 0)
        return CString(u".");
    if (slash == 0)
        return CString(u"/");
    return path.Left(slash);
}

}  // namespace

// ---- CJSONStringStream ------------------------------------------------------

CJSONStringStream::CJSONStringStream(CString& target, UINT flags)
    : m_target(&target), m_source(&target), m_flags(flags)
{
}

CJSONStringStream::CJSONStringStream(const CString& source, UINT flags)
    : m_target(nullptr), m_source(&source), m_flags(flags)
{
}

void CJSONStringStream::SkipByteOrderMark()
{
    if (m_source->GetLength() < 2)
        return;
    const char16_t first = (*m_source)[0];
    if (first == kByteOrderMark) {
        m_position = 1;
    } else if (first == kSwappedByteOrderMark) {
        CString* swapped = m_target;
        if (!swapped) {
            m_swapped = *m_source;
            swapped = &m_swapped;
        }
        const int length = swapped->GetLength();
        char16_t* units = swapped->GetBuffer(length);
        for (int i = 0; i < length; ++i)
            units[i] = SwapBytes(units[i]);
        swapped->ReleaseBuffer(-1);
        m_source = swapped;
        m_position = 1;
    }
}

bool CJSONStringStream::Read(char16_t* dest, UINT maxCount, UINT& count)
{
    count = 0;
    if (m_position == 0)
        SkipByteOrderMark();
    const int length = m_source->GetLength();
    if (m_position >= length)
        return false;
    count = std::min<UINT>(maxCount, static_cast<UINT>(length - m_position));
    std::memcpy(dest, m_source->GetString() + m_position, count * sizeof(char16_t));
    m_position += static_cast<int>(count);
    return count > 0;
}

bool CJSONStringStream::Write(const char16_t* units, UINT count)
{
    if (!m_target)
        return false;
    if (m_target->IsEmpty() && (m_flags & JSON_BOM)) {
        m_target->AppendChar(kByteOrderMark);
        m_flags &= ~JSON_BOM;
    }
    // A NUL unit ends the text: nothing after it is kept.
    const char16_t* nul = std::find(units, units + count, u'\0');
    m_target->Append(units, static_cast<int>(nul - units));
    return true;
}

// ---- CJSONStdStringStream ---------------------------------------------------

bool CJSONStdStringStream::Read(char16_t* dest, UINT maxCount, UINT& count)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(m_source->data());
    if (m_position == 0 && m_source->size() > 2 && std::memcmp(bytes, kUtf8Bom, 3) == 0)
        m_position = 3;
    count = DecodeUtf8Units(bytes, m_source->size(), m_position, dest, maxCount);
    return count > 0;
}

bool CJSONStdStringStream::Write(const char16_t* units, UINT count)
{
    if (!m_target)
        return false;
    if (m_target->empty() && (m_flags & JSON_BOM)) {
        m_target->append(reinterpret_cast<const char*>(kUtf8Bom), sizeof kUtf8Bom);
        m_flags &= ~JSON_BOM;
    }
    // Runs of ASCII are their own bytes; the others convert as WideToUtf8
    // converts them (a run boundary never splits a surrogate pair).
    for (UINT at = 0; at < count;) {
        UINT end = at;
        while (end < count && units[end] < 0x80)
            ++end;
        while (at < end) {
            char bytes[256];
            const UINT piece = std::min<UINT>(end - at, sizeof bytes);
            std::copy(units + at, units + at + piece, bytes);
            m_target->append(bytes, piece);
            at += piece;
        }
        while (end < count && units[end] >= 0x80)
            ++end;
        if (end > at) {
            WideToUtf8(units + at, end - at, m_utf8);
            *m_target += m_utf8;
            at = end;
        }
    }
    return true;
}

// ---- CJSONBufferStream ------------------------------------------------------

void CJSONBufferStream::DetectEncoding()
{
    const UINT size = m_target.GetSize();
    BYTE* bytes = m_target.GetData();
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        m_flags |= JSON_UTF16;
        m_position = 2;
    } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        for (UINT i = 0; i + 1 < size; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
        m_flags |= JSON_UTF16;
        m_position = 2;
    } else if (size >= 3 && std::memcmp(bytes, kUtf8Bom, 3) == 0) {
        m_flags &= ~JSON_UTF16;
        m_position = 3;
    }
}

bool CJSONBufferStream::Read(char16_t* dest, UINT maxCount, UINT& count)
{
    count = 0;
    if (m_position == 0)
        DetectEncoding();
    const UINT size = m_target.GetSize();
    if (m_position >= size)
        return false;
    const BYTE* bytes = m_target.GetData();
    if (m_flags & JSON_UTF16) {
        count = std::min<UINT>(maxCount, (size - m_position) / 2);
        for (UINT i = 0; i < count; ++i, m_position += 2)
            dest[i] = static_cast<char16_t>(bytes[m_position] | (bytes[m_position + 1] << 8));
    } else {
        size_t position = m_position;
        count = DecodeUtf8Units(bytes, size, position, dest, maxCount);
        m_position = static_cast<UINT>(position);
    }
    return count > 0;
}

bool CJSONBufferStream::Write(const char16_t* units, UINT count)
{
    if (m_flags & JSON_UTF16) {
        if (m_flags & JSON_BOM) {
            if (!m_target.Append(kUtf16LeBom, sizeof kUtf16LeBom))
                return false;
            m_flags &= ~JSON_BOM;
        }
        if (count > 0xFFFFFFFFu / 2)
            return false;
        BYTE* out = m_target.GetWritePointer(count * 2);
        if (!out && count > 0)
            return false;
        for (UINT i = 0; i < count; ++i) {
            out[2 * i] = static_cast<BYTE>(units[i] & 0xFF);
            out[2 * i + 1] = static_cast<BYTE>(units[i] >> 8);
        }
        return true;
    }
    if (m_flags & JSON_BOM) {
        if (!m_target.Append(kUtf8Bom, sizeof kUtf8Bom))
            return false;
        m_flags &= ~JSON_BOM;
    }
    return count == 0 || m_target.AppendUtf8(units, count) != 0;
}

// ---- CJSONFileStream --------------------------------------------------------

CJSONFileStream::CJSONFileStream(UINT flags) : m_flags(flags), m_contentsStream(m_contents, flags)
{
}

CJSONFileStream::~CJSONFileStream()
{
    Discard();
}

bool CJSONFileStream::Fail()
{
    m_lastError = ::GetLastError();
    return false;
}

void CJSONFileStream::Close()
{
    m_file.Reset();
}

void CJSONFileStream::Discard()
{
    Close();
    if (!m_temporaryPath.IsEmpty()) {
        DeleteFileW(m_temporaryPath);
        m_temporaryPath.Empty();
    }
}

bool CJSONFileStream::Open(const CString& path)
{
    Discard();
    m_loaded = false;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Fail();
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        SetLastError(ERROR_BAD_FILE_TYPE);
        return Fail();
    }
    m_file.Reset(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return m_file.IsValid() || Fail();
}

bool CJSONFileStream::Create(const CString& path)
{
    Discard();
    char16_t temporary[MAX_PATH + 1] = {};
    if (GetTempFileNameW(FolderOf(path), u"jsn", 0, temporary) == 0)
        return Fail();
    m_temporaryPath = temporary;
    m_path = path;
    m_file.Reset(CreateFileW(m_temporaryPath, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr));
    if (!m_file.IsValid()) {
        Fail();
        Discard();
        return false;
    }
    return true;
}

bool CJSONFileStream::Commit()
{
    if (!m_file.IsValid() || m_temporaryPath.IsEmpty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Fail();
    }
    if (!FlushFileBuffers(m_file.Get()))
        return Fail();
    Close();
    const bool replacing = GetFileAttributesW(m_path) != INVALID_FILE_ATTRIBUTES;
    const BOOL moved = replacing ? ReplaceFileW(m_path, m_temporaryPath, nullptr, 0, nullptr, nullptr)
                                 : MoveFileExW(m_temporaryPath, m_path, MOVEFILE_REPLACE_EXISTING);
    if (!moved) {
        Fail();
        Discard();
        return false;
    }
    m_temporaryPath.Empty();
    return true;
}

bool CJSONFileStream::Load()
{
    m_loaded = true;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_file.Get(), &size))
        return Fail();
    if (size.QuadPart < 0 || static_cast<ULONGLONG>(size.QuadPart) >= kMaxFileSize) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return Fail();
    }
    const UINT total = static_cast<UINT>(size.QuadPart);
    BYTE* bytes = m_contents.GetWritePointer(total);
    if (!bytes && total > 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return Fail();
    }
    // Never more than the size taken: a file that grows meanwhile is read
    // as it was.
    UINT done = 0;
    while (done < total) {
        DWORD got = 0;
        if (!ReadFile(m_file.Get(), bytes + done, total - done, &got, nullptr)) {
            m_contents.SetSize(0);
            return Fail();
        }
        if (got == 0)
            break;
        done += got;
    }
    m_contents.SetSize(done);
    return true;
}

bool CJSONFileStream::Read(char16_t* dest, UINT maxCount, UINT& count)
{
    count = 0;
    if (!m_file.IsValid() && !m_loaded)
        return false;
    if (!m_loaded && !Load())
        return false;
    return m_contentsStream.Read(dest, maxCount, count);
}

bool CJSONFileStream::WriteBytes(const void* bytes, size_t size)
{
    const auto* next = static_cast<const BYTE*>(bytes);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 0x40000000));
        DWORD written = 0;
        if (!WriteFile(m_file.Get(), next, chunk, &written, nullptr))
            return Fail();
        next += written;
        size -= written;
    }
    return true;
}

bool CJSONFileStream::Write(const char16_t* units, UINT count)
{
    if (!m_file.IsValid() || m_temporaryPath.IsEmpty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Fail();
    }
    m_contents.SetSize(0);
    if (m_flags & JSON_UTF16) {
        if (m_flags & JSON_BOM) {
            if (!WriteBytes(kUtf16LeBom, sizeof kUtf16LeBom))
                return false;
            m_flags &= ~JSON_BOM;
        }
        CJSONBufferStream bytes(m_contents, JSON_UTF16);
        if (!bytes.Write(units, count)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return Fail();
        }
    } else {
        if (m_flags & JSON_BOM) {
            if (!WriteBytes(kUtf8Bom, sizeof kUtf8Bom))
                return false;
            m_flags &= ~JSON_BOM;
        }
        if (count > 0 && m_contents.AppendUtf8(units, count) == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return Fail();
        }
    }
    return WriteBytes(m_contents.GetData(), m_contents.GetSize());
}
