// Opening and closing the account's note database through the controller,
// and what the first and later opens do to it.

#include "qbclient/store/tests/LifecycleFixture.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/app/base/logging/AppLogViewerModel.h"
#include "qbclient/app/base/program/Global.h"

#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/files/Paths.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using lifecycletest::CLifecycleTest;

constexpr UINT kAllConversions = 0x8 | 0x800 | 0x8000;

class COpenListener final : public IBaseNotificationListener, public IBaseControllerNotificationListener {
public:
    COpenListener()
    {
        CBaseController::Instance()->AddListener(this, u"COpenListener", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
        CBaseController::Instance()->AddControllerListener(this);
    }
    ~COpenListener()
    {
        CBaseController::Instance()->RemoveControllerListener(this);
        CBaseController::Instance()->RemoveListener(this);
    }
    void OnBaseOpened() override { calls.push_back("Opened"); }
    void OnBaseClosing() override { calls.push_back("Closing"); }
    void OnBaseControllerBaseOpened() override { calls.push_back("Controller.Opened"); }
    void OnBaseControllerBaseFullyOpened() override { calls.push_back("Controller.FullyOpened"); }

    std::vector<std::string> calls;
};

class CStep final : public CBaseController::IOpenDelegate {
public:
    explicit CStep(bool answer) : m_answer(answer) {}
    bool Run(CQBBase&) override { return m_answer; }

private:
    bool m_answer;
};

// Refuses the first `refusals` opens as a file that is not ready yet.
class CNotReadyFile final : public CQBBase::ICallback {
public:
    explicit CNotReadyFile(UINT refusals) : m_refusals(refusals) {}
    void OnBaseOpening(CQBBase*, bool* deny) override
    {
        ++attempts;
        if (attempts <= m_refusals) {
            CBaseLastError::SetError(BaseError::FILE_NOT_READY);
            *deny = true;
        }
    }
    UINT attempts = 0;

private:
    UINT m_refusals;
};

std::string DatabaseFile(const char16_t* name)
{
    return CBaseController::GetDatabasePath(name).ToUtf8();
}

bool Exists(const std::string& path)
{
    return FileExists(CString(path.c_str()).GetString());
}

// The file change counter of an SQLite file's header: every write
// transaction advances it.
std::string ChangeCounter(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char header[28] = {};
    file.read(header, sizeof header);
    return std::string(header + 24, 4);
}

CString Home()
{
    return CString(std::getenv("CORALINK_HOME"));
}

TEST_F(CLifecycleTest, TheFirstOpenMakesTheFileAndMarksEveryConversionDone)
{
    COpenListener listener;
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));

    EXPECT_TRUE(Exists(DatabaseFile(u"user1")));
    EXPECT_EQ(DatabaseFile(u"user1"), (Context::GetDatabasesFolder() + u"/user1.lnb").ToUtf8());
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"Controller.Opened", "Opened", "Controller.FullyOpened"}));
    EXPECT_EQ(LocalFlags() & kAllConversions, kAllConversions);
    EXPECT_FALSE(log.Contains("attributes table rebuilt"));
    EXPECT_TRUE(log.Contains("[Base] Opening database: " + DatabaseFile(u"user1")));
    EXPECT_TRUE(log.Contains("[Base] Opened database: " + DatabaseFile(u"user1") + " ("));
    EXPECT_EQ(controller.GetDatabaseName(), u"user1");
    EXPECT_EQ(Global::Instance().LastLogin.Get(), u"user1");
    EXPECT_TRUE(dialogs.asked.empty());

    EXPECT_TRUE(controller.CloseBase());
    EXPECT_EQ(listener.calls.back(), "Closing");
    EXPECT_TRUE(log.Contains("[Base] Closed database: " + DatabaseFile(u"user1") + " ("));
    EXPECT_FALSE(controller.CloseBase()) << "nothing is open any more";
}

TEST_F(CLifecycleTest, ReopeningADatabaseCommitsNothing)
{
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    ASSERT_TRUE(controller.CloseBase());
    const std::string before = ChangeCounter(DatabaseFile(u"user1"));

    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    ASSERT_TRUE(controller.CloseBase());
    EXPECT_EQ(ChangeCounter(DatabaseFile(u"user1")), before);
}

TEST_F(CLifecycleTest, OpeningAnotherDatabaseClosesTheFirstAndAnAccountNameEndsAtTheHash)
{
    COpenListener listener;
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    listener.calls.clear();
    ASSERT_TRUE(controller.OpenDatabase(u"user2#work", 0));

    EXPECT_EQ(listener.calls.front(), "Closing");
    EXPECT_TRUE(Exists(DatabaseFile(u"user2#work")));
    EXPECT_EQ(controller.GetDatabaseName(), u"user2#work");
    EXPECT_EQ(controller.GetAccountName(), u"user2");
    EXPECT_EQ(controller.GetAccountDisplayName(), u"user2");
}

TEST_F(CLifecycleTest, AnInvalidNameIsRefusedWithItsReasonAndAShortStack)
{
    EXPECT_FALSE(controller.OpenDatabase(u"Bad Name", 0));

    const std::vector<CString> errors = log.Lines(LOG_LEVEL_ERROR);
    size_t at = 0;
    while (at < errors.size() && errors[at].ToUtf8() != "[Base] Stack trace:")
        ++at;
    ASSERT_LT(at, errors.size());
    ASSERT_GT(at, 0u);
    EXPECT_EQ(errors[at - 1].ToUtf8().rfind("[Base] Internal error: \"Bad Name\" is not a valid database name: ", 0),
              0u);
    const size_t frames = errors.size() - at - 1;
    EXPECT_GE(frames, 1u);
    EXPECT_LE(frames, 15u);
    const std::regex frame(R"(^[^!/]+![0-9]{4}:[0-9a-f]{8}$)");
    for (size_t i = at + 1; i < errors.size(); ++i)
        EXPECT_TRUE(std::regex_match(errors[i].ToUtf8(), frame)) << errors[i].ToUtf8();
    EXPECT_FALSE(Exists(DatabaseFile(u"Bad Name")));
    EXPECT_FALSE(controller.IsDatabaseOpen());
}

TEST_F(CLifecycleTest, ANameThatLeavesTheDatabasesFolderCreatesNothing)
{
    for (const char16_t* name : {u"a#../x", u"../x", u"a/b", u"a\\b", u"a\tb"}) {
        EXPECT_FALSE(controller.OpenDatabase(name, 0)) << CString(name).ToUtf8();
        EXPECT_TRUE(CBaseController::IsUnsafeDatabaseName(name));
    }
    EXPECT_FALSE(Exists(DatabaseFile(u"a#../x")));
    std::vector<CString> databases;
    EXPECT_FALSE(controller.ListDatabaseFiles(databases, true));
    EXPECT_FALSE(Exists((GetAppDataFolder() + u"/x.lnb").ToUtf8()));
    EXPECT_FALSE(CBaseController::IsUnsafeDatabaseName(u"user#a.b"));
}

TEST_F(CLifecycleTest, ADatabaseInACloudFolderOpensOnlyWhenTheUserAgrees)
{
    const CString cloud = Home() + u"/OneDrive/Coralink";
    ASSERT_TRUE(CreateDirectoryTree(cloud.GetString()));
    Context::SetAppDataFolder(cloud);

    EXPECT_FALSE(controller.OpenDatabase(u"user1", 0));
    EXPECT_EQ(dialogs.Names(), std::vector<std::string>{"DatabaseInOneDrivePathWarning"});
    EXPECT_EQ(dialogs.Parameter("DatabaseInOneDrivePathWarning", "Folder"), Context::GetDatabasesFolder().ToUtf8());
    EXPECT_TRUE(log.Contains("[Base] User opted not to open database located in a OneDrive folder."));
    EXPECT_FALSE(Exists(DatabaseFile(u"user1")));

    EXPECT_TRUE(controller.OpenDatabase(u"user1", CBaseController::kOpenSkipFolderWarnings));
    EXPECT_EQ(dialogs.asked.size(), 1u);

    dialogs.answers["DatabaseInOneDrivePathWarning"] = u"OpenDatabase";
    EXPECT_TRUE(controller.OpenDatabase(u"user1", 0));
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

TEST_F(CLifecycleTest, StepsOfOpeningDecideWhatOpensAndWhatIsAnnounced)
{
    COpenListener listener;
    controller.AddOpeningDelegate(std::make_shared<CStep>(false));
    EXPECT_FALSE(controller.OpenDatabase(u"user1", 0));
    EXPECT_FALSE(controller.IsDatabaseOpen());
    EXPECT_TRUE(dialogs.asked.empty()) << "a refused open is reported by whoever refused it";
    EXPECT_TRUE(listener.calls.empty());

    controller.AddOpenedDelegate(std::make_shared<CStep>(false));
    EXPECT_TRUE(controller.OpenDatabase(u"user1", 0));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"Controller.FullyOpened"});

    // Both lists were emptied: the next open runs no step.
    listener.calls.clear();
    EXPECT_TRUE(controller.OpenDatabase(u"user1", 0));
    EXPECT_EQ(listener.calls.size(), 4u);
}

TEST_F(CLifecycleTest, AFileThatIsNotReadyIsTriedAgainEverySecond)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    ASSERT_TRUE(controller.CloseBase());

    {
        CNotReadyFile file(3);
        Base().AddCallback(&file);
        const auto start = clock.TickCount64();
        EXPECT_TRUE(controller.OpenDatabase(u"user1", 0));
        Base().RemoveCallback(&file);
        EXPECT_EQ(file.attempts, 4u);
        EXPECT_EQ(clock.TickCount64() - start, 3000u);
        EXPECT_TRUE(log.Contains("CBaseController::OpenDatabase: nRetry=3 nRetryDelay=1000"));
        EXPECT_TRUE(dialogs.asked.empty());
    }
    ASSERT_TRUE(controller.CloseBase());
    {
        CNotReadyFile file(1000);
        Base().AddCallback(&file);
        EXPECT_FALSE(controller.OpenDatabase(u"user1", 0));
        Base().RemoveCallback(&file);
        EXPECT_EQ(file.attempts, 61u);
    }
    EXPECT_EQ(dialogs.Names(), std::vector<std::string>{"DatabaseOpenError"});
    EXPECT_EQ(dialogs.Parameter("DatabaseOpenError", "Error"), "FILE_NOT_READY");
    EXPECT_EQ(dialogs.Parameter("DatabaseOpenError", "FileName"), DatabaseFile(u"user1"));
    EXPECT_TRUE(log.Contains("[Base] Can't open database \"" + DatabaseFile(u"user1") + "\", error: FILE_NOT_READY"));
    EXPECT_EQ(hooks.calls.back(), "StopProgress") << "no progress window stays after a failed open";
}

TEST_F(CLifecycleTest, UnsyncedNotesMoveOnceIntoTheirNotebookWithoutAGuid)
{
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    const GUID guid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    UINT failed = 0;
    UINT placed = 0;
    {
        CQBBase& base = Base();
        CTran tran(&base);
        CItem* unsynced = base.CreateNotebookItem(tran, u"Unsynced Notes");
        CItem* notebook = base.CreateNotebookItem(tran, u"Work");
        CItem* note = base.CreateNote(tran, u"Lost edits", &guid, 0);
        CItem* already = base.CreateNote(tran, u"Already there", nullptr, 0);
        ASSERT_TRUE(unsynced && notebook && note && already);
        UINT error = 0;
        ASSERT_TRUE(base.MoveNoteToNotebook(tran, note, notebook->GetUid(), &error));
        ASSERT_TRUE(base.MoveNoteToNotebook(tran, already, unsynced->GetUid(), &error));
        ASSERT_TRUE(note->SetTextAttr(base.Aid(AttrDict::SYNC_ERRORINFO), u"quota"));
        ASSERT_TRUE(already->SetTextAttr(base.Aid(AttrDict::SYNC_ERRORINFO), u"quota"));
        base.ModifyBaseLocalFlagsInTran(tran, 0x800, 0);
        ASSERT_TRUE(tran.Commit(0));
        failed = note->GetUid();
        placed = already->GetUid();
    }
    ASSERT_TRUE(controller.CloseBase());
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));

    CQBBase& base = Base();
    EXPECT_NE(LocalFlags() & 0x800, 0u);
    EXPECT_FALSE(base.ItemExists(failed));
    EXPECT_TRUE(base.ItemExists(placed)) << "a note already in the notebook stays as it is";
    EXPECT_TRUE(log.Contains("[Base] Moved unsynced note \"Lost edits\" to the Unsynced Notes notebook"));
    EXPECT_FALSE(log.Contains("[Base] Moved unsynced note \"Already there\""));
    const UINT unsynced = base.FindNotebookByName(u"Unsynced Notes");
    notedbtest::CRawDatabase raw(DatabaseFile(u"user1"));
    EXPECT_EQ(raw.Rows("SELECT count(*) FROM note_attr WHERE notebook_uid = " + std::to_string(unsynced) +
                       " AND title = 'Lost edits' AND ifnull(has_sync_error_info, 0) = 0"),
              "1")
        << raw.Rows("SELECT uid, notebook_uid, title, has_sync_error_info FROM note_attr") << " / " << unsynced;
    EXPECT_EQ(raw.Rows("SELECT count(*) FROM expunged_items"), "0") << "the old note's deletion is never sent";
}

TEST_F(CLifecycleTest, AnotherInstallationClearsOnlyTheExpungeRecordsSyncHasSent)
{
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    const GUID tagGuid = {0xA1, 0xB2, 0xC3, {9, 8, 7, 6, 5, 4, 3, 2}};
    {
        CQBBase& base = Base();
        CTran tran(&base);
        CItem* tag = base.CreateTagItem(tran, u"gone", &tagGuid);
        ASSERT_TRUE(tag && tran.Commit(0));
        const UINT uid = tag->GetUid();
        CTran kill(&base);
        {
            CSharedLockGuard hold(base.GetLock());
            ASSERT_TRUE(kill.KillItemByUid(uid));
        }
        ASSERT_TRUE(kill.Commit(0));
    }
    ASSERT_TRUE(controller.CloseBase());
    {
        notedbtest::CRawDatabase raw(DatabaseFile(u"user1"));
        raw.Exec("INSERT INTO expunged_items (guid, type, csn) VALUES (x'00112233445566778899AABBCCDDEEFF', 2, 0)");
        ASSERT_EQ(raw.Rows("SELECT count(*) FROM expunged_items"), "2");
    }
    Global& options = Global::Instance();
    log.Clear();
    for (const char16_t* unusable : {u"", u"not a guid", u"{00000000-0000-0000-0000-000000000000}"}) {
        options.ApplicationInstallationGuid.Set(unusable);
        ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
        ASSERT_TRUE(controller.CloseBase());
    }
    EXPECT_FALSE(log.Contains("[Base] Expunged items"));

    options.ApplicationInstallationGuid.Set(u"{5A0F1C2E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}");
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    EXPECT_TRUE(log.Contains("[Base] Expunged items cleared"));
    GUID stored = GUID_NULL;
    Base().GetGuidAttr(Base().GetBaseItemUid(), Base().Aid(AttrDict::APPLICATION_INSTALLATION_GUID), stored);
    CString storedText;
    EXPECT_EQ(FormatGuidInto(stored, storedText), u"{5A0F1C2E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}");
    ASSERT_TRUE(controller.CloseBase());
    {
        notedbtest::CRawDatabase raw(DatabaseFile(u"user1"));
        EXPECT_EQ(raw.Rows("SELECT count(*) FROM expunged_items WHERE csn > 0"), "1")
            << "the local deletion still waits for sync";
        EXPECT_EQ(raw.Rows("SELECT count(*) FROM expunged_items"), "1");
    }
    log.Clear();
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    EXPECT_FALSE(log.Contains("[Base] Expunged items")) << "the same installation clears nothing again";
    options.ApplicationInstallationGuid.Set(u"");
}

TEST_F(CLifecycleTest, OptimizingRebuildsTheTablesItIsAskedForAndReindexingOpensAgain)
{
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    hooks.calls.clear();
    EXPECT_TRUE(controller.OptimizeDatabase(0x10, false));
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{
                               "StartProgress:Optimizing database...:0",
                               "ProgressText:Rebuilding note attributes index... (1/4)",
                               "ProgressText:Rebuilding resource attributes index... (2/4)",
                               "ProgressText:Rebuilding team tag attributes index... (3/4)",
                               "StopProgress",
                           }));
    hooks.calls.clear();
    EXPECT_TRUE(controller.OptimizeDatabase(0x10 | 0x20 | 0x40, true));
    EXPECT_EQ(hooks.calls.size(), 5u) << "phase 6, then the vacuum's own window";

    COpenListener listener;
    EXPECT_TRUE(controller.ReindexAttributes());
    EXPECT_EQ(listener.calls.front(), "Closing");
    EXPECT_EQ(listener.calls.back(), "Controller.FullyOpened");
    EXPECT_TRUE(controller.IsDatabaseOpen());
}

}  // namespace

TEST_F(CLifecycleTest, TheLogReportNamesTheDatabaseOnlyWhileItIsOpen)
{
    ASSERT_TRUE(controller.OpenDatabase(u"user2#work", 0));
    EXPECT_EQ(CollectAppLogReportFacts().databaseName, u"user2#work");
    EXPECT_NE(BuildAppLogReportHeader(CollectAppLogReportFacts()).Find(u"\r\nUser: user2#work\r\n"), -1);
    ASSERT_TRUE(controller.CloseBase());
    EXPECT_TRUE(CollectAppLogReportFacts().databaseName.IsEmpty());
    EXPECT_EQ(BuildAppLogReportHeader(CollectAppLogReportFacts()).Find(u"User:"), -1);
}
