#include "qbclient/sync/offline/OfflineSizeTasks.h"
#include "qbclient/sync/offline/SelectiveSyncSettings.h"
#include "qbclient/sync/offline/ManagerSyncNotebookModel.h"
#include "qbclient/sync/offline/OfflineCacheHooks.h"

#include "qbclient/sync/ondemand/tests/OnDemandFixture.h"

#include "qbclient/store/notedb/BaseIOThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace qbsync;

namespace {

constexpr ULONGLONG kMiB = 1048576;
constexpr ULONGLONG kPdf150 = 150 * kMiB;
constexpr ULONGLONG kPdf99 = 99 * kMiB;

// Counts its calls and keeps a copy of what the task found.
template <class Delegate, class Task>
class CRecorder : public Delegate {
public:
    void OnTaskFinished(Task* task) override
    {
        ++calls;
        onIoThread = GetCurrentThreadId() == CBaseIOThread::Instance()->GetThreadId();
        finished = task;
    }
    std::atomic<int> calls{0};
    bool onIoThread = false;
    Task* finished = nullptr;
};

class OfflineSizeTasksTest : public ondemandtest::COnDemandTest {
protected:
    void SetUp() override
    {
        COnDemandTest::SetUp();
        // One notebook: a note with PDFs of 150 and 99 MiB, an image and an
        // archive; a second note with an archive.
        m_note = StoredNote(0, {{"application/pdf", std::string(400, 'a')},
                                {"application/pdf", std::string(500, 'b')},
                                {"image/png", std::string(300, 'p')},
                                {"application/zip", std::string(600, 'z')}});
        m_other = StoredNote(1, {{"application/zip", std::string(700, 'y')}});
        m_notebook = m_base.GetNoteNotebook(m_note);
        m_pdf150 = Resource(0, 0);
        m_pdf99 = Resource(0, 1);
        m_image = Resource(0, 2);
        m_zip = Resource(0, 3);
        m_zip2 = Resource(1, 0);
        // The sizes a large attachment has, written as the tables hold them.
        SetSize(m_pdf150, kPdf150);
        SetSize(m_pdf99, kPdf99);
    }
    void TearDown() override
    {
        CBaseIOThread::Instance()->Stop();
        COnDemandTest::TearDown();
    }

    UINT Resource(int note, size_t k) { return UidOf(ResourceGuid(note, k)); }
    void SetSize(UINT resource, ULONGLONG size)
    {
        Sql("UPDATE resource_attr SET size = " + std::to_string(size) + " WHERE uid = " + std::to_string(resource) + ";");
    }
    ULONGLONG SqlNumber(const std::string& sql) { return std::stoull("0" + Sql(sql)); }

    // Runs the task on the I/O thread and waits for it.
    template <class Task>
    void RunTask(const CRefCountPtr<Task>& task)
    {
        ASSERT_TRUE(CBaseIOThread::Instance()->AddTask(task.Get()));
        task->MarkWaitedFor();
        ASSERT_TRUE(task->WaitForCompletion(20000));
    }

    UINT m_note = 0;
    UINT m_other = 0;
    UINT m_notebook = 0;
    UINT m_pdf150 = 0, m_pdf99 = 0, m_image = 0, m_zip = 0, m_zip2 = 0;
};

}  // namespace

TEST_F(OfflineSizeTasksTest, NoteSizesPerNotebookEqualTheTableAndReadAtMost4294967295)
{
    using Recorder = CRecorder<CalcNotebookNoteSizeDelegate, CalcResourceSizeTask>;
    auto recorder = std::make_shared<Recorder>();
    CRefCountPtr<CalcResourceSizeTask> task(new CalcResourceSizeTask(&m_base, 1, 0, recorder));
    RunTask(task);
    EXPECT_EQ(task->GetState(), CBaseIOThreadTask::Done);
    EXPECT_EQ(recorder->calls.load(), 1);
    EXPECT_TRUE(recorder->onIoThread);
    EXPECT_EQ(task->GetName().ToUtf8(), "CalcAutoSyncNoteSize");
    const ULONGLONG notes = SqlNumber("SELECT size FROM note_attr WHERE uid = " + std::to_string(m_note) + ";") +
                            SqlNumber("SELECT size FROM note_attr WHERE uid = " + std::to_string(m_other) + ";");
    ASSERT_GT(notes, 0u);
    EXPECT_EQ(task->GetResult(), (NotebookSizeMap{{m_notebook, notes}}));

    // Notes larger than 32 bits can count.
    Sql("UPDATE note_attr SET size = 4294967000 WHERE uid IN (" + std::to_string(m_note) + "," +
        std::to_string(m_other) + ");");
    CRefCountPtr<CalcResourceSizeTask> large(new CalcResourceSizeTask(&m_base, 1, 0, recorder));
    RunTask(large);
    EXPECT_EQ(large->GetResult().at(m_notebook), 4294967295u);
}

TEST_F(OfflineSizeTasksTest, LargeResourcesCountThe99MiBPdfButNeverImagesOrThe150MiBPdf)
{
    const struct {
        UINT limitMb;
        NotebookSizeMap expected;
    } cases[] = {
        {0, {}},                                // no limit: no query at all
        {50, {{0, kPdf99}}},                    // the 99 MiB PDF only
        {200, {}},                              // nothing reaches 200 MB
    };
    for (const auto& c : cases) {
        CRefCountPtr<CalcResourceSizeTask> task(
            new CalcResourceSizeTask(&m_base, 2, c.limitMb, std::weak_ptr<CalcNotebookNoteSizeDelegate>()));
        RunTask(task);
        NotebookSizeMap expected;
        for (const auto& [key, bytes] : c.expected)
            expected[m_notebook] = bytes;
        EXPECT_EQ(task->GetResult(), expected) << c.limitMb;
    }
    // Below the limit everything but images counts: the table agrees.
    SetSize(m_zip, 60 * kMiB);
    CRefCountPtr<CalcResourceSizeTask> task(
        new CalcResourceSizeTask(&m_base, 2, 50, std::weak_ptr<CalcNotebookNoteSizeDelegate>()));
    RunTask(task);
    EXPECT_EQ(task->GetResult().at(m_notebook),
              SqlNumber("SELECT SUM(size) FROM resource_attr WHERE uid IN (" + std::to_string(m_pdf99) + "," +
                        std::to_string(m_zip) + ");"));
}

TEST_F(OfflineSizeTasksTest, DataNotKeptOfflineCountsLocalResourcesByClassAndClassTotalsWrap)
{
    // Two archives of 3 GiB: their class total wraps at 4 GiB.
    SetSize(m_zip, 3221225472ull);
    SetSize(m_zip2, 3221225472ull);
    using Recorder = CRecorder<CalcDontAutoDownloadResoucesSizeDelegate, CalcDontAutoDownloadResoucesSizeTask>;
    auto recorder = std::make_shared<Recorder>();
    CRefCountPtr<CalcDontAutoDownloadResoucesSizeTask> byClass(new CalcDontAutoDownloadResoucesSizeTask(&m_base, recorder));
    RunTask(byClass);
    const ResourceClassSizeMap& classes = byClass->GetResult();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes.at(0x101).totalBytes, kPdf99);
    EXPECT_EQ(classes.at(0x101).resourceUids, std::vector<UINT>{m_pdf99});
    EXPECT_EQ(classes.at(-1).totalBytes, static_cast<UINT>(2 * 3221225472ull));
    EXPECT_EQ(recorder->calls.load(), 1);

    // The same resources per notebook, summed in 64 bits.
    CRefCountPtr<CCalcIncompleteSyncNotebookSizeTask> perNotebook(
        new CCalcIncompleteSyncNotebookSizeTask(&m_base, std::weak_ptr<CalcIncompleteSyncNotebookSizeDelegate>()));
    RunTask(perNotebook);
    EXPECT_EQ(perNotebook->GetResult().at(m_notebook), kPdf99 + 2 * 3221225472ull);

    CRefCountPtr<CalcAutoSyncNoteSizeTask> notKept(
        new CalcAutoSyncNoteSizeTask(&m_base, 2, std::weak_ptr<CalcAutoSyncDataSizeDelegate>()));
    RunTask(notKept);
    EXPECT_EQ(notKept->GetState(), CBaseIOThreadTask::Done);
    EXPECT_EQ(notKept->GetTotal(), kPdf99 + 2 * 3221225472ull);
}

TEST_F(OfflineSizeTasksTest, FullySyncedNotebooksCountTheirNotesAndAnUnknownModeFails)
{
    CRefCountPtr<CalcAutoSyncNoteSizeTask> none(
        new CalcAutoSyncNoteSizeTask(&m_base, 1, std::weak_ptr<CalcAutoSyncDataSizeDelegate>()));
    RunTask(none);
    EXPECT_EQ(none->GetTotal(), 0u);

    Sql("UPDATE notebook_attr SET full_sync = 1 WHERE uid = " + std::to_string(m_notebook) + ";");
    CRefCountPtr<CalcAutoSyncNoteSizeTask> full(
        new CalcAutoSyncNoteSizeTask(&m_base, 1, std::weak_ptr<CalcAutoSyncDataSizeDelegate>()));
    RunTask(full);
    EXPECT_EQ(full->GetTotal(), SqlNumber("SELECT SUM(size) FROM note_attr WHERE notebook_uid = " +
                                          std::to_string(m_notebook) + ";"));

    CRefCountPtr<CalcAutoSyncNoteSizeTask> unknown(
        new CalcAutoSyncNoteSizeTask(&m_base, 3, std::weak_ptr<CalcAutoSyncDataSizeDelegate>()));
    RunTask(unknown);
    EXPECT_EQ(unknown->GetState(), CBaseIOThreadTask::Failed);
}

TEST_F(OfflineSizeTasksTest, AGoneDelegateIsNotCalledAndAClosedDatabaseGivesState3)
{
    using Recorder = CRecorder<CalcIncompleteSyncNotebookSizeDelegate, CCalcIncompleteSyncNotebookSizeTask>;
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> watch = recorder;
    CRefCountPtr<CCalcIncompleteSyncNotebookSizeTask> task(new CCalcIncompleteSyncNotebookSizeTask(&m_base, recorder));
    recorder.reset();
    RunTask(task);
    EXPECT_EQ(task->GetState(), CBaseIOThreadTask::Done);
    EXPECT_TRUE(watch.expired());

    auto listener = std::make_shared<Recorder>();
    CBaseIOThread::Instance()->Stop();
    CBaseController::Instance()->SetDatabase(nullptr);
    CRefCountPtr<CCalcIncompleteSyncNotebookSizeTask> closed(new CCalcIncompleteSyncNotebookSizeTask(&m_base, listener));
    RunTask(closed);
    EXPECT_EQ(closed->GetState(), CBaseIOThreadTask::Cancelled);
    EXPECT_EQ(listener->calls.load(), 0);
    CBaseController::Instance()->SetDatabase(&m_base);
}

TEST(OfflineSizeLimitTest, TheByteLimitStaysWithinTheTable)
{
    EXPECT_EQ(AutoDownloadLimitBytes(0), 0u);
    EXPECT_EQ(AutoDownloadLimitBytes(50), 52428800u);
    EXPECT_EQ(AutoDownloadLimitBytes(75), 52428800u);
    EXPECT_EQ(AutoDownloadLimitBytes(5000), 209715200u);
    EXPECT_EQ(ResourceClassKey(0x11), -1);
    EXPECT_EQ(ResourceClassKey(0x101), 0x101);
    EXPECT_EQ(ResourceClassKey(0), -1);
}

TEST(OfflineFreeSpaceTest, TheHeadlessAnswerReadsTheFileSystemAndAZeroTotalChoosesIndex0)
{
    ULONGLONG available = 0;
    ULONGLONG total = 0;
    ASSERT_TRUE(OfflineCacheHooks().GetDiskFreeSpace(u"/tmp", available, total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    // /proc reports no blocks at all.
    ASSERT_TRUE(OfflineCacheHooks().GetDiskFreeSpace(u"/proc", available, total));
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(CManagerSyncNotebookModel::DefaultIndexForFreeSpace(available, total), 0);
    EXPECT_FALSE(OfflineCacheHooks().GetDiskFreeSpace(u"/no/such/folder", available, total));
}
