#include "qbclient/telemetry/editors/ZipReader.h"

#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"

#include <unzip.h>

#include <cstring>
#include <string>

namespace {

constexpr unsigned kUnixHost = 3;
constexpr unsigned long kFileTypeMask = 0170000;
constexpr unsigned long kSymbolicLink = 0120000;

struct MemoryStream {
    const BYTE* bytes;
    std::size_t size;
    std::size_t position;
};

voidpf ZCALLBACK OpenMemory(voidpf opaque, const void* /*name*/, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    auto* stream = static_cast<MemoryStream*>(opaque);
    stream->position = 0;
    return stream;
}

uLong ZCALLBACK ReadMemory(voidpf, voidpf handle, void* buffer, uLong size)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const std::size_t left = stream->size - stream->position;
    const std::size_t count = size < left ? size : left;
    if (count)
        std::memcpy(buffer, stream->bytes + stream->position, count);
    stream->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf handle)
{
    return static_cast<MemoryStream*>(handle)->position;
}

long ZCALLBACK SeekMemory(voidpf, voidpf handle, ZPOS64_T offset, int origin)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = stream->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = stream->size;
    if (offset > stream->size || base > stream->size - offset)
        return -1;
    stream->position = static_cast<std::size_t>(base + offset);
    return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK ErrorMemory(voidpf, voidpf)
{
    return 0;
}

}  // namespace

CZipReader::~CZipReader()
{
    Close();
}

void CZipReader::Close()
{
    if (m_zip)
        unzClose(m_zip);
    m_zip = nullptr;
}

bool CZipReader::OpenFromMemory(const BYTE* bytes, std::size_t size)
{
    Close();
    static_assert(sizeof(Memory) == sizeof(MemoryStream));
    m_memory = Memory{bytes, size, 0};
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteMemory;
    functions.ztell64_file = TellMemory;
    functions.zseek64_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = ErrorMemory;
    functions.opaque = &m_memory;
    m_zip = unzOpen2_64("memory", &functions);
    return m_zip != nullptr;
}

bool CZipReader::IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool CZipReader::ExtractAll(const CString& folder, const char* password)
{
    if (!m_zip || password)
        return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK || global.number_entry > kMaxEntries)
        return false;
    unsigned long long total = 0;
    int status = unzGoToFirstFile(m_zip);
    for (; status == UNZ_OK; status = unzGoToNextFile(m_zip))
        if (!ExtractCurrent(folder, total))
            return false;
    return status == UNZ_END_OF_LIST_OF_FILE;
}

bool CZipReader::ExtractCurrent(const CString& folder, unsigned long long& total)
{
    unz_file_info64 info{};
    char rawName[1024] = {};
    if (unzGetCurrentFileInfo64(m_zip, &info, rawName, sizeof rawName - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof rawName - 1)
        return false;
    const std::string name(rawName, info.size_filename);
    if (!IsSafeEntryName(name))
        return false;
    if ((info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & kFileTypeMask) == kSymbolicLink)
        return false;
    const CString target = folder + u"/" + CString(name);
    if (name.back() == '/')
        return CreateDirectoryTree(target);
    if (!CreateParentDirectory(target))
        return false;
    CFile file;
    if (!file.Open(target, GENERIC_WRITE, 0, CREATE_NEW))
        return false;
    if (unzOpenCurrentFile(m_zip) != UNZ_OK)
        return false;
    bool ok = true;
    char chunk[16384];
    for (;;) {
        const int got = unzReadCurrentFile(m_zip, chunk, sizeof chunk);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<unsigned>(got);
        if (total > kMaxTotalBytes || !file.Write(chunk, static_cast<DWORD>(got))) {
            ok = false;
            break;
        }
    }
    // A CRC mismatch is reported here.
    if (unzCloseCurrentFile(m_zip) != UNZ_OK)
        ok = false;
    return ok;
}
