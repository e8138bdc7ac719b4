// CoralinkCrashReport: the crash reporter's writer program. The crash
// handlers of qbcrashrep start it with the capture on a socket; it writes
// the minidump and the text report of the process that the capture is
// about, tells that process that the files exist, and, after a crash, runs
// the report routine (ask, upload) once the process has ended.
//
//   CoralinkCrashReport --capture <socket>
//
// Exit status: 0 when the files were written (for a stack file: the walk
// reached the outermost frame), 1 when not, 2 for a bad capture.

#include "qbcrashrep/CrashCapture.h"
#include "qbcrashrep/CrashFileName.h"
#include "qbcrashrep/CrashReportUpload.h"
#include "qbcrashrep/CrashSettings.h"
#include "qbcrashrep/writer/CrashModules.h"
#include "qbcrashrep/writer/CrashTextReport.h"
#include "qbcrashrep/writer/MiniDumpWriter.h"
#include "qbcrashrep/writer/ProcessMemory.h"

#include "platform/File.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// How long the writer waits for the crashed process to end before it asks
// and uploads anyway.
constexpr int kProcessEndTimeoutMs = 60000;

// Set by tests: the process's memory is read as if the system refused it.
constexpr const char* kDenyMemoryReads = "CORALINK_CRASH_DENY_MEMORY_READS";

bool ReadExactly(int fd, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool ReadPart(int fd, uint32_t size, uint32_t limit, std::string& out)
{
    if (size > limit)
        return false;
    out.resize(size);
    return ReadExactly(fd, out.data(), size);
}

struct CFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using CFilePtr = std::unique_ptr<std::FILE, CFileCloser>;

// A new private temporary file "exc<random><extension>"; its path is filled in.
bool MakeTempReportFile(const char16_t* extension, CString& path)
{
    const HANDLE created = winx::CreateUniqueTempFile(u"exc", extension, path);
    if (created == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(created);
    return true;
}

// Nobody sees the writer's failures but the person who runs it by hand.
void ReportFailure(const char* message, const CString& path, int error)
{
    std::string text = message;
    text.replace(text.find("{0}"), 3, path.ToUtf8());
    text.replace(text.find("{1}"), 3, std::to_string(error));
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Opens a report file (a temporary one when the path is empty), never
// through a link: "w" replaces one of that name, "a" appends to it.
CFilePtr OpenReportFile(CString& path, const char16_t* extension, const char* mode)
{
    if (path.IsEmpty() && !MakeTempReportFile(extension, path))
        return nullptr;
    const int flags = (mode[0] == 'a' ? O_APPEND : O_TRUNC) | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::open(path.ToUtf8().c_str(), flags, 0600);
    if (fd < 0)
        return nullptr;
    CFilePtr file(::fdopen(fd, mode));
    if (!file)
        ::close(fd);
    return file;
}

bool WriteCrashDump(CString& path, const CrashCaptureHeader& header, const std::string& stack,
                    const CCrashModules& modules, const MiniDumpSystem& system, bool withException)
{
    CFilePtr file = OpenReportFile(path, u".dmp", "wb");
    if (!file) {
        ReportFailure("Cannot create/open \"{0}\" dump file, error {1}", path, errno);
        return false;
    }
    const std::string dump = BuildMiniDump(header, stack, modules.Records(), system, withException);
    if (std::fwrite(dump.data(), 1, dump.size(), file.get()) != dump.size() || std::fflush(file.get()) != 0) {
        ReportFailure("Cannot write dump to \"{0}\", error {1}", path, errno);
        return false;
    }
    return true;
}

bool WriteCrashTextReport(CString& path, const CCrashTextReport& report, const CrashCaptureHeader& header,
                          const MiniDumpSystem& system)
{
    CFilePtr file = OpenReportFile(path, u".txt", "w");
    if (!file) {
        ReportFailure("Cannot create/open \"{0}\" text file, error {1}", path, errno);
        return false;
    }
    report.Write(file.get(), header, system);
    return true;
}

uint32_t VersionPart(const CString& version, int first)
{
    unsigned parts[4] = {};
    std::sscanf(version.ToUtf8().c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    return (parts[first] & 0xFFFF) << 16 | (parts[first + 1] & 0xFFFF);
}

// The program that crashed carries its version in its module record.
void MarkHostVersion(CCrashModules& modules, const CCrashSettings& settings)
{
    for (CrashModuleRecord& module : modules.Records()) {
        const std::string name = module.path.substr(module.path.find_last_of('/') + 1) + ".exe";
        if (CString(name) == settings.hostFileName) {
            module.fileVersionMS = module.productVersionMS = VersionPart(settings.hostVersion, 0);
            module.fileVersionLS = module.productVersionLS = VersionPart(settings.hostVersion, 2);
        }
    }
}

void Answer(int channel)
{
    const char done = 1;
    (void)::write(channel, &done, 1);
}

// Waits until the crashed process has closed its end of the channel, that
// is, has ended.
void AwaitProcessEnd(int channel)
{
    pollfd wait{channel, POLLIN, 0};
    char ignored;
    while (::poll(&wait, 1, kProcessEndTimeoutMs) > 0 && ::read(channel, &ignored, 1) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--capture") != 0)
        return 2;
    const int channel = std::atoi(argv[2]);
    ::fcntl(channel, F_SETFD, FD_CLOEXEC);

    CrashCaptureHeader header{};
    std::string stack;
    std::string maps;
    std::string serialised;
    CCrashSettings settings;
    if (!ReadExactly(channel, &header, sizeof header) || header.magic != kCaptureMagic ||
        header.version != kCaptureVersion || !ReadPart(channel, header.stackSize, kMaxStackCopy, stack) ||
        !ReadPart(channel, header.mapsSize, kMaxMapsText, maps) ||
        !ReadPart(channel, header.settingsSize, 16 * 1024 * 1024, serialised) || !settings.Deserialize(serialised))
        return 2;

    const bool readProcess = std::getenv(kDenyMemoryReads) == nullptr;
    const CProcessMemory memory(static_cast<pid_t>(header.processId), readProcess, header.stackStart, stack);
    CCrashModules modules(maps);
    MarkHostVersion(modules, settings);
    const MiniDumpSystem system = DescribeSystem();
    const CCrashTextReport report(modules, memory, settings);

    switch (static_cast<CaptureMode>(header.mode)) {
    case CaptureMode::Dump: {
        CString path = settings.targetPath;
        const bool written = WriteCrashDump(path, header, stack, modules, system, false);
        Answer(channel);
        return written ? 0 : 1;
    }
    case CaptureMode::StackFile: {
        CString path = settings.targetPath;
        CFilePtr file = path.IsEmpty() ? nullptr : OpenReportFile(path, u".txt", "a");
        const int status = !file ? 2 : report.WriteStackFile(file.get(), header) ? 0 : 1;
        Answer(channel);
        return status;
    }
    case CaptureMode::Crash:
        break;
    default:
        return 2;
    }

    CString dumpPath;
    CString textPath;
    if (!settings.crashFolder.IsEmpty()) {
        const CCrashFileName name =
            CCrashFileName::Build(settings.crashFolder, settings.hostFileName, settings.hostVersion);
        dumpPath = name.PathWith(u".dmp");
        textPath = name.PathWith(u".txt");
    }
    const bool dumpWritten = WriteCrashDump(dumpPath, header, stack, modules, system, true);
    const bool textWritten = WriteCrashTextReport(textPath, report, header, system);
    Answer(channel);

    if (settings.options != 0 && (dumpWritten || textWritten)) {
        AwaitProcessEnd(channel);
        BuildAndSendReport(dumpWritten ? dumpPath : CString(), textWritten ? textPath : CString(), false, settings);
    }
    return dumpWritten && textWritten ? 0 : 1;
}
