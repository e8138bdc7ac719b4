// File type icons from the desktop's icon themes.
#include "platform/Shell.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace winx {
namespace {

std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/')  // relative entries are ignored
            folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

CString FindFileTypeIcon(const CString& mimeType, int size)
{
    std::string type = mimeType.ToUtf8();
    const size_t slash = type.find('/');
    if (slash == std::string::npos || type.find_first_of("/\\", slash + 1) != std::string::npos ||
        type.find("..") != std::string::npos)
        type.clear();  // not a MIME type (nor a path): only the generic document
    std::vector<std::string> names;
    if (!type.empty()) {
        std::string own = type;
        own[slash] = '-';
        names.push_back(own);
        names.push_back(type.substr(0, slash) + "-x-generic");
    }
    names.push_back("text-x-generic");
    const std::string sizeFolder = std::to_string(size) + "x" + std::to_string(size);
    for (const std::string& name : names) {
        for (const std::string& folder : DataFolders()) {
            for (const char* theme : {"Adwaita", "hicolor"}) {
                const std::string path =
                    folder + "/icons/" + theme + "/" + sizeFolder + "/mimetypes/" + name + ".png";
                if (IsRegularFile(path))
                    return CString(std::string_view(path));
            }
        }
    }
    return CString();
}

}  // namespace winx
