#include "qbclient/account/userinfo/MemoryZip.h"

#include "platform/Clock.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A growable byte stream for minizip's file functions. Reading and writing
// share one position; writes past the end grow the stream.
struct MemoryStream {
    std::string bytes;
    std::size_t position = 0;
    bool readOnly = false;
};

voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int)
{
    auto* stream = static_cast<MemoryStream*>(opaque);
    stream->position = 0;
    return stream;
}

uLong ZCALLBACK ReadStream(voidpf, voidpf handle, void* buffer, uLong size)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const std::size_t left = stream->bytes.size() - std::min(stream->position, stream->bytes.size());
    const std::size_t count = std::min<std::size_t>(size, left);
    if (count)
        std::memcpy(buffer, stream->bytes.data() + stream->position, count);
    stream->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteStream(voidpf, voidpf handle, const void* buffer, uLong size)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    if (stream->readOnly)
        return 0;
    if (stream->position + size > stream->bytes.size())
        stream->bytes.resize(stream->position + size);
    std::memcpy(stream->bytes.data() + stream->position, buffer, size);
    stream->position += size;
    return size;
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf handle)
{
    return static_cast<MemoryStream*>(handle)->position;
}

long ZCALLBACK SeekStream(voidpf, voidpf handle, ZPOS64_T offset, int origin)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = stream->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = stream->bytes.size();
    if (offset > stream->bytes.size() || base > stream->bytes.size() - offset)
        return -1;
    stream->position = static_cast<std::size_t>(base + offset);
    return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK StreamError(voidpf, voidpf)
{
    return 0;
}

zlib_filefunc64_def FunctionsOf(MemoryStream& stream)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenStream;
    functions.zread_file = ReadStream;
    functions.zwrite_file = WriteStream;
    functions.ztell64_file = TellStream;
    functions.zseek64_file = SeekStream;
    functions.zclose_file = CloseStream;
    functions.zerror_file = StreamError;
    functions.opaque = &stream;
    return functions;
}

}  // namespace

bool WriteSingleEntryZip(const std::string& entryName, const std::string& content, std::string& archive)
{
    MemoryStream stream;
    zlib_filefunc64_def functions = FunctionsOf(stream);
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
    archive = std::move(stream.bytes);
    return true;
}

bool ReadZipEntry(const void* archive, std::size_t size, const std::string& entryName, std::size_t maxBytes,
                  std::string& content)
{
    MemoryStream stream;
    stream.bytes.assign(static_cast<const char*>(archive), size);
    stream.readOnly = true;
    zlib_filefunc64_def functions = FunctionsOf(stream);
    unzFile zip = unzOpen2_64("memory", &functions);
    if (!zip)
        return false;
    std::string unpacked;
    bool read = unzLocateFile(zip, entryName.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK;
    if (read) {
        // Counted as inflated, whatever the entry's header claims.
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
        // A CRC mismatch shows only here.
        read = unzCloseCurrentFile(zip) == UNZ_OK && read;
    }
    unzClose(zip);
    if (!read)
        return false;
    content = std::move(unpacked);
    return true;
}
