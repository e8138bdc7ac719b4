// The database controller serving a real note database: its callbacks while
// the database opens and closes, and the change sets of commits reaching the
// listeners on the thread that runs the message loop.

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/store/notedb/BaseChangeReport.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/IdleLoop.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/core/system/RegistryStore.h"

#include "testing/RecordingLogger.h"

#include "platform/Thread.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using notedbtest::DatabasePath;

constexpr UINT kNoteType = 1;
constexpr UINT kTagType = 2;
constexpr UINT kResourceType = 4;
constexpr DWORD kTagsInterest = DWORD{1} << 8;
constexpr DWORD kNotesInterest = DWORD{1} << 11;

std::string Call(const std::string& what, UINT uid)
{
    return what + ":[" + std::to_string(uid) + "]";
}

// Writes down the calls it gets ("Tags.Created:[12]") with their commit
// flags and the threads they come on.
class CRecordingListener : public IBaseNotificationListener, public IBaseControllerNotificationListener {
public:
    CRecordingListener(const char16_t* name, DWORD mask)
    {
        CBaseController::Instance()->AddListener(this, name, mask);
        CBaseController::Instance()->AddControllerListener(this);
    }
    ~CRecordingListener()
    {
        CBaseController::Instance()->RemoveControllerListener(this);
        CBaseController::Instance()->RemoveListener(this);
    }

    void OnBaseOpened() override { Record("Opened"); }
    void OnBaseClosing() override { Record("Closing"); }
    void OnBaseControllerBaseOpened() override { Record("Controller.Opened"); }
    void OnTagsCreated(const CUidVector& uids, DWORD flags) override { Record("Tags.Created", uids, flags); }
    void OnTagsUpdated(const CUidVector& uids, DWORD flags) override { Record("Tags.Updated", uids, flags); }
    void OnTagsDeleted(const CUidVector& uids, DWORD flags) override { Record("Tags.Deleted", uids, flags); }
    void OnNotesCreated(const CUidVector& uids, DWORD flags) override { Record("Notes.Created", uids, flags); }
    void OnNotesUpdated(const CUidVector& uids, DWORD flags) override { Record("Notes.Updated", uids, flags); }
    void OnResourcesCreated(const CUidVector& uids, DWORD flags) override { Record("Resources.Created", uids, flags); }
    void OnResourcesUpdated(const CUidVector& uids, DWORD flags) override { Record("Resources.Updated", uids, flags); }

    void Clear()
    {
        calls.clear();
        flags.clear();
        threads.clear();
    }

    std::vector<std::string> calls;
    std::vector<DWORD> flags;  // of the change calls
    std::set<DWORD> threads;

private:
    void Record(const std::string& what)
    {
        calls.push_back(what);
        threads.insert(GetCurrentThreadId());
    }
    void Record(const std::string& what, const CUidVector& uids, DWORD commitFlags)
    {
        std::string list;
        for (UINT uid : uids)
            list += (list.empty() ? "" : ",") + std::to_string(uid);
        Record(what + ":[" + list + "]");
        flags.push_back(commitFlags);
    }
};

// A step of opening that answers as it is told and counts its runs.
class CScriptedStep : public CBaseController::IOpenDelegate {
public:
    explicit CScriptedStep(bool answer) : m_answer(answer) {}
    bool Run(CQBBase& base) override
    {
        ++runs;
        sawOpenStore = base.IsOpen();
        return m_answer;
    }
    int runs = 0;
    bool sawOpenStore = false;

private:
    bool m_answer;
};

class CRecordingUi : public IBaseUi {
public:
    void SetOpenProgressText(const char16_t* key, const char16_t* suffix) override
    {
        texts.push_back(winx::Utf16ToUtf8(key) + winx::Utf16ToUtf8(suffix));
    }
    std::vector<std::string> texts;
};

class CRecordingCrashReporter : public IBaseCrashReporter {
public:
    void ReportBaseException(DWORD code, const char16_t* information) override
    {
        reports.emplace_back(code, winx::Utf16ToUtf8(information));
    }
    std::vector<std::pair<DWORD, std::string>> reports;
};

class ControllerNoteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_controller = CBaseController::Instance();
        m_controller->SetDatabase(&m_base);
    }
    void TearDown() override
    {
        m_controller->SetUi(nullptr);
        m_controller->SetCrashReporter(nullptr);
        m_base.Close();
        m_controller->SetDatabase(nullptr);
    }

    bool Open(DWORD flags = QBBASE_OPEN_CREATE)
    {
        const bool opened = m_base.Open(DatabasePath(), flags);
        // What opening itself committed is out of the way before a test
        // looks at its own changes.
        storetest::RunQueuedIdleCalls();
        return opened;
    }

    UINT Aid(AttrDict number) const { return m_base.Aid(number); }

    // Commits on a worker thread, as the sync writer and the editors' savers
    // do; the worker gives its connection back when it ends.
    void CommitOnWorker(const std::function<void(CTran&)>& build)
    {
        std::thread worker([&] {
            {
                CSharedLockGuard hold(&m_base.GetLock());
                CTran tran(&m_base, u"worker");
                build(tran);
                EXPECT_TRUE(tran.Commit()) << tran.GetErrorText().ToUtf8();
            }
            m_base.GetConnectionMgr().ReleaseThreadConnection();
        });
        worker.join();
    }

    // A new member of a list (the item holds the back link to the list).
    CItem* CreateMember(CTran& tran, UINT type, AttrDict list, const char16_t* name)
    {
        CItem* item = tran.CreateItem(GUID_NULL, type);
        EXPECT_NE(item, nullptr);
        if (!item)
            return nullptr;
        EXPECT_TRUE(item->AddTextAttr(0, name));
        EXPECT_TRUE(tran.AddLink(item, Aid(list), 0xA0, Aid(list)));
        return item;
    }

    // An older database in the test's file, made without the controller.
    void PrepareVersion1Database()
    {
        m_controller->SetDatabase(nullptr);
        {
            CQBBase base;
            ASSERT_TRUE(base.Open(DatabasePath(), QBBASE_OPEN_CREATE));
            {
                CSharedLockGuard hold(&base.GetLock());
                CTran tran(&base);
                ASSERT_TRUE(SetItemUIntAttr(base.LoadBaseItem(tran), base.Aid(AttrDict::VERSION), 1));
                ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS));
            }
            ASSERT_TRUE(base.Close());
        }
        storetest::RunQueuedIdleCalls();
        m_controller->SetDatabase(&m_base);
    }

    CQBBase m_base;
    CBaseController* m_controller = nullptr;
};

}  // namespace

TEST_F(ControllerNoteDatabaseTest, ATagCreatedAndChangedReachesTheListenersOnTheLoopThread)
{
    CRecordingListener all(u"all", 0xFFFFFFFF);
    CRecordingListener tags(u"tags", kTagsInterest);
    CRecordingListener notes(u"notes", BASE_INTEREST_OPENED | kNotesInterest);
    ASSERT_TRUE(Open());
    EXPECT_EQ(all.calls, (std::vector<std::string>{"Controller.Opened", "Opened"}));
    EXPECT_EQ(notes.calls, (std::vector<std::string>{"Controller.Opened", "Opened"}));
    EXPECT_EQ(tags.calls, (std::vector<std::string>{"Controller.Opened"}));  // its mask has no bit 0
    for (CRecordingListener* listener : {&all, &tags, &notes})
        listener->Clear();

    UINT tag = 0;
    CommitOnWorker([&](CTran& tran) { tag = CreateMember(tran, kTagType, AttrDict::CATEGORIES, u"travel")->GetUid(); });
    EXPECT_TRUE(all.calls.empty());  // nothing before the loop runs
    storetest::RunQueuedIdleCalls();
    EXPECT_EQ(all.calls, (std::vector<std::string>{Call("Tags.Created", tag)}));

    CommitOnWorker([&](CTran& tran) { ASSERT_TRUE(tran.GetItem(tag)->SetTextAttr(0, u"trips")); });
    storetest::RunQueuedIdleCalls();
    const std::vector<std::string> expected = {Call("Tags.Created", tag), Call("Tags.Updated", tag)};
    EXPECT_EQ(all.calls, expected);
    EXPECT_EQ(tags.calls, expected);
    EXPECT_EQ(all.flags, (std::vector<DWORD>{0, 0}));
    EXPECT_EQ(all.threads, (std::set<DWORD>{GetCurrentThreadId()}));
    EXPECT_TRUE(notes.calls.empty());
    // The commits wrote the tag's row of the attribute table, too.
    notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT name FROM tag_attr WHERE uid = " + std::to_string(tag)), "trips");
}

TEST_F(ControllerNoteDatabaseTest, AResourceChangeAlsoReportsItsNote)
{
    CRecordingListener listener(u"listener", kNotesInterest | (DWORD{1} << 12));
    ASSERT_TRUE(Open());
    listener.Clear();

    UINT note = 0;
    UINT resource = 0;
    CommitOnWorker([&](CTran& tran) {
        CItem* noteItem = CreateMember(tran, kNoteType, AttrDict::ACTIVE_NOTES, u"note");
        note = noteItem->GetUid();
        resource = CreateMember(tran, kResourceType, AttrDict::RESOURCES, u"")->GetUid();
        ASSERT_TRUE(tran.AddLink(noteItem, Aid(AttrDict::RESOURCE), 0x50, resource));
    });
    storetest::RunQueuedIdleCalls();
    // The note is created in the same commit: it is reported once, as created.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{Call("Notes.Created", note), Call("Resources.Created", resource)}));

    // The resource changes alone: its note, found through the resource's
    // link, is reported as updated.
    listener.Clear();
    CommitOnWorker([&](CTran& tran) {
        ASSERT_TRUE(SetItemUIntAttr(tran.GetItem(resource), Aid(AttrDict::RESOURCE_DATA_SIZE), 2048));
    });
    storetest::RunQueuedIdleCalls();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{Call("Notes.Updated", note), Call("Resources.Updated", resource)}));

    // A resource added to the note from the resource's side changes the note
    // itself: still one report of it.
    listener.Clear();
    UINT second = 0;
    CommitOnWorker([&](CTran& tran) {
        CItem* item = CreateMember(tran, kResourceType, AttrDict::RESOURCES, u"");
        second = item->GetUid();
        ASSERT_TRUE(tran.AddLink(item, Aid(AttrDict::RESOURCE), 0xA0, note));
    });
    storetest::RunQueuedIdleCalls();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{Call("Notes.Updated", note), Call("Resources.Created", second)}));
}

TEST_F(ControllerNoteDatabaseTest, ReportsOfOtherProcessesAreCheckedAgainstThisDatabase)
{
    CRecordingListener listener(u"listener", 0xFFFFFFFF);
    ASSERT_TRUE(Open());
    UINT tag = 0;
    UINT note = 0;
    CommitOnWorker([&](CTran& tran) {
        tag = CreateMember(tran, kTagType, AttrDict::CATEGORIES, u"tag")->GetUid();
        note = CreateMember(tran, kNoteType, AttrDict::DELETED_NOTES, u"in the trash")->GetUid();
    });
    storetest::RunQueuedIdleCalls();
    listener.Clear();

    GUID identity = GUID_NULL;
    ASSERT_TRUE(m_base.GetGuid(m_base.GetBaseItemUid(), 0, identity));
    GUID foreign = identity;
    foreign.Data1 ^= 1;
    const auto report = [&](UINT kind, const GUID& guid, std::vector<UINT> uids) {
        CBuffer payload;
        ASSERT_TRUE(BuildBaseChangeReport({kind, guid, std::move(uids)}, payload));
        m_controller->ReportBaseChanges(payload.GetData(), payload.GetSize());
    };
    report(8, foreign, {tag});          // tags updated, in another database
    report(8, identity, {tag, note});   // only the tag is a tag
    report(17, identity, {note, tag});  // only the note is a note (in the trash)
    storetest::RunQueuedIdleCalls();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{Call("Tags.Updated", tag), Call("Notes.Updated", note)}));
    EXPECT_EQ(listener.flags, (std::vector<DWORD>{CBaseController::kReportedChangesFlags,
                                                  CBaseController::kReportedChangesFlags}));
}

TEST_F(ControllerNoteDatabaseTest, AnOlderDatabaseIsUpgradedWithTheControllersAnswer)
{
    PrepareVersion1Database();
    CRecordingListener listener(u"listener", BASE_INTEREST_OPENED);
    coralink::testing::CRecordingLogger log;
    ASSERT_TRUE(Open(0)) << winx::Utf16ToUtf8(CBaseLastError::GetErrorText().GetString());
    EXPECT_EQ(m_base.GetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::VERSION)), QBBASE_VERSION);
    EXPECT_TRUE(log.Contains("CBaseController::OnBaseUpgrade: " + notedbtest::DatabaseFile()));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"Controller.Opened", "Opened"}));
}

TEST_F(ControllerNoteDatabaseTest, StepsOfOpeningDecideWhetherItIsOpenedAndAnnounced)
{
    struct Case {
        const char* name;
        bool openingAnswer;
        bool openedAnswer;
        bool opens;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"both agree", true, true, true, {"Controller.Opened", "Opened"}},
        {"opening refuses", false, true, false, {}},
        {"opened step stops the announcements", true, false, true, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CRecordingListener listener(u"listener", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
        auto opening = std::make_shared<CScriptedStep>(test.openingAnswer);
        auto opened = std::make_shared<CScriptedStep>(test.openedAnswer);
        m_controller->AddOpeningDelegate(opening);
        m_controller->AddOpeningDelegate(opening);  // once is enough
        m_controller->AddOpenedDelegate(opened);

        CBaseLastError::SetError(BaseError::NONE);
        EXPECT_EQ(Open(), test.opens);
        EXPECT_EQ(m_base.IsOpen(), test.opens);
        EXPECT_EQ(listener.calls, test.calls);
        EXPECT_EQ(opening->runs, 1);
        EXPECT_TRUE(opening->sawOpenStore);
        EXPECT_EQ(opened->runs, test.opens ? 1 : 0);
        if (!test.opens) {
            EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::BASE_ACCESS_DENIED));
        }

        // Each step runs at one open only (the opened step of a refused open
        // waits for the next one, which is announced in full).
        listener.Clear();
        m_base.Close();
        ASSERT_TRUE(Open());
        EXPECT_EQ(opening->runs, 1);
        EXPECT_EQ(opened->runs, 1);
        std::vector<std::string> again = {"Controller.Opened", "Opened"};
        if (test.opens)
            again.insert(again.begin(), "Closing");
        EXPECT_EQ(listener.calls, again);
        m_base.Close();
    }
}

TEST_F(ControllerNoteDatabaseTest, ClosingIsAnnouncedWhileTheDatabaseIsServed)
{
    CRecordingListener listener(u"listener", BASE_INTEREST_CLOSING);
    ASSERT_TRUE(Open());
    listener.Clear();
    ASSERT_TRUE(m_base.Close());
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"Closing"}));

    // Once the controller lets go of it, the database no longer reaches it.
    m_controller->SetDatabase(nullptr);
    EXPECT_EQ(m_controller->GetChangeModel(), nullptr);
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_base.GetDefaultTranCallback(), nullptr);
    listener.Clear();
    ASSERT_TRUE(m_base.Close());
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(ControllerNoteDatabaseTest, OpeningStagesBecomeProgressTexts)
{
    CRecordingUi ui;
    m_controller->SetUi(&ui);
    ASSERT_TRUE(Open());
    EXPECT_EQ(ui.texts.front(), "OpenDatabaseProgress_InitializingIndexTables (tag_attr)");
    EXPECT_EQ(std::vector<std::string>(ui.texts.end() - 2, ui.texts.end()),
              (std::vector<std::string>{"OpenDatabaseProgress_ApplyingFixups", "OpenDatabaseProgress_OpeningDatabase"}));
    m_base.OnBaseEvent(u"somethingElse", u"detail");
    EXPECT_EQ(ui.texts.back(), "OpenDatabaseProgress_OpeningDatabase");
}

TEST_F(ControllerNoteDatabaseTest, DatabaseFaultsCauseAtMostAsManyReportsAsTheirKindAllows)
{
    ASSERT_TRUE(Open());
    CRegistryStore options;
    ASSERT_TRUE(options.SetPath(kOptionsKeyPart1, kOptionsKeyPart2, kOptionsKeyPart3));

    // Without a crash reporter a fault is only logged and uses up nothing.
    m_base.FireBaseException(nullptr, 0, u"unreported", 1);
    DWORD count = 99;
    ASSERT_TRUE(options.ReadDword(count, u"BadBeefReported1"));
    EXPECT_EQ(count, 0u);

    CRecordingCrashReporter reporter;
    m_controller->SetCrashReporter(&reporter);
    struct Case {
        DWORD kind;
        size_t reports;
    };
    for (const Case& test : {Case{1, 1}, Case{2, 2}, Case{3, 0}}) {
        SCOPED_TRACE(test.kind);
        reporter.reports.clear();
        for (int n = 0; n < 3; ++n)
            m_base.FireBaseException(nullptr, 0, u"note lost its notebook", test.kind);
        ASSERT_EQ(reporter.reports.size(), test.reports);
        for (const auto& [code, information] : reporter.reports) {
            EXPECT_EQ(code, BASE_EXCEPTION_CODE);
            EXPECT_EQ(information, "note lost its notebook");
        }
        CString name;
        name.Format(u"BadBeefReported%u", test.kind);
        DWORD stored = 0;
        EXPECT_EQ(options.ReadDword(stored, name.GetString()), test.reports > 0);
        EXPECT_EQ(stored, test.reports);
    }
}
