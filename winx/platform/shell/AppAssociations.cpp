// Applications for a file type, from XDG desktop entries and mimeapps.list.
#include "platform/Shell.h"

#include "platform/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace winx {
namespace {

constexpr size_t kMaxEntryBytes = 1024 * 1024;

std::vector<std::string> SplitList(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::vector<std::string> Folders(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    std::vector<std::string> folders;
    for (const std::string& folder : SplitList(value && *value ? value : fallback, ':')) {
        if (folder.front() == '/')  // relative entries are ignored
            folders.push_back(folder);
    }
    return folders;
}

// The user's folder of a kind, unless tests run under CORALINK_HOME.
std::vector<std::string> UserFolder(const char* variable, const char* underHome)
{
    if (std::getenv("CORALINK_HOME"))
        return {};
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return {value};
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return {std::string(home) + underHome};
    return {};
}

// Configuration folders, most important first.
std::vector<std::string> ConfigFolders()
{
    std::vector<std::string> folders = UserFolder("XDG_CONFIG_HOME", "/.config");
    for (const std::string& folder : Folders("XDG_CONFIG_DIRS", "/etc/xdg"))
        folders.push_back(folder);
    return folders;
}

std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> folders;
    for (const std::string& folder : UserFolder("XDG_DATA_HOME", "/.local/share"))
        folders.push_back(folder + "/applications");
    for (const std::string& folder : Folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        folders.push_back(folder + "/applications");
    return folders;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The key=value lines of one group of a desktop or mimeapps file.
using Group = std::vector<std::pair<std::string, std::string>>;

bool ReadGroups(const std::string& path, std::vector<std::pair<std::string, Group>>& groups)
{
    std::string text;
    if (!ReadWholeFile(CString(std::string_view(path)), text, kMaxEntryBytes))
        return false;
    for (std::string line : SplitList(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            groups.push_back({line.substr(1, line.size() - 2), {}});
        } else if (const size_t equals = line.find('='); equals != std::string::npos && !groups.empty()) {
            std::string key = line.substr(0, equals);
            while (!key.empty() && key.back() == ' ')
                key.pop_back();
            size_t valueStart = equals + 1;
            while (valueStart < line.size() && line[valueStart] == ' ')
                ++valueStart;
            groups.back().second.push_back({key, line.substr(valueStart)});
        }
    }
    return true;
}

std::string Value(const Group& group, const char* key)
{
    for (const auto& [name, value] : group) {
        if (name == key)
            return value;
    }
    return {};
}

// The program an Exec line starts: its first word, found on PATH when it
// has no slash.
std::string ExecutableOf(const std::string& command)
{
    std::string first;
    bool quoted = false;
    for (const char ch : command) {
        if (ch == '"') {
            quoted = !quoted;
            continue;
        }
        if (ch == ' ' && !quoted) {
            if (!first.empty())
                break;
            continue;
        }
        first.push_back(ch);
    }
    if (first.empty() || first.find('/') != std::string::npos)
        return first;
    const char* path = std::getenv("PATH");
    for (const std::string& folder : SplitList(path ? path : "/usr/bin:/bin", ':')) {
        const std::string candidate = folder + "/" + first;
        if (IsRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return first;
}

bool LoadEntry(const std::string& desktopId, AppAssociation& application, std::vector<std::string>* mimeTypes)
{
    if (desktopId.empty() || desktopId.find('/') != std::string::npos || desktopId.find("..") != std::string::npos)
        return false;
    for (const std::string& folder : ApplicationFolders()) {
        const std::string path = folder + "/" + desktopId;
        std::vector<std::pair<std::string, Group>> groups;
        if (!IsRegularFile(path) || !ReadGroups(path, groups))
            continue;
        for (const auto& [name, group] : groups) {
            if (name != "Desktop Entry")
                continue;
            if (Value(group, "Type") != "Application" || Value(group, "Hidden") == "true")
                return false;
            const std::string exec = Value(group, "Exec");
            if (exec.empty())
                return false;
            application.desktopId = CString(std::string_view(desktopId));
            application.name = CString(std::string_view(Value(group, "Name")));
            application.command = CString(std::string_view(exec));
            application.executable = CString(std::string_view(ExecutableOf(exec)));
            if (mimeTypes)
                *mimeTypes = SplitList(Value(group, "MimeType"), ';');
            return true;
        }
        return false;  // the first entry of an id hides the later ones
    }
    return false;
}

}  // namespace

bool FindApplication(const CString& desktopId, AppAssociation& application)
{
    return LoadEntry(desktopId.ToUtf8(), application, nullptr);
}

std::vector<AppAssociation> FindMimeTypeApplications(const CString& mimeType)
{
    const std::string type = mimeType.ToUtf8();
    std::vector<std::string> ids;
    std::set<std::string> removed;
    std::vector<std::string> lists;
    for (const std::string& folder : ConfigFolders())
        lists.push_back(folder + "/mimeapps.list");
    for (const std::string& folder : ApplicationFolders())
        lists.push_back(folder + "/mimeapps.list");
    for (const std::string& list : lists) {
        std::vector<std::pair<std::string, Group>> groups;
        if (!IsRegularFile(list) || !ReadGroups(list, groups))
            continue;
        for (const char* section : {"Default Applications", "Added Associations", "Removed Associations"}) {
            for (const auto& [name, group] : groups) {
                if (name != section)
                    continue;
                for (const std::string& id : SplitList(Value(group, type.c_str()), ';')) {
                    if (std::string_view(section) == "Removed Associations")
                        removed.insert(id);
                    else if (!removed.contains(id))
                        ids.push_back(id);
                }
            }
        }
    }
    for (const std::string& folder : ApplicationFolders()) {
        std::vector<std::string> names;
        const CString pattern = CString(std::string_view(folder + "/*.desktop"));
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW(pattern.GetString(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            names.push_back(CString(found.cFileName).ToUtf8());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            AppAssociation application;
            std::vector<std::string> types;
            if (!removed.contains(name) && LoadEntry(name, application, &types) &&
                std::find(types.begin(), types.end(), type) != types.end())
                ids.push_back(name);
        }
    }
    std::vector<AppAssociation> applications;
    std::set<std::string> seen;
    for (const std::string& id : ids) {
        AppAssociation application;
        if (seen.insert(id).second && LoadEntry(id, application, nullptr))
            applications.push_back(std::move(application));
    }
    return applications;
}

}  // namespace winx
