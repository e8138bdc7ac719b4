#include "platform/MediaTypes.h"

#include "platform/File.h"

#include <map>
#include <string>

namespace {

// The Debian table is about 100 KB.
constexpr size_t kTableMaxBytes = 4 * 1024 * 1024;

using ExtensionTable = std::map<std::string, std::string>;

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

ExtensionTable ParseTable(std::string_view table)
{
    ExtensionTable extensions;
    constexpr std::string_view kBlanks = " \t\r";
    while (!table.empty()) {
        const size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        line = line.substr(0, line.find('#'));

        std::string_view type;
        while (!line.empty()) {
            const size_t start = line.find_first_not_of(kBlanks);
            if (start == std::string_view::npos)
                break;
            line.remove_prefix(start);
            const size_t stop = line.find_first_of(kBlanks);
            const std::string_view word = line.substr(0, stop);
            line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
            if (type.empty())
                type = word;
            else
                extensions.emplace(LowerAscii(word), std::string(type));
        }
    }
    return extensions;
}

const ExtensionTable& SystemTable()
{
    static const ExtensionTable table = [] {
        std::string text;
        if (!winx::ReadWholeFile(u"/etc/mime.types", text, kTableMaxBytes))
            return ExtensionTable();
        return ParseTable(text);
    }();
    return table;
}

bool Find(const ExtensionTable& table, const char16_t* extension, CString& type)
{
    if (!extension)
        return false;
    std::string key = CString(extension).ToUtf8();
    if (!key.empty() && key.front() == '.')
        key.erase(0, 1);
    const auto found = table.find(LowerAscii(key));
    if (key.empty() || found == table.end())
        return false;
    type = CString(found->second.c_str());
    return true;
}

}  // namespace

namespace winx {

bool QuerySystemContentType(const char16_t* extension, CString& type)
{
    return Find(SystemTable(), extension, type);
}

bool FindContentTypeInTable(std::string_view table, const char16_t* extension, CString& type)
{
    return Find(ParseTable(table), extension, type);
}

}  // namespace winx
