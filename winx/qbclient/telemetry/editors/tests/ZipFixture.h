#pragma once
// Zip packages made in the tests with minizip: named entries with their
// bytes, optionally a symbolic link entry.

#include <zip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zip_fixture {

struct Entry {
    std::string name;
    std::string bytes;
    bool symbolicLink = false;
};

inline std::string MakeZip(const std::string& scratchPath, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen64(scratchPath.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return {};
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        unsigned long versionMadeBy = 0;
        if (entry.symbolicLink) {
            info.external_fa = 0120777ul << 16;
            versionMadeBy = 3u << 8;  // made on a Unix host
        }
        zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                versionMadeBy, 0, 0);
        zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(scratchPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::remove(scratchPath.c_str());
    return bytes.str();
}

}  // namespace zip_fixture
