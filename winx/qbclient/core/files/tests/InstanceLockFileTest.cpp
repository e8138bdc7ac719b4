#include "qbclient/core/files/InstanceLockFile.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/Paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const CString kProgram = u"Coralink.exe";

// Another instance of the program in a process of its own: it creates its
// marker and then either keeps running (until asked to end cleanly) or dies
// without cleaning up.
class CInstanceProcess {
public:
    enum class Ending { KeepsRunning, Dies };

    CInstanceProcess(const CString& folder, Ending ending)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_end) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_end[1]);
            CInstanceLockFile marker(folder, kProgram);
            char created = marker.Create() ? 'y' : 'n';
            // The path, so that the test can look at the marker.
            const std::string path = marker.GetPath().ToUtf8();
            if (::write(ready[1], &created, 1) != 1 ||
                ::write(ready[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
                ::_exit(1);
            ::close(ready[1]);
            if (ending == Ending::Dies)
                ::_exit(0);  // no Close: the marker stays behind
            char request = 0;
            while (::read(m_end[0], &request, 1) < 0 && errno == EINTR) {
            }
            marker.Close();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_end[0]);
        char created = 0;
        if (m_pid > 0 && ::read(ready[0], &created, 1) == 1 && created == 'y') {
            char buffer[4096];
            ssize_t n;
            std::string path;
            while ((n = ::read(ready[0], buffer, sizeof(buffer))) > 0)
                path.append(buffer, static_cast<size_t>(n));
            m_markerPath = CString(std::string_view(path));
        }
        ::close(ready[0]);
        if (ending == Ending::Dies && m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    ~CInstanceProcess()
    {
        ::close(m_end[1]);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // A running instance closes its marker and ends, as at a normal exit.
    void EndCleanly()
    {
        const char request = 'e';
        if (m_pid > 0 && ::write(m_end[1], &request, 1) == 1) {
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    const CString& MarkerPath() const { return m_markerPath; }
    DWORD Pid() const { return static_cast<DWORD>(m_pid); }

private:
    int m_end[2] = {-1, -1};
    pid_t m_pid = -1;
    CString m_markerPath;
};

class InstanceLockFileTest : public ::testing::Test {
protected:
    InstanceLockFileTest() : m_folder(CInstanceLockFile().GetFolder()) {}

    void WriteMarker(const CString& name)
    {
        const std::string content = "x";
        ASSERT_TRUE(winx::WriteWholeFileAtomically(m_folder + u"/" + name, content.data(), content.size()));
    }

    CString m_folder;
};

TEST_F(InstanceLockFileTest, ALiveMarkerIsNeverDeletedAndADeadOneIsCleaned)
{
    CInstanceProcess running(m_folder, CInstanceProcess::Ending::KeepsRunning);
    CInstanceProcess crashed(m_folder, CInstanceProcess::Ending::Dies);
    ASSERT_FALSE(running.MarkerPath().IsEmpty());
    ASSERT_FALSE(crashed.MarkerPath().IsEmpty());

    // Liveness is the lock: the running instance is not in the list given.
    CInstanceLockFile marker(m_folder, kProgram);
    ASSERT_TRUE(marker.Create());
    EXPECT_EQ(marker.GetStaleCount(), 1u);
    EXPECT_NEAR(marker.GetNewestStaleTime(), GetCurrentLocalDate(), 1.0 / 24);
    EXPECT_TRUE(FileExists(running.MarkerPath()));
    EXPECT_FALSE(FileExists(crashed.MarkerPath()));
    EXPECT_TRUE(FileExists(marker.GetPath()));

    // A second instance of this process sees this one as live too.
    CInstanceLockFile second(m_folder, kProgram);
    ASSERT_TRUE(second.Create());
    EXPECT_EQ(second.GetStaleCount(), 0u);
    EXPECT_TRUE(FileExists(marker.GetPath()));

    marker.Close();
    EXPECT_FALSE(FileExists(marker.GetPath()));
}

TEST_F(InstanceLockFileTest, MarkersLiveInThePrivateTempFolder)
{
    // Not the runtime folder, which a logout or a restart empties before
    // the next start could count a crash.
    CString temp;
    GetTempFolderPath(temp);
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(m_folder + u"/", temp);
    EXPECT_NE(m_folder, winx::GetKnownFolder(winx::KnownFolder::Runtime));
}

TEST_F(InstanceLockFileTest, AMarkerGoneBeforeItsProbeBelongsToACleanExit)
{
    // Listed while its instance runs; that instance then ends cleanly
    // before the probe comes.
    CInstanceProcess running(m_folder, CInstanceProcess::Ending::KeepsRunning);
    const CString listed = running.MarkerPath();
    ASSERT_FALSE(listed.IsEmpty());
    EXPECT_EQ(winx::CLivenessFile::RemoveIfAbandoned(listed), winx::CLivenessFile::Probe::Live);
    running.EndCleanly();
    ASSERT_FALSE(FileExists(listed));
    EXPECT_EQ(winx::CLivenessFile::RemoveIfAbandoned(listed), winx::CLivenessFile::Probe::Gone);

    // And the next start counts no crash.
    CInstanceLockFile marker(m_folder, kProgram);
    ASSERT_TRUE(marker.Create());
    EXPECT_EQ(marker.GetStaleCount(), 0u);
}

TEST_F(InstanceLockFileTest, MarkerNamesFollowTheProgramFileAndTime)
{
    CInstanceLockFile marker(m_folder, kProgram);
    ASSERT_TRUE(marker.Create());
    const CString name = FindFileName(marker.GetPath());
    CString expectedStart;
    expectedStart.Format(u"Coralink_exe_PID%u_", static_cast<unsigned>(::getpid()));
    EXPECT_EQ(name.Left(expectedStart.GetLength()), expectedStart);
    EXPECT_EQ(name.Right(4), CString(u".lok"));

    struct stat st {};
    ASSERT_EQ(::lstat(marker.GetPath().ToUtf8().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
    ASSERT_EQ(::stat(m_folder.ToUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceLockFileTest, StaleMarkersAreCountedUnlessTheyNameARunningInstance)
{
    WriteMarker(u"Coralink_exe_PID.lok");                      // no "_" after the prefix
    WriteMarker(u"Coralink_exe_PID4242_2026101_101010AB.lok");  // a listed instance
    WriteMarker(u"Coralink_exe_PID999_2026101_101010AB.lok");
    WriteMarker(u"QBScript_exe_PID999_2026101_101010AB.lok");   // another program's
    // A link in the folder is not a marker: neither followed nor counted.
    const std::string target = m_folder.ToUtf8() + "/elsewhere";
    ASSERT_EQ(::symlink(target.c_str(), (m_folder.ToUtf8() + "/Coralink_exe_PID1_link.lok").c_str()), 0);

    CInstanceLockFile marker(m_folder, kProgram);
    marker.SetRunningInstances({4242});
    ASSERT_TRUE(marker.Create());
    EXPECT_EQ(marker.GetStaleCount(), 2u);
    EXPECT_FALSE(FileExists(m_folder + u"/Coralink_exe_PID.lok"));
    EXPECT_FALSE(FileExists(m_folder + u"/Coralink_exe_PID999_2026101_101010AB.lok"));
    EXPECT_TRUE(FileExists(m_folder + u"/Coralink_exe_PID4242_2026101_101010AB.lok"));
    EXPECT_TRUE(FileExists(m_folder + u"/QBScript_exe_PID999_2026101_101010AB.lok"));
    struct stat st {};
    EXPECT_EQ(::lstat((m_folder.ToUtf8() + "/Coralink_exe_PID1_link.lok").c_str(), &st), 0);
}

TEST_F(InstanceLockFileTest, WithoutAFolderThereIsNoMarker)
{
    CInstanceLockFile marker(m_folder + u"/missing", kProgram);
    EXPECT_FALSE(marker.Create());
    EXPECT_TRUE(marker.GetPath().IsEmpty());
    EXPECT_EQ(marker.GetStaleCount(), 0u);
}

}  // namespace
