#pragma once
// A private folder holding the fake recognition library that answers a
// canned KVT_RESULT and logs the strokes it receives (the test defines
// FAKE_KVT_LIBRARY as the path of the FakeKVT target).

#include "winx/qbink/include/KvtApi.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace coralink::testing {

class CannedKvtFolder {
public:
    explicit CannedKvtFolder(const std::string& answer)
    {
        char pattern[] = "/tmp/kvt-canned-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("no temporary folder");
        m_path = pattern;
        std::filesystem::copy_file(FAKE_KVT_LIBRARY, m_path / KVT_LIBRARY_FILE);
        std::ofstream(m_path / "KVT_RESULT.xml", std::ios::binary) << answer;
    }
    ~CannedKvtFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }
    std::string log() const
    {
        std::ifstream in(m_path / "strokes.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace coralink::testing
