#pragma once
// Small fixtures of the update tests: manifests built from a few values,
// MD5 digests computed by md5sum (an observer independent of our own MD5),
// and files read back.

#include "qbclient/core/buffers/Buffer.h"
#include "testing/TempHome.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace update_fixtures {

// A manifest with one release3 element. `release` holds its attributes
// (revision 200 and version "10.3.0" unless given), `children` the inner
// mark-up (one executable and one release-notes page unless given).
inline std::string Manifest(std::map<std::string, std::string> release = {}, std::string children = {})
{
    release.try_emplace("version", "10.3.0");
    release.try_emplace("revision", "200");
    if (children.empty())
        children = "<executable url=\"http://127.0.0.1/pkg/Coralink-10.3.exe\" length=\"3\" checksum=\"00\"/>"
                   "<releasenotes url=\"http://127.0.0.1/rn/en-us.html\" lang=\"en-us\"/>";
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><update><release3";
    for (const auto& [name, value] : release)
        xml += " " + name + "=\"" + value + "\"";
    return xml + ">" + children + "</release3></update>";
}

inline CBuffer Bytes(const std::string& text)
{
    CBuffer buffer;
    (void)buffer.Append(text.data(), static_cast<UINT>(text.size()));
    return buffer;
}

inline std::string Home()
{
    return coralink::testing::TestHome();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The MD5 digest of the bytes, as md5sum prints it.
inline std::string Md5Sum(const std::string& bytes)
{
    const std::string path = Home() + "/md5-input";
    WriteFile(path, bytes);
    std::string digest;
    if (FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r")) {
        char line[128] = {};
        if (fgets(line, sizeof line, pipe))
            digest.assign(line, 32);
        pclose(pipe);
    }
    std::remove(path.c_str());
    return digest;
}

}  // namespace update_fixtures
