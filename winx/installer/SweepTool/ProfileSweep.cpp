#include "installer/SweepTool/ProfileSweep.h"

#include "platform/File.h"
#include "platform/Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kFirstUserId = 1000;
constexpr size_t kMaxSettingsFile = 64 * 1024;
// The shell's "path not found", for the folders that do not exist here.
constexpr int kPathNotFound = 3;

// An open folder, closed with its owner.
class CFolder {
public:
    CFolder() = default;
    explicit CFolder(int fd) : m_fd(fd) {}
    ~CFolder() { Reset(); }
    CFolder(CFolder&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CFolder& operator=(CFolder&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    CFolder(const CFolder&) = delete;
    CFolder& operator=(const CFolder&) = delete;

    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

    // The sub-folder, not through a link.
    CFolder Open(const std::string& name) const
    {
        return CFolder(m_fd < 0 ? -1 : ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

private:
    void Reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
};

// A folder path below the profile, given relative to it, opened one part at
// a time.
CFolder OpenBelow(const CFolder& profile, const std::string& relative)
{
    CFolder folder = profile.Open(".");
    size_t start = 0;
    while (folder.IsOpen() && start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return CFolder();
        folder = folder.Open(part);
    }
    return folder;
}

// The desktop folder relative to the home: XDG_DESKTOP_DIR of
// "~/.config/user-dirs.dirs" when it names a folder under "$HOME/", else
// "Desktop". The file is read as data, from a regular file only.
std::string DesktopFolder(const CFolder& profile)
{
    const CFolder config = profile.Open(".config");
    const int fd = config.IsOpen()
                       ? ::openat(config.Fd(), "user-dirs.dirs", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)
                       : -1;
    std::string text;
    struct stat info{};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.resize(std::min<size_t>(static_cast<size_t>(info.st_size), kMaxSettingsFile));
        const ssize_t got = ::read(fd, text.data(), text.size());
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    if (fd >= 0)
        ::close(fd);
    const std::string key = "XDG_DESKTOP_DIR=\"$HOME/";
    const size_t at = text.find(key);
    if (at != std::string::npos && (at == 0 || text[at - 1] == '\n')) {
        const size_t end = text.find('"', at + key.size());
        if (end != std::string::npos && end > at + key.size())
            return text.substr(at + key.size(), end - at - key.size());
    }
    return "Desktop";
}

// The profile's special folder, opened; logs "Folder: %s" or why not.
CFolder MapSpecialFolderToProfile(const CFolder& profile, const std::string& home, ProfileFolder which,
                                  std::string& path, quillbox::Log& log)
{
    std::string relative;
    if (which == ProfileFolder::Startup)
        relative = ".config/autostart";
    else if (which == ProfileFolder::Desktop)
        relative = DesktopFolder(profile);
    if (relative.empty()) {
        quillbox::LogFormat(log, "Unable to get special folder: %d", kPathNotFound);
        return CFolder();
    }
    CFolder folder = OpenBelow(profile, relative);
    if (!folder.IsOpen()) {
        quillbox::LogFormat(log, "Unable to get special folder: %d", errno);
        return folder;
    }
    path = home + "/" + relative;
    quillbox::LogFormat(log, "Folder: %s", path.c_str());
    return folder;
}

void DeleteProfileShortcut(const CFolder& profile, const std::string& home, ProfileFolder which,
                           const std::string& name, quillbox::Log& log)
{
    std::string folderPath;
    const CFolder folder = MapSpecialFolderToProfile(profile, home, which, folderPath, log);
    if (!folder.IsOpen())
        return;
    const std::string file = name + ".desktop";
    quillbox::LogFormat(log, "Checking for shortcut: %s", (folderPath + "/" + file).c_str());
    struct stat info{};
    if (::fstatat(folder.Fd(), file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        quillbox::LogFormat(log, "Not found.");
        return;
    }
    if (::unlinkat(folder.Fd(), file.c_str(), 0) != 0)
        quillbox::LogFormat(log, "Unable to delete shortcut: %d", errno);
}

std::string ReadPasswdSource(std::string& source)
{
    const CString home = winx::GetCoralinkHome();
    if (home.IsEmpty()) {
        source = "/etc/passwd";
        std::string text;
        setpwent();
        while (const passwd* entry = getpwent())
            text += std::string(entry->pw_name) + ":x:" + std::to_string(entry->pw_uid) + ":" +
                    std::to_string(entry->pw_gid) + "::" + entry->pw_dir + ":\n";
        endpwent();
        return text;
    }
    source = home.ToUtf8() + "/passwd";
    std::string text;
    if (!winx::ReadWholeFile(CString(source), text, 4 * 1024 * 1024))
        text.clear();
    return text;
}

}  // namespace

std::vector<ProfileEntry> ParsePasswd(const std::string& text)
{
    std::vector<ProfileEntry> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t colon; (colon = line.find(':', from)) != std::string::npos; from = colon + 1)
            fields.push_back(line.substr(from, colon - from));
        fields.push_back(line.substr(from));
        if (fields.size() < 7 || fields[2].empty() || fields[2].find_first_not_of("0123456789") != std::string::npos)
            continue;
        entries.push_back({fields[0], static_cast<unsigned>(std::stoul(fields[2])), fields[5]});
    }
    return entries;
}

std::string JoinShortcutName(int argc, char** argv)
{
    std::string name;
    for (int i = 1; i < argc; ++i) {
        if (!name.empty())
            name += ' ';
        name += argv[i];
    }
    return name.empty() ? "Coralink" : name;
}

void SweepProfiles(const std::string& shortcutName, quillbox::Log& log)
{
    const CString ownHome = winx::GetKnownFolder(winx::KnownFolder::Profile);
    if (ownHome.IsEmpty())
        return;
    quillbox::LogFormat(log, "CSIDL_PROFILE: %s", ownHome.ToUtf8().c_str());
    std::string source;
    const std::string passwd = ReadPasswdSource(source);
    quillbox::LogFormat(log, "All profiles: %s", source.c_str());
    const std::vector<ProfileEntry> entries = ParsePasswd(passwd);
    if (entries.empty()) {
        quillbox::LogFormat(log, "No more profiles.");
        return;
    }
    const unsigned self = ::getuid();
    for (const ProfileEntry& entry : entries) {
        CFolder profile(entry.home.empty() || entry.home[0] != '/'
                            ? -1
                            : ::open(entry.home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info{};
        const bool owned = profile.IsOpen() && ::fstat(profile.Fd(), &info) == 0 && info.st_uid == entry.uid;
        if ((entry.uid < kFirstUserId && entry.uid != self) || !owned) {
            quillbox::LogFormat(log, "Skipping: %s", entry.name.c_str());
            continue;
        }
        quillbox::LogFormat(log, "Processing: %s", entry.home.c_str());
        quillbox::LogFormat(log, "Cleanup: CSIDL_STARTUP QuillboxTray");
        DeleteProfileShortcut(profile, entry.home, ProfileFolder::Startup, "QuillboxTray", log);
        quillbox::LogFormat(log, "Cleanup: CSIDL_STARTUP QuillboxClipper");
        DeleteProfileShortcut(profile, entry.home, ProfileFolder::Startup, "QuillboxClipper", log);
        // The names the tray and the clip helper give their entries.
        for (const char* name : {"CoralinkTray", "CoralinkClipper", "Coralink Clipper"}) {
            quillbox::LogFormat(log, "Cleanup: CSIDL_STARTUP %s", name);
            DeleteProfileShortcut(profile, entry.home, ProfileFolder::Startup, name, log);
        }
        quillbox::LogFormat(log, "Cleanup: CSIDL_SENDTO %s", shortcutName.c_str());
        DeleteProfileShortcut(profile, entry.home, ProfileFolder::SendTo, shortcutName, log);
        quillbox::LogFormat(log, "Cleanup: CSIDL_DESKTOP %s", shortcutName.c_str());
        DeleteProfileShortcut(profile, entry.home, ProfileFolder::Desktop, shortcutName, log);
    }
}
