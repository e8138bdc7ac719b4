#pragma once
// The standard output of an outside tool (obj2yaml, readelf, openssl ...)
// that the crash reporter's tests use as an independent reader.

#include <array>
#include <cstdio>
#include <string>

inline std::string RunTool(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            output.append(buffer.data(), got);
        ::pclose(pipe);
    }
    return output;
}
