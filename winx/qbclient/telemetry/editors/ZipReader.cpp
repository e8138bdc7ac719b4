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
    m_memory.View(bytes, size);
    zlib_filefunc64_def functions;
    m_memory.FillFunctions(functions);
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
