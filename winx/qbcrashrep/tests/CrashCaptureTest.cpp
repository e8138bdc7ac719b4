// Real crashes of child processes: each child installs the handlers, sets
// the crash folder and some developer information, and crashes; the test
// reads the files the report writer left, with independent tools.
#include "qbcrashrep/QbCrashRep.h"

#include "qbcrashrep/tests/ToolOutput.h"
#include "qbcrashrep/CrashReportUpload.h"

#include "testing/ChildProcess.h"
#include "testing/HttpTestServer.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <ucontext.h>

namespace {

namespace fs = std::filesystem;
using coralink::testing::ChildFolder;
using coralink::testing::ChildRole;

// The crashing functions, kept out of line so that they have frames and
// names of their own.
__attribute__((noinline)) int CrashByNullRead(const int* pointer)
{
    return *static_cast<const volatile int*>(pointer) + 1;
}

__attribute__((noinline)) int CrashByDivision(int divisor)
{
    volatile int zero = divisor;
    return 100 / zero;
}

__attribute__((noinline)) int CrashByEndlessRecursion(int depth)
{
    volatile char frame[256] = {};
    frame[depth % 256] = static_cast<char>(depth);
    // Far deeper than any stack: the recursion ends in the guard page.
    return depth < (1 << 30) ? CrashByEndlessRecursion(depth + 1) + frame[0] : 0;
}

__attribute__((noinline)) void CrashByUncaughtException()
{
    throw std::runtime_error("nobody catches this");
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

constexpr const char* kStorageUrlVariable = "CORALINK_TEST_STORAGE_URL";

// The machine's crash-report storage, as an installation would set it.
void SetUploadSettings(const std::string& storageUrl)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, CCrashUploadSettings::kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    for (const auto& [name, value] : {std::pair{u"StorageUrl", storageUrl}, std::pair{u"AccessKeyId", std::string("AK")},
                                      std::pair{u"SecretKey", std::string("SK")}}) {
        const CString text(value);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                       static_cast<DWORD>((text.GetLength() + 1) * 2));
    }
    RegCloseKey(key);
}

// What a child does: set up like a program and crash as its role says.
void PlayCrashingProgram(const std::string& role)
{
    const fs::path folder = ChildFolder();
    // The program makes its crash folder; the reporter does not.
    fs::create_directories(folder / "Crashes");
    const std::u16string crashes = (folder / "Crashes").u16string();
    const fs::path log = folder / "program.log";
    std::ofstream(log) << "first log line\nlast log line\n";
    if (!QbCrashRepInstallHandlers())
        std::_Exit(3);
    if (role == "no-folder")  // the defaults: temporary files, then ask and upload
        CrashByNullRead(nullptr);
    QbCrashRepSetOptions(crashes.c_str(), 0);
    if (role == "upload") {
        SetUploadSettings(std::getenv(kStorageUrlVariable));
        ::setenv("QBCRASHREPORT", "x", 1);
        QbCrashRepSetOptions(nullptr, 1);
    }
    QbCrashRepSetInfo(QBCRASHREP_INFO_DATABASE, u"notes.db (2 notebooks)");
    QbCrashRepSetInfo(QBCRASHREP_INFO_LOG_FILE, log.u16string().c_str());
    if (role == "divide")
        CrashByDivision(0);
    else if (role == "overflow")
        CrashByEndlessRecursion(0);
    else if (role == "terminate")
        [] () noexcept { CrashByUncaughtException(); }();  // past gtest's catch: std::terminate
    else
        CrashByNullRead(nullptr);
    std::_Exit(4);  // not reached
}

class CrashCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::path(::testing::TempDir()) / ("crash-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    // The report writer outlives the crashed child and may still be adding
    // or removing files (its settings journal) while the folder goes.
    void TearDown() override
    {
        std::error_code error;
        for (int attempt = 0; attempt < 50 && (fs::remove_all(m_folder, error), error); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(error) << error.message();
    }

    // Runs the child; its exit status. Its own test home goes into the
    // shared folder, which the test removes.
    int RunCrashingChild(const std::string& role, bool denyMemoryReads = false)
    {
        const char* oldTmp = std::getenv("TMPDIR");
        const std::string saved = oldTmp ? oldTmp : "";
        ::setenv("TMPDIR", m_folder.c_str(), 1);
        if (denyMemoryReads)
            ::setenv("CORALINK_CRASH_DENY_MEMORY_READS", "1", 1);
        const pid_t child = coralink::testing::StartChild(role, m_folder.string());
        ::unsetenv("CORALINK_CRASH_DENY_MEMORY_READS");
        if (oldTmp)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        return child ? coralink::testing::WaitForChild(child) : -1;
    }

    // The one file of the crash folder with that extension.
    fs::path CrashFile(const std::string& extension) const
    {
        fs::path found;
        if (fs::exists(m_folder / "Crashes"))
            for (const auto& entry : fs::directory_iterator(m_folder / "Crashes"))
                if (entry.path().extension() == extension)
                    found = entry.path();
        return found;
    }

    fs::path m_folder;
};

TEST_F(CrashCaptureTest, NullReadLeavesADumpAndAReportThatToolsRead)
{
    if (!ChildRole().empty())
        PlayCrashingProgram(ChildRole());
    ASSERT_EQ(255, RunCrashingChild("null-read"));

    const fs::path dump = CrashFile(".dmp");
    const fs::path text = CrashFile(".txt");
    ASSERT_FALSE(dump.empty());
    ASSERT_EQ(dump.stem(), text.stem());
    EXPECT_TRUE(std::regex_match(dump.filename().string(),
                                 std::regex(R"(qbcrashrep_tests_exe_\d+_\d+_\d+_\d+_\d{8}_\d{6}\.dmp)")))
        << dump;

    // The minidump, as llvm's reader sees it.
    const std::string yaml = RunTool("obj2yaml '" + dump.string() + "' 2>&1");
    EXPECT_NE(std::string::npos, yaml.find("Exception Code:  0xC0000005")) << yaml.substr(0, 3000);
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const std::string notes = RunTool("readelf -n '" + program + "'");
    std::smatch buildId;
    ASSERT_TRUE(std::regex_search(notes, buildId, std::regex(R"(Build ID: ([0-9a-f]+))")));
    // The CodeView record: "BpEL" and the build id's bytes.
    EXPECT_NE(std::string::npos, yaml.find("4C457042" + [&] {
        std::string upper = buildId[1];
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return upper;
    }())) << yaml.substr(0, 3000);
    // The faulting thread is the thread of the list.
    std::smatch listed;
    std::smatch faulting;
    ASSERT_TRUE(std::regex_search(yaml, listed, std::regex(R"(Thread Id: +(0x[0-9A-F]+))")));
    ASSERT_TRUE(std::regex_search(yaml, faulting, std::regex(R"(Thread ID: +(0x[0-9A-F]+))")));
    EXPECT_EQ(listed[1].str(), faulting[1].str());

    // The text report.
    const std::string report = ReadFile(text);
    EXPECT_NE(std::string::npos,
              report.find("(0xc0000005) EXCEPTION_ACCESS_VIOLATION reading from 0x0000000000000000 at 0x"))
        << report;
    EXPECT_NE(std::string::npos, report.find("\nDeveloper Info:\n 3 notes.db (2 notebooks)\n")) << report;
    const size_t copied = report.find("\n--- Copied \"");
    const size_t end = report.find("\n--- End of \"");
    ASSERT_NE(std::string::npos, copied);
    ASSERT_NE(std::string::npos, end);
    EXPECT_NE(std::string::npos, report.substr(copied, end - copied).find("first log line\nlast log line\n"));
    EXPECT_NE(std::string::npos, report.find("\nProcessor Context:\n\nLoaded modules:\n")) << report;

    // The first frame's module-relative address leads back to the function.
    std::smatch frame;
    const std::string name = fs::path(program).filename().string();
    ASSERT_TRUE(std::regex_search(report, frame, std::regex(name + R"(!0x([0-9a-f]{8,}))"))) << report;
    const std::string function = RunTool("llvm-addr2line -f -C -e '" + program + "' 0x" + frame[1].str());
    EXPECT_NE(std::string::npos, function.find("CrashByNullRead")) << function;
}

TEST_F(CrashCaptureTest, DivisionByZeroStackOverflowAndUncaughtExceptionHaveTheirCodes)
{
    if (!ChildRole().empty())
        PlayCrashingProgram(ChildRole());
    struct Case {
        const char* role;
        const char* line;
    };
    for (const Case& crash : {Case{"divide", "(0xc0000094) EXCEPTION_INT_DIVIDE_BY_ZERO at 0x"},
                              Case{"overflow", "(0xc00000fd) EXCEPTION_STACK_OVERFLOW at 0x"},
                              Case{"terminate", "(0xe06d7363) C++_EXCEPTION at 0x"}}) {
        SCOPED_TRACE(crash.role);
        fs::remove_all(m_folder / "Crashes");
        ASSERT_EQ(255, RunCrashingChild(crash.role));
        const fs::path text = CrashFile(".txt");
        ASSERT_FALSE(text.empty());
        EXPECT_NE(std::string::npos, ReadFile(text).find(crash.line)) << ReadFile(text);
        EXPECT_FALSE(CrashFile(".dmp").empty());
    }
}

TEST_F(CrashCaptureTest, WithMemoryReadsRefusedBothFilesStillAppear)
{
    if (!ChildRole().empty())
        PlayCrashingProgram(ChildRole());
    ASSERT_EQ(255, RunCrashingChild("null-read", true));
    const fs::path dump = CrashFile(".dmp");
    ASSERT_FALSE(dump.empty());
    EXPECT_NE(std::string::npos, RunTool("obj2yaml '" + dump.string() + "' 2>&1").find("0xC0000005"));
    EXPECT_NE(std::string::npos, ReadFile(CrashFile(".txt")).find("CrashByNullRead"));
}

TEST_F(CrashCaptureTest, WithoutACrashFolderTheFilesAreTemporaryAndNothingIsSentUnasked)
{
    if (!ChildRole().empty())
        PlayCrashingProgram(ChildRole());
    ASSERT_EQ(255, RunCrashingChild("no-folder"));
    // The child's own home lies in the shared folder; its private temporary
    // folder holds the two files, under two different names.
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(m_folder))
        if (entry.path().filename().string().rfind("exc", 0) == 0)
            found.push_back(entry.path());
    ASSERT_EQ(2u, found.size());
    EXPECT_NE(found[0].stem(), found[1].stem());
    EXPECT_EQ("tmp", found[0].parent_path().filename());
}

TEST_F(CrashCaptureTest, AfterTheCrashedProcessEndedTheWriterUploadsTheReport)
{
    if (!ChildRole().empty())
        PlayCrashingProgram(ChildRole());
    coralink::testing::HttpTestServer storage;
    ASSERT_TRUE(storage.Start());
    ::setenv(kStorageUrlVariable, storage.Url().c_str(), 1);
    const int status = RunCrashingChild("upload");
    ::unsetenv(kStorageUrlVariable);
    ASSERT_EQ(255, status);

    ASSERT_TRUE(storage.WaitForRequests(3, std::chrono::seconds(30)));
    const auto requests = storage.Requests();
    const std::string base = CrashFile(".txt").stem().string();
    EXPECT_TRUE(std::regex_match(requests[0].path, std::regex("/crash/vq/[0-9-]{10}/0/" + base + "_0\\.dump")))
        << requests[0].path;
    EXPECT_EQ(ReadFile(CrashFile(".dmp")), requests[0].body);
    EXPECT_TRUE(std::regex_match(requests[1].path, std::regex("/log/vq/[0-9-]{10}/0/" + base + "_0\\.txt")));
    EXPECT_NE(std::string::npos, requests[2].body.find("\nContact: x\n")) << requests[2].body;
}

TEST_F(CrashCaptureTest, FilterOfALivingProcessWritesTheFilesAndReturns)
{
    const std::u16string crashes = (m_folder / "Crashes").u16string();
    fs::create_directories(m_folder / "Crashes");
    QbCrashRepSetOptions(crashes.c_str(), 0);
    ucontext_t context{};
    ::getcontext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = 0x0BADBEEF;  // a fault the program found in itself
    record.ExceptionAddress = reinterpret_cast<void*>(context.uc_mcontext.gregs[REG_RIP]);
    EXCEPTION_POINTERS pointers{&record, reinterpret_cast<CONTEXT*>(&context)};
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, QbCrashRepExceptionFilter(&pointers));

    const fs::path text = CrashFile(".txt");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(std::string::npos, ReadFile(text).find("(0x0badbeef) EXCEPTION_UNKNOWN at 0x")) << ReadFile(text);
    EXPECT_NE(std::string::npos, ReadFile(text).find("FilterOfALivingProcessWritesTheFilesAndReturns"));
    EXPECT_FALSE(CrashFile(".dmp").empty());
}

TEST_F(CrashCaptureTest, StackFileOnRequestWalksToTheOutermostFrame)
{
    const std::u16string crashes = (m_folder / "Crashes").u16string();
    QbCrashRepSetOptions(crashes.c_str(), 0);
    EXPECT_EQ(0, QbCrashRepCreateStackFile(u""));
    EXPECT_EQ(1, QbCrashRepCreateStackFile(u"stacks.txt"));
    const std::string stack = ReadFile(m_folder / "Crashes" / "Debug" / "stacks.txt");
    EXPECT_EQ('(', stack.front()) << stack;
    EXPECT_NE(std::string::npos, stack.find("StackFileOnRequestWalksToTheOutermostFrame")) << stack;

    EXPECT_TRUE(QbCrashRepCreateDumpFile(u"on-request.dmp"));
    const std::string yaml = RunTool("obj2yaml '" + (m_folder / "Crashes" / "Debug" / "on-request.dmp").string() + "' 2>&1");
    EXPECT_NE(std::string::npos, yaml.find("ThreadList")) << yaml.substr(0, 2000);
    EXPECT_EQ(std::string::npos, yaml.find("Exception")) << yaml.substr(0, 2000);
}

}  // namespace
