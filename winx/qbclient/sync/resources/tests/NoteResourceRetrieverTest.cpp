// Resources fetched from the stand-in service by data hash and stored in a
// real note database: bodies on and off, hashes in either case, the
// service's not-found answers, and a commit of another thread that a slow
// download does not hold up.

#include "qbclient/sync/resources/NoteResourceRetriever.h"
#include "qbclient/sync/resources/tests/ResourceFixture.h"

#include "qbclient/store/tables/ItemAttrAccessors.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace resourcetest;
using quillbox::orbis::OrbisNotFoundException;

constexpr const char* kResourceGuid = "7e5a0c11-0000-4000-8000-0000000000aa";

class NoteResourceRetrieverTest : public CResourceTest {
protected:
    bool Retrieve(UINT note, std::set<CString> hashes, bool bodies, UINT& count)
    {
        return qbsync::RetrieveNoteResources(m_base, note, note, hashes, bodies, count);
    }
    UINT ResourceOf(UINT note)
    {
        std::vector<UINT> resources;
        m_base.GetNoteResources(note, resources);
        return resources.size() == 1 ? resources[0] : 0;
    }
};

TEST_F(NoteResourceRetrieverTest, HexTextAndBytes)
{
    EXPECT_EQ(qbsync::ContentHashBytes(u"00AB7f"), std::string("\x00\xAB\x7f", 3));
    // Other characters read as 0; an odd last one is ignored.
    EXPECT_EQ(qbsync::ContentHashBytes(u"zz1"), std::string("\x00", 1));
}

TEST_F(NoteResourceRetrieverTest, EmptySetRunsAndStoresNothing)
{
    const UINT note = NewNote();
    UINT count = 99;
    EXPECT_TRUE(Retrieve(note, {}, true, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ResourceOf(note), 0u);
}

TEST_F(NoteResourceRetrieverTest, NoteWithoutServiceGuidFetchesNothing)
{
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"local", nullptr, 0); });
    UINT count = 99;
    EXPECT_FALSE(Retrieve(note, {u"00"}, true, count));
    EXPECT_EQ(count, 99u);
    EXPECT_TRUE(service.CallsOf("getResourceByHash").empty());
}

TEST_F(NoteResourceRetrieverTest, UpperCaseHashFetchesAndStoresTheResource)
{
    const UINT note = NewNote();
    const std::string body = "the picture's bytes";
    const std::string hash = ServiceResource(kResourceGuid, body, "image/png");
    CString upper(winx::Utf8ToUtf16(Hex(hash)).c_str());
    upper.MakeUpper();
    UINT count = 0;
    ASSERT_TRUE(Retrieve(note, {upper}, true, count));
    EXPECT_EQ(count, 1u);
    const UINT resource = ResourceOf(note);
    ASSERT_NE(resource, 0u);
    CBuffer data;
    ASSERT_TRUE(m_base.GetResourceData(resource, data));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()), body);
    EXPECT_EQ(m_base.GetResourceMime(resource), CString(u"image/png"));
    EXPECT_EQ(m_base.GetUInt(resource, Aid(AttrDict::RESOURCE_WIDTH)), 640u);
    CString name;
    ASSERT_TRUE(m_base.GetItemName(resource, name, false));
    EXPECT_EQ(name.ToUtf8(), Hex(hash));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "[ResourceRetriever] Retrieving resource " + upper.ToUtf8() +
                                                          " for note {0B1E7C2A-0000-4000-8000-000000000001}"));
    EXPECT_TRUE(syncLog.AnyLineContains("* Creating local resource"));
}

TEST_F(NoteResourceRetrieverTest, UnknownHashIsSkippedAndTheRunGoesOn)
{
    const UINT note = NewNote();
    const std::string hash = ServiceResource(kResourceGuid, "known", "text/plain");
    UINT count = 0;
    // "00…" sorts first: not found on the service, then the known one.
    ASSERT_TRUE(Retrieve(note, {u"00000000000000000000000000000000", CString(winx::Utf8ToUtf16(Hex(hash)).c_str())},
                         true, count));
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "[ResourceRetriever] Resource 00000000000000000000000000000000 "
                                                       "has not been found on the service"));
}

TEST_F(NoteResourceRetrieverTest, ForeignNotFoundEndsTheRetrievalWithFalse)
{
    const UINT note = NewNote();
    service.InjectException("getResourceByHash", [] {
        OrbisNotFoundException failure;
        failure.__set_identifier("Note.guid");
        failure.__set_key(kNoteGuid);
        throw failure;
    });
    UINT count = 99;
    EXPECT_FALSE(Retrieve(note, {u"00", u"11"}, true, count));
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(service.CallsOf("getResourceByHash").size(), 1u);
}

TEST_F(NoteResourceRetrieverTest, WithoutBodiesTheServiceSizeAndHashAreStored)
{
    const UINT note = NewNote();
    const std::string hash = ServiceResource(kResourceGuid, "twelve bytes", "text/plain");
    UINT count = 0;
    ASSERT_TRUE(Retrieve(note, {CString(winx::Utf8ToUtf16(Hex(hash)).c_str())}, false, count));
    EXPECT_EQ(count, 1u);
    const UINT resource = ResourceOf(note);
    ASSERT_NE(resource, 0u);
    EXPECT_FALSE(m_base.IsResourceDataAvailable(resource));
    EXPECT_EQ(m_base.GetUInt(resource, Aid(AttrDict::RESOURCE_DATA_SIZE)), 12u);
    EXPECT_TRUE(m_base.IsResourceMd5(resource, reinterpret_cast<const BYTE*>(hash.data())));
    EXPECT_TRUE(service.CallsOf("getResourceData").empty());
}

TEST_F(NoteResourceRetrieverTest, RefetchKeepsPresentDataAndDropsUnsetWidth)
{
    const UINT note = NewNote();
    const std::string hash = ServiceResource(kResourceGuid, "same bytes", "text/plain");
    const CString hex(winx::Utf8ToUtf16(Hex(hash)).c_str());
    UINT count = 0;
    ASSERT_TRUE(Retrieve(note, {hex}, true, count));
    // The service now answers without width and without body; the data
    // the store holds is current.
    quillbox::orbis::Resource changed;
    changed.__set_guid(kResourceGuid);
    changed.__set_noteGuid(kNoteGuid);
    changed.__set_mime("text/plain");
    quillbox::orbis::Data data;
    data.__set_bodyHash(hash);
    data.__set_size(10);
    changed.__set_data(data);
    service.AddResource(changed);
    syncLog.Clear();
    const UINT resource = ResourceOf(note);
    ASSERT_TRUE(Retrieve(note, {hex}, true, count));
    EXPECT_EQ(ResourceOf(note), resource);
    EXPECT_TRUE(syncLog.AnyLineContains("* Updating local resource"));
    EXPECT_TRUE(service.CallsOf("getResourceData").empty());
    EXPECT_TRUE(m_base.IsResourceDataAvailable(resource));
    EXPECT_EQ(m_base.GetUInt(resource, Aid(AttrDict::RESOURCE_WIDTH)), 0u);
    EXPECT_EQ(Rows("SELECT count(*) FROM attrs WHERE uid = " + std::to_string(resource) +
                   " AND aid = " + std::to_string(Aid(AttrDict::RESOURCE_WIDTH))),
              "0");
}

TEST_F(NoteResourceRetrieverTest, SlowBodyDoesNotHoldUpAnotherThreadsCommit)
{
    const UINT note = NewNote();
    // The answer by hash comes without its body, so the body is fetched
    // on its own; that call waits until the other thread has committed.
    quillbox::orbis::Resource resource;
    resource.__set_guid(kResourceGuid);
    resource.__set_noteGuid(kNoteGuid);
    resource.__set_mime("text/plain");
    quillbox::orbis::Data data;
    data.__set_bodyHash(Md5Bytes("slow"));
    data.__set_size(4);
    resource.__set_data(data);
    service.AddResource(resource);
    std::promise<void> committed;
    std::shared_future<void> committedFuture = committed.get_future().share();
    std::promise<void> fetching;
    service.InjectException("getResourceData", [&] {
        fetching.set_value();
        ASSERT_EQ(committedFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        throw OrbisNotFoundException();
    });
    std::thread retrieval([&] {
        UINT count = 0;
        qbsync::RetrieveNoteResources(m_base, note, note, {CString(winx::Utf8ToUtf16(Hex(Md5Bytes("slow"))).c_str())},
                                      true, count);
        m_base.GetConnectionMgr().ReleaseThreadConnection();
    });
    fetching.get_future().wait();
    // Commits take the store's lock exclusively: this one would wait for the
    // download if the retrieval held the lock during it.
    std::thread writer([&] {
        NewNote("0b1e7c2a-0000-4000-8000-000000000002");
        m_base.GetConnectionMgr().ReleaseThreadConnection();
        committed.set_value();
    });
    writer.join();
    retrieval.join();
}

TEST_F(NoteResourceRetrieverTest, ItemOfTheGuidThatIsNoResourceIsReplaced)
{
    const UINT note = NewNote();
    const GUID guid = ParseGuid(std::string(kResourceGuid));
    const UINT tag = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"not a resource", &guid); });
    const std::string hash = ServiceResource(kResourceGuid, "bytes", "text/plain");
    UINT count = 0;
    ASSERT_TRUE(Retrieve(note, {CString(winx::Utf8ToUtf16(Hex(hash)).c_str())}, true, count));
    EXPECT_EQ(count, 1u);
    const UINT resource = ResourceOf(note);
    ASSERT_NE(resource, 0u);
    EXPECT_NE(resource, tag);
    GUID stored{};
    ASSERT_TRUE(m_base.GetItemGuid(resource, stored));
    EXPECT_EQ(stored, guid);
    EXPECT_EQ(Rows("SELECT count(*) FROM items WHERE uid = " + std::to_string(tag)), "0");
}

}  // namespace
