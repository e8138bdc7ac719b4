// The service's form of local notes and resources: titles, content by hash
// for unchanged synced notes, dates, the attribute pattern, resource data by
// hash, MIME types from the data, recognition data and tags by the mode.

#include "qbclient/sync/download/ServiceNoteBuilder.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/store/tests/AttrTablesFixture.h"
#include "qbclient/store/values/UidVector.h"

#include <gtest/gtest.h>

namespace {

using qbsync::CServiceNoteBuilder;
using quillbox::orbis::Note;
using quillbox::orbis::Resource;

constexpr const char* kNoteGuid = "11111111-aaaa-4000-8000-000000000001";
constexpr const char* kResourceGuid = "22222222-bbbb-4000-8000-000000000002";
constexpr const char* kTagGuid = "33333333-cccc-4000-8000-000000000003";
constexpr const char* kQbml = "<qb-note>Hello</qb-note>";
const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

std::string Md5Of(const std::string& bytes)
{
    CMd5 md5;
    md5.Compute(bytes.data(), bytes.size());
    return std::string(reinterpret_cast<const char*>(md5.GetDigest()), CMd5::kDigestSize);
}

class ServiceNoteBuilderTest : public attrtest::CAttrTablesTest {
protected:
    // Titles with surrounding spaces are what the builder must trim; the
    // commit's limit check would refuse them.
    ServiceNoteBuilderTest() { m_commitFlags = QBBASE_COMMIT_NO_LIMIT_CHECK; }

    UINT NoteItem(const char16_t* title, const char* guid)
    {
        const GUID id = ParseGuid(guid ? guid : "");
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, guid ? &id : nullptr, 0); },
                      [&](CTran&, CItem& note) { ASSERT_TRUE(m_base.SetNoteContentUtf8(&note, kQbml)); });
    }
    UINT ResourceOf(UINT note, const char* guid, const std::string& data, const char16_t* mime)
    {
        const GUID id = ParseGuid(guid ? guid : "");
        const UINT uid = Create([&](CTran& t) { return m_base.CreateResourceItem(t, u"res", guid ? &id : nullptr); },
                                [&](CTran&, CItem& resource) {
                                    ASSERT_TRUE(m_base.SetResourceDataInline(resource, data.data(),
                                                                             static_cast<UINT>(data.size())));
                                    if (mime)
                                        resource.SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), mime);
                                });
        Change(note, [&](CTran& t, CItem& item) { ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::RESOURCE), 0x50, uid)); });
        return uid;
    }
    // As after a sync: no value of the items counts as changed.
    void MarkSynced(std::initializer_list<UINT> uids)
    {
        CUidVector vector;
        for (const UINT uid : uids)
            vector.Insert(uid);
        ASSERT_TRUE(m_base.ResetAttrCsn(vector, 0));
    }
    Note Build(UINT note, UINT mode)
    {
        Note built;
        EXPECT_TRUE(CServiceNoteBuilder(&m_base, mode).BuildNote(note, built));
        return built;
    }
};

TEST_F(ServiceNoteBuilderTest, TitlesDatesAndContentByMode)
{
    const UINT spaces = NoteItem(u"   ", nullptr);
    Note untitled = Build(spaces, qbsync::kBuildModeNewNote);
    EXPECT_EQ(untitled.title, "Untitled note");
    EXPECT_FALSE(untitled.__isset.guid);
    EXPECT_TRUE(untitled.active);
    EXPECT_EQ(untitled.content, kQbml);
    EXPECT_EQ(untitled.contentLength, static_cast<int32_t>(std::string(kQbml).size()));

    Note preset;
    preset.__set_title("kept");
    EXPECT_TRUE(CServiceNoteBuilder(&m_base, 0).BuildNote(spaces, preset));
    EXPECT_EQ(preset.title, "kept");

    const UINT synced = NoteItem(u"  Plan  ", kNoteGuid);
    Change(synced, [&](CTran&, CItem& note) { note.DeleteAttrs(Aid(AttrDict::DATE_CREATED)); });
    MarkSynced({synced});
    const int64_t before = CurrentTimestamp();
    const Note byHash = Build(synced, qbsync::kBuildModeUpload);
    EXPECT_EQ(byHash.title, "Plan");
    EXPECT_EQ(byHash.guid, kNoteGuid);
    EXPECT_FALSE(byHash.__isset.content);
    EXPECT_TRUE(byHash.__isset.contentLength);
    EXPECT_EQ(byHash.contentHash, Md5Of(kQbml));
    EXPECT_GE(byHash.created, before);
    EXPECT_TRUE(byHash.__isset.updated);

    Change(synced, [&](CTran&, CItem& note) { ASSERT_TRUE(m_base.SetNoteContentUtf8(&note, "<qb-note>Edit</qb-note>")); });
    const Note edited = Build(synced, qbsync::kBuildModeUpload);
    EXPECT_EQ(edited.content, "<qb-note>Edit</qb-note>");
    EXPECT_TRUE(edited.__isset.contentLength);
    EXPECT_EQ(edited.contentHash, Md5Of("<qb-note>Edit</qb-note>"));

    Note missing;
    EXPECT_FALSE(CServiceNoteBuilder(&m_base, 0).BuildNote(999999, missing));
}

TEST_F(ServiceNoteBuilderTest, FreeTextAttributesFollowTheServicePattern)
{
    const struct {
        const char* name;
        std::u16string author;
        bool sent;
    } cases[] = {
        {"plain", u"Ann Smith", true},
        {"4096 characters", std::u16string(4096, u'a'), true},
        {"4097 characters", std::u16string(4097, u'a'), false},
        {"line feed", u"Ann\nSmith", false},
        {"line separator", u"Ann\u2028Smith", false},
        {"empty", u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UINT note = NoteItem(u"note", nullptr);
        Change(note, [&](CTran&, CItem& item) { item.SetTextAttr(Aid(AttrDict::AUTHOR), c.author.c_str()); });
        const Note built = Build(note, 0);
        EXPECT_EQ(built.attributes.__isset.author, c.sent);
        EXPECT_TRUE(built.attributes.__isset.applicationData);
        std::string target = "old";
        EXPECT_EQ(qbsync::MatchesAttributePattern(target, CString(c.author.c_str())), c.sent);
        EXPECT_EQ(target.empty(), !c.sent);
    }
}

TEST_F(ServiceNoteBuilderTest, ResourcesByModeWithMimeAndRecognition)
{
    const UINT note = NoteItem(u"note", kNoteGuid);
    const std::string png(reinterpret_cast<const char*>(kPng), sizeof(kPng));
    const std::string pngWithBody = png + std::string(32, 'x');
    const UINT image = ResourceOf(note, kResourceGuid, pngWithBody, nullptr);
    const UINT plain = ResourceOf(note, nullptr, "just bytes", nullptr);
    ResourceOf(note, nullptr, "%PDF-1.4", u"application/pdf");
    Change(image, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.SetItemRecoData(&item, std::string("<reco/>\0\0", 9), 0)); });
    Change(plain, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.SetItemRecoData(&item, std::string("\0\0", 2), 0)); });

    const Note whole = Build(note, 0);
    ASSERT_EQ(whole.resources.size(), 3u);
    const Resource& first = whole.resources[0];
    EXPECT_EQ(first.guid, kResourceGuid);
    EXPECT_EQ(first.noteGuid, kNoteGuid);
    EXPECT_EQ(first.mime, "image/png");
    EXPECT_EQ(first.data.body, pngWithBody);
    EXPECT_EQ(first.data.bodyHash, Md5Of(pngWithBody));
    EXPECT_EQ(first.recognition.body, "<reco/>");
    EXPECT_EQ(first.recognition.size, 7);
    EXPECT_FALSE(first.__isset.active);  // mode 0 sets no active state
    EXPECT_EQ(whole.resources[1].mime, "application/octet-stream");
    EXPECT_FALSE(whole.resources[1].__isset.recognition);  // only zero bytes
    EXPECT_EQ(whole.resources[2].mime, "application/pdf");

    // Synced and unchanged: size and hash only, and no recognition data
    // unless it changed.
    MarkSynced({image});
    Resource byHash;
    ASSERT_TRUE(CServiceNoteBuilder(&m_base, qbsync::kBuildModeDownload).BuildResource(byHash, image));
    EXPECT_FALSE(byHash.data.__isset.body);
    EXPECT_EQ(byHash.data.size, static_cast<int32_t>(pngWithBody.size()));
    EXPECT_EQ(byHash.data.bodyHash, Md5Of(pngWithBody));
    EXPECT_FALSE(byHash.__isset.recognition);
    EXPECT_TRUE(byHash.active);

    Resource repair;
    ASSERT_TRUE(CServiceNoteBuilder(&m_base, qbsync::kBuildModeResourceRepair).BuildResource(repair, image));
    EXPECT_FALSE(repair.data.__isset.body);
    EXPECT_EQ(repair.recognition.body, "<reco/>");

    Resource none;
    EXPECT_FALSE(CServiceNoteBuilder(&m_base, 0).BuildResource(none, 999999));
}

TEST_F(ServiceNoteBuilderTest, TagsByGuidOrByName)
{
    const GUID tagId = ParseGuid(kTagGuid);
    const UINT synced = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"work", &tagId); });
    const UINT local = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"home", nullptr); });
    const UINT unnamed = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"", nullptr); });
    const UINT note = NoteItem(u"note", nullptr);
    Change(note, [&](CTran& t, CItem& item) {
        for (const UINT tag : {synced, local, unnamed})
            ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::CATEGORY), 0xD0, tag));
    });

    const Note byGuid = Build(note, qbsync::kBuildModeNewNote);
    EXPECT_EQ(byGuid.tagGuids, std::vector<std::string>{kTagGuid});
    EXPECT_FALSE(byGuid.__isset.tagNames);
    const Note byName = Build(note, qbsync::kBuildModeNewNote | qbsync::kBuildTagsByName);
    std::vector<std::string> names = byName.tagNames;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"home", "work"}));
    EXPECT_FALSE(byName.__isset.tagGuids);
}

}  // namespace
