#include "qbclient/core/files/MemoryZip.h"

#include "platform/Clock.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

CZipMemoryStream& StreamOf(voidpf handle)
{
    return *static_cast<CZipMemoryStream*>(handle);
}

voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int)
{
    StreamOf(opaque).Rewind();
    return opaque;
}

uLong ZCALLBACK ReadStream(voidpf, voidpf handle, void* buffer, uLong size)
{
    return static_cast<uLong>(StreamOf(handle).Read(buffer, size));
}

uLong ZCALLBACK WriteStream(voidpf, voidpf handle, const void* buffer, uLong size)
{
    return static_cast<uLong>(StreamOf(handle).Write(buffer, size));
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf handle)
{
    return StreamOf(handle).Tell();
}

long ZCALLBACK SeekStream(voidpf, voidpf handle, ZPOS64_T offset, int origin)
{
    CZipMemoryStream& stream = StreamOf(handle);
    std::size_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = stream.Tell();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = stream.Size();
    return stream.Seek(base, offset) ? 0 : -1;
}

int ZCALLBACK CloseStream(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK StreamError(voidpf, voidpf)
{
    return 0;
}

}  // namespace

void CZipMemoryStream::View(const BYTE* bytes, std::size_t size)
{
    m_written.clear();
    m_view = bytes;
    m_size = bytes ? size : 0;
    m_position = 0;
    m_writable = false;
}

void CZipMemoryStream::FillFunctions(zlib_filefunc64_def_s& functions)
{
    functions = zlib_filefunc64_def{};
    functions.zopen64_file = OpenStream;
    functions.zread_file = ReadStream;
    functions.zwrite_file = WriteStream;
    functions.ztell64_file = TellStream;
    functions.zseek64_file = SeekStream;
    functions.zclose_file = CloseStream;
    functions.zerror_file = StreamError;
    functions.opaque = this;
}

std::string CZipMemoryStream::TakeWritten()
{
    std::string written = std::move(m_written);
    m_written.clear();
    m_view = nullptr;
    m_size = 0;
    m_position = 0;
    return written;
}

std::size_t CZipMemoryStream::Read(void* buffer, std::size_t size)
{
    const std::size_t count = std::min(size, m_size - std::min(m_position, m_size));
    const BYTE* bytes = m_writable ? reinterpret_cast<const BYTE*>(m_written.data()) : m_view;
    if (count)
        std::memcpy(buffer, bytes + m_position, count);
    m_position += count;
    return count;
}

std::size_t CZipMemoryStream::Write(const void* buffer, std::size_t size)
{
    if (!m_writable)
        return 0;
    if (m_position + size > m_written.size())
        m_written.resize(m_position + size);
    std::memcpy(m_written.data() + m_position, buffer, size);
    m_position += size;
    m_size = m_written.size();
    return size;
}

bool CZipMemoryStream::Seek(std::size_t base, unsigned long long offset)
{
    if (base > m_size || offset > m_size - base)
        return false;
    m_position = static_cast<std::size_t>(base + offset);
    return true;
}

bool WriteSingleEntryZip(const std::string& entryName, const std::string& content, std::string& archive)
{
    CZipMemoryStream stream;
    zlib_filefunc64_def functions;
    stream.FillFunctions(functions);
    zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip)
        return false;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    zip_fileinfo info{};
    info.tmz_date.tm_sec = now.wSecond;
    info.tmz_date.tm_min = now.wMinute;
    info.tmz_date.tm_hour = now.wHour;
    info.tmz_date.tm_mday = now.wDay;
    info.tmz_date.tm_mon = now.wMonth - 1;
    info.tmz_date.tm_year = now.wYear;
    bool written = zipOpenNewFileInZip64(zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    written = written && zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK;
    written = written && zipCloseFileInZip(zip) == ZIP_OK;
    written = zipClose(zip, nullptr) == ZIP_OK && written;
    if (!written)
        return false;
    archive = stream.TakeWritten();
    return true;
}

bool ReadZipEntry(const void* archive, std::size_t size, const std::string& entryName, std::size_t maxBytes,
                  std::string& content, ZipReadError* error)
{
    ZipReadError ignored = ZipReadError::None;
    ZipReadError& failure = error ? *error : ignored;
    failure = ZipReadError::None;
    CZipMemoryStream stream;
    stream.View(static_cast<const BYTE*>(archive), size);
    zlib_filefunc64_def functions;
    stream.FillFunctions(functions);
    unzFile zip = unzOpen2_64("memory", &functions);
    if (!zip) {
        failure = ZipReadError::NotAnArchive;
        return false;
    }
    std::string unpacked;
    bool read = unzLocateFile(zip, entryName.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK;
    if (read) {
        std::vector<char> chunk(0x10000);
        for (;;) {
            const int got = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()));
            if (got < 0 || unpacked.size() + static_cast<std::size_t>(got) > maxBytes) {
                read = false;
                break;
            }
            if (got == 0)
                break;
            unpacked.append(chunk.data(), static_cast<std::size_t>(got));
        }
        // A damaged entry (its CRC) shows only here.
        read = unzCloseCurrentFile(zip) == UNZ_OK && read;
    }
    unzClose(zip);
    if (!read) {
        failure = ZipReadError::BadEntry;
        return false;
    }
    content = std::move(unpacked);
    return true;
}
