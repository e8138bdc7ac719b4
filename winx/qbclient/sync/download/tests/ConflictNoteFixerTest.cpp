// The conflict-note resource fix against the stand-in service and a real
// note database: the source note's resources without data are fetched over
// HTTP by GUID and their bytes attached to the conflict copy; a failed
// download is skipped; nothing is fetched when every resource has its data.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/download/ConflictNoteFixer.h"

namespace {

using namespace accountsynctest;
using namespace qbsync;
using resourcetest::Md5Bytes;

class ConflictNoteFixerTest : public CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        const std::string prefix = "http://127.0.0.1:" + std::to_string(service.Port()) + "/shard/s1/";
        Commit([&](CTran& tran) {
            tran.GetItem(m_base.GetBaseItemUid())->SetTextAttrA(Aid(AttrDict::ACCOUNT_WEBAPIURLPREFIX), prefix.c_str());
        });
    }

    // A resource of the note known only by its hash and size (its data was
    // never downloaded); `onService` puts the body on the service.
    void MissingResource(UINT note, const std::string& guid, const std::string& body, bool onService)
    {
        const GUID id = ParseGuid(guid);
        Commit([&](CTran& tran) {
            CItem* resource = m_base.CreateResourceForNote(tran, note, u"picture.png", nullptr, 0, &id);
            ASSERT_NE(resource, nullptr);
            const std::string hash = Md5Bytes(body);
            resource->SetBlobAttr(Aid(AttrDict::RESOURCE_DATA_MD5), hash.data(), static_cast<UINT>(hash.size()));
            resource->SetUIntAttr(Aid(AttrDict::RESOURCE_DATA_SIZE), static_cast<UINT>(body.size()));
            resource->SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), u"image/png");
        });
        if (!onService)
            return;
        quillbox::orbis::Resource stored;
        stored.__set_guid(guid);
        stored.__set_noteGuid(kNoteGuid);
        stored.__set_mime("image/png");
        stored.data.__set_body(body);
        stored.data.__set_size(static_cast<int32_t>(body.size()));
        stored.data.__set_bodyHash(Md5Bytes(body));
        stored.__isset.data = true;
        service.AddResource(stored);
    }

    // The conflict copy, in a notebook of its own.
    UINT Copy(UINT note)
    {
        const UINT notebook = Create([&](CTran& tran) { return m_base.CreateNotebookItem(tran, u"Conflicting Changes"); });
        return Create([&](CTran& tran) { return m_base.CopyNoteByUid(tran, note, notebook, COPY_NOTE_KEEP_DATES); });
    }

    CRefCountPtr<CSyncFixConflictNoteResourceTask> Fix(UINT source, UINT target)
    {
        CRefCountPtr<CSyncFixConflictNoteResourceTask> task(
            new CSyncFixConflictNoteResourceTask(&m_base, nullptr, source, target));
        GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        EXPECT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        return task;
    }

    // The data of the note's resources, in link order ("" for none).
    std::vector<std::string> ResourceBodies(UINT note)
    {
        std::vector<UINT> resources;
        m_base.CBase::GetLinks(note, Aid(AttrDict::RESOURCE), 0x50, resources);
        std::vector<std::string> bodies;
        for (UINT uid : resources) {
            CBuffer data;
            bodies.push_back(m_base.GetResourceData(uid, data)
                                 ? std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize())
                                 : std::string());
        }
        return bodies;
    }
};

TEST_F(ConflictNoteFixerTest, MissingResourcesComeOverHttpAndAFailedOneIsSkipped)
{
    const UINT note = NewNote();
    MissingResource(note, "aaaaaaaa-1111-4000-8000-000000000001", "first body", true);
    MissingResource(note, "aaaaaaaa-1111-4000-8000-000000000002", "second body", false);
    MissingResource(note, "aaaaaaaa-1111-4000-8000-000000000003", "third body", true);
    const UINT copy = Copy(note);

    const auto task = Fix(note, copy);
    EXPECT_EQ(task->GetState(), SyncTaskState::Completed);
    // The copy took no resource items without data: the two fetched are new.
    EXPECT_EQ(ResourceBodies(copy), (std::vector<std::string>{"first body", "third body"}));
    const auto errors = syncLog.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "CSyncFixConflictNoteResourceTask::DownloadConflictNoteResource download Failed!!"),
              1);
    size_t fetches = 0;
    for (const auto& request : service.Requests())
        fetches += request.path.find("/shard/s1/res/") == 0;
    EXPECT_EQ(fetches, 3u);
}

TEST_F(ConflictNoteFixerTest, ANoteWhoseResourcesHaveTheirDataFetchesNothing)
{
    const UINT note = NewNote();
    Commit([&](CTran& tran) { ASSERT_NE(m_base.CreateResourceForNote(tran, note, u"a.png", "data", 4), nullptr); });
    const auto task = Fix(note, Copy(note));
    EXPECT_EQ(task->GetState(), SyncTaskState::Completed);
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(ConflictNoteFixerTest, ADeletedTargetGetsNothing)
{
    const UINT note = NewNote();
    MissingResource(note, "aaaaaaaa-1111-4000-8000-000000000001", "first body", true);
    const auto task = Fix(note, 999999);
    EXPECT_NE(task->GetState(), SyncTaskState::Completed);
    EXPECT_EQ(ResourceBodies(note), std::vector<std::string>{""});
}

}  // namespace
