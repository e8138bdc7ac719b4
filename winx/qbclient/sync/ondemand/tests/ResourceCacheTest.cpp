// The cache of resource data: the purge on the I/O thread (images and PDFs
// over 100 MiB kept in a notebook purge, notes with unsent changes or
// unknown to the service left alone) and the on-demand download that
// fetches purged data again, with the blocking download's message boxes.

#include "qbclient/sync/ondemand/DownloadNoteResourcesController.h"
#include "qbclient/sync/ondemand/PurgeNoteResourcesTask.h"

#include "qbclient/sync/ondemand/tests/OnDemandFixture.h"

#include "qbclient/store/notedb/BaseIOThread.h"

#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using coralink::testing::WaitUntil;
using namespace qbsync;

constexpr UINT kHundredMiB = 104857600;

class CPurgeListener : public PurgeNoteResourcesDelegate {
public:
    void OnPurgeNoteResourcesFinished(CPurgeNoteResourcesTask& task) override { bytes = task.GetPurgedBytes(); }
    std::atomic<UINT> bytes{0xFFFFFFFF};
};

class CWantAllResources : public IDownloadNoteResourcesCallback {
public:
    bool IsNoteWanted(UINT) override { return true; }
    void OnNoteResourcesDownloaded(UINT, bool succeeded) override { (succeeded ? done : failed)++; }
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
};

class ResourceCacheTest : public ondemandtest::COnDemandTest {
protected:
    void SetUp() override
    {
        COnDemandTest::SetUp();
        controller = CDownloadNoteResourcesController::Instance();
    }
    void TearDown() override
    {
        controller->OnBaseClosing();
        WaitUntil([&] { return controller->GetThread().GetLoadingCount() == 0; });
        CBaseIOThread::Instance()->Stop();
        COnDemandTest::TearDown();
    }

    // Runs the purge on the I/O thread and waits for it.
    CRefCountPtr<CPurgeNoteResourcesTask> Purge(std::vector<UINT> uids, UINT mode,
                                                const std::shared_ptr<CPurgeListener>& listener = nullptr)
    {
        CRefCountPtr<CPurgeNoteResourcesTask> task(new CPurgeNoteResourcesTask(&m_base, std::move(uids), mode, listener));
        EXPECT_EQ(task->GetName().ToUtf8(), "PurgeResources");
        EXPECT_TRUE(CBaseIOThread::Instance()->AddTask(task.Get()));
        task->MarkWaitedFor();
        EXPECT_TRUE(task->WaitForCompletion(20000));
        return task;
    }

    bool HasData(UINT resource) { return m_base.IsResourceDataAvailable(resource); }
    UINT Resource(int note, size_t k) { return UidOf(ResourceGuid(note, k)); }

    CDownloadNoteResourcesController* controller = nullptr;
};

TEST_F(ResourceCacheTest, ANotebookPurgeKeepsImagesAndLargePdfsAndTheDownloadRestoresTheRest)
{
    const std::vector<ResourceSpec> specs = {
        {"image/png", std::string(300, 'p')},
        {"application/pdf", std::string(400, 'e')},  // stored size set to exactly 100 MiB below
        {"application/pdf", std::string(500, 'o')},  // one byte more
        {"application/zip", std::string(600, 'z')},
    };
    const UINT note = StoredNote(0, specs);
    ChangeAsSyncState(Resource(0, 1), [&](CItem& item) { item.SetUIntAttr(Aid(AttrDict::RESOURCE_DATA_SIZE), kHundredMiB); });
    ChangeAsSyncState(Resource(0, 2), [&](CItem& item) { item.SetUIntAttr(Aid(AttrDict::RESOURCE_DATA_SIZE), kHundredMiB + 1); });
    ASSERT_FALSE(m_base.IsNoteModified(note));
    ASSERT_EQ(Sql("SELECT count(*) FROM resource_attr WHERE partial_sync = 1;"), "0\n");

    auto listener = std::make_shared<CPurgeListener>();
    const auto task = Purge({m_base.GetNoteNotebook(note)}, CPurgeNoteResourcesTask::kPurgeNotebooks, listener);
    EXPECT_EQ(task->GetState(), CBaseIOThreadTask::Done);
    EXPECT_TRUE(task->GetPurgeSucceeded());
    EXPECT_EQ(task->GetPurgedBytes(), kHundredMiB + 600);
    EXPECT_EQ(listener->bytes.load(), kHundredMiB + 600);
    EXPECT_TRUE(HasData(Resource(0, 0)));
    EXPECT_FALSE(HasData(Resource(0, 1)));
    EXPECT_TRUE(HasData(Resource(0, 2)));
    EXPECT_FALSE(HasData(Resource(0, 3)));
    EXPECT_EQ(Sql("SELECT count(*) FROM resource_attr WHERE partial_sync = 1;"), "2\n");
    EXPECT_FALSE(m_base.IsNoteModified(note)) << "a purge is no change to send";

    EXPECT_TRUE(controller->DownloadNotesResources({note}));
    EXPECT_TRUE(dialogs.shown.empty());
    for (size_t k = 0; k < specs.size(); ++k)
        EXPECT_EQ(DataMd5(Resource(0, k)), resourcetest::Md5Bytes(specs[k].body)) << k;
    EXPECT_EQ(Sql("SELECT count(*) FROM resource_attr WHERE partial_sync = 1;"), "0\n");
    EXPECT_TRUE(controller->DownloadNotesResources({note}));  // nothing missing: at once
}

TEST_F(ResourceCacheTest, ResourcesChosenOneByOneGoWhateverTheirTypeButOnlyWhenTheServiceHasThem)
{
    StoredNote(0, {{"image/png", std::string(300, 'p')}});
    const UINT changed = StoredNote(1, {{"application/zip", std::string(200, 'z')}});
    Commit([&](CTran& tran) { ASSERT_TRUE(tran.GetItem(changed)->SetTextAttr(0, u"Edited here")); });
    ASSERT_TRUE(m_base.IsNoteModified(changed));

    auto task = Purge({Resource(0, 0), Resource(1, 0)}, CPurgeNoteResourcesTask::kPurgeResources);
    EXPECT_TRUE(task->GetPurgeSucceeded());
    EXPECT_EQ(task->GetPurgedBytes(), 300u);
    EXPECT_FALSE(HasData(Resource(0, 0)));
    EXPECT_TRUE(HasData(Resource(1, 0))) << "the note's unsent change keeps its data";

    task = Purge({m_base.GetNoteNotebook(changed)}, CPurgeNoteResourcesTask::kPurgeNotebooks);
    EXPECT_FALSE(task->GetPurgeSucceeded()) << "nothing chosen, nothing committed";
    EXPECT_EQ(task->GetPurgedBytes(), 0u);
}

TEST_F(ResourceCacheTest, InlineDataAndDataAlreadyGoneAreNotCounted)
{
    const UINT note = StoredNote(0, {{"application/zip", std::string(200, 'z')}, {"text/plain", std::string(90, 't')}});
    // The second resource's data back inline, the first's file deleted.
    ChangeAsSyncState(Resource(0, 1), [&](CItem& item) {
        item.DeleteAttrs(Aid(AttrDict::RESOURCE_DATA));
        const std::string body(90, 't');
        ASSERT_TRUE(m_base.SetResourceDataInline(item, body.data(), static_cast<UINT>(body.size())));
    });
    CString relative;
    CString path;
    ASSERT_TRUE(m_base.GetTextAttr(Resource(0, 0), Aid(AttrDict::RESOURCE_DATA), relative));
    ASSERT_TRUE(m_base.GetResourceFilePath(path, relative));
    ASSERT_TRUE(DeleteFileW(path.GetString()));

    const auto task = Purge({m_base.GetNoteNotebook(note)}, CPurgeNoteResourcesTask::kPurgeNotebooks);
    EXPECT_TRUE(task->GetPurgeSucceeded());
    EXPECT_EQ(task->GetPurgedBytes(), 0u);
    EXPECT_TRUE(HasData(Resource(0, 1)));
}

TEST_F(ResourceCacheTest, TheWorkerSkipsCompleteNotesAndLoadsEachNoteOnce)
{
    CWantAllResources wanted;
    controller->AddCallback(&wanted);
    const UINT complete = StoredNote(0, {{"application/zip", std::string(200, 'z')}});
    const UINT partial = PartialNote(1);
    service.SetRequestDelay(300);
    controller->RequestNote(complete, 0);
    controller->RequestNote(partial, 0);
    ASSERT_TRUE(WaitUntil([&] { return controller->GetThread().IsLoading(partial); }));
    EXPECT_TRUE(controller->IsDownloadPending(partial));
    controller->RequestNote(partial, 2);
    ASSERT_TRUE(WaitUntil([&] { return wanted.done.load() == 2; }));  // the complete note at once, then the partial one
    controller->RequestNote(999999, 0);  // neither a note nor a resource
    ASSERT_TRUE(WaitUntil([&] { return !controller->IsDownloadPending(999999); }));
    controller->RemoveCallback(&wanted);

    EXPECT_TRUE(HasData(UidOf(ResourceGuid(1))));
    const auto uid = [](UINT value) { return std::to_string(value); };
    EXPECT_TRUE(syncLog.AnyLineContains("UpdateNoteResources: uid=" + uid(complete) + " DONT NEED UPDATE"));
    EXPECT_TRUE(syncLog.AnyLineContains("UpdateNoteResources uid=" + uid(complete) + " released semaphore"));
    EXPECT_TRUE(syncLog.AnyLineContains("RequestNote: uid=" + uid(partial) + " is being loaded"));
    EXPECT_TRUE(syncLog.AnyLineContains("OnSyncGetResourcesTaskStopped: uid=" + uid(partial) + " releasing semaphore"));
    EXPECT_EQ(service.CallsOf("getResource").size(), 1u);
}

TEST_F(ResourceCacheTest, ABlockingDownloadReportsTheFailedNoteThenTheFailureAndOffline)
{
    const UINT good = PartialNote(0);
    const UINT missing = PartialNote(1, "Quarterly figures", kNotOnService);
    EXPECT_FALSE(controller->DownloadNotesResources({good, missing}));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].ToUtf8(), "NoteDownloadFailure Note=Quarterly figures");
    EXPECT_EQ(dialogs.shown[1].ToUtf8(), "NotesDownloadFailure");

    dialogs.shown.clear();
    winx::SetConnectedStateOverride(false);
    EXPECT_FALSE(controller->DownloadNoteResources({good}));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].ToUtf8(), "NotesDownloadNoInternet");
}

}  // namespace
