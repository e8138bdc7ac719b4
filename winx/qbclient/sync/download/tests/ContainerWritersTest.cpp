// The notebook, tag, saved-search and expunge writers on a real note
// database: matching by GUID and name, items of the wrong kind, space
// notebooks, placeholder parents, search flags, expunges and their kinds.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/download/ContainerNameMaps.h"
#include "qbclient/sync/download/ContainerWriters.h"
#include "qbclient/sync/download/ExpungeWriter.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

namespace {

using namespace accountsynctest;
using namespace qbsync;

constexpr const char* kGuidA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kGuidB = "aaaaaaaa-0000-4000-8000-000000000002";
constexpr const char* kGuidC = "aaaaaaaa-0000-4000-8000-000000000003";

class ContainerWritersTest : public CAccountSyncTest {
protected:
    template <class Task>
    bool Write(Task& task)
    {
        return task.Execute();
    }

    UINT LocalNotebook(const char16_t* name, const char* guid = nullptr, UINT flags = 0)
    {
        const GUID id = guid ? ParseGuid(guid) : GUID_NULL;
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name, guid ? &id : nullptr); },
                      [&](CTran&, CItem& item) {
                          if (flags)
                              m_base.ModifyItemFlags(&item, Aid(AttrDict::FLAGS), 0, flags);
                      });
    }
    UINT LocalTag(const char16_t* name, const char* guid = nullptr)
    {
        const GUID id = guid ? ParseGuid(guid) : GUID_NULL;
        return Create([&](CTran& t) { return m_base.CreateTagItem(t, name, guid ? &id : nullptr); });
    }
    UINT LocalNote(UINT notebook, const char* guid = nullptr)
    {
        const GUID id = guid ? ParseGuid(guid) : GUID_NULL;
        return Create([&](CTran& t) {
            CItem* note = m_base.CreateNote(t, u"note", guid ? &id : nullptr, 0);
            if (note) {
                EXPECT_TRUE(m_base.MoveNoteToNotebook(t, note, notebook, nullptr));
            }
            return note;
        });
    }
    quillbox::orbis::Notebook ServiceNotebook(const char* guid, const std::string& name)
    {
        auto notebook = Notebook(name);
        notebook.__set_guid(guid);
        notebook.__set_updateSequenceNum(7);
        return notebook;
    }
    std::string GuidOf(UINT uid)
    {
        GUID guid = GUID_NULL;
        m_base.GetItemGuid(uid, guid);
        return GuidToStdString(guid);
    }
};

TEST_F(ContainerWritersTest, NotebooksAreMatchedByGuidThenByNameAndSpaceNotebooksKeepTheirContent)
{
    const UINT unsynced = LocalNotebook(u"travel");
    const UINT otherGuid = LocalNotebook(u"Work", kGuidC);
    const UINT space = LocalNotebook(u"Shared", nullptr, 0x2);
    const UINT tag = LocalTag(u"not a notebook", kGuidB);

    CSyncNotebookWriterTask task(&m_base, nullptr,
                                 {ServiceNotebook(kGuidA, "Travel"), ServiceNotebook("aaaaaaaa-0000-4000-8000-00000000000f", "Work"),
                                  ServiceNotebook("aaaaaaaa-0000-4000-8000-00000000000e", "Shared"),
                                  ServiceNotebook(kGuidB, "Replaced")});
    ASSERT_TRUE(Write(task));

    // The unsynced notebook takes the service GUID and name.
    EXPECT_EQ(GuidOf(unsynced), kGuidA);
    EXPECT_EQ(m_base.GetItemNameString(unsynced, false), CString(u"Travel"));
    // A synced notebook of the same name is updated in place and keeps its GUID.
    EXPECT_EQ(GuidOf(otherGuid), kGuidC);
    EXPECT_EQ(m_base.GetUInt(otherGuid, Aid(AttrDict::USN)), 7u);
    // The space notebook is renamed; the service's gets a notebook of its own.
    EXPECT_EQ(m_base.GetItemNameString(space, false), CString(u"Shared (local)"));
    EXPECT_NE(UidOf("aaaaaaaa-0000-4000-8000-00000000000e"), space);
    // The tag that carried a notebook's GUID is replaced by the notebook.
    const UINT replaced = UidOf(kGuidB);
    EXPECT_NE(replaced, tag);
    EXPECT_TRUE(m_base.IsInList(replaced, Aid(AttrDict::NOTEBOOKS)));
    EXPECT_EQ(task.m_writtenUids.GetCount(), 4u);
}

TEST_F(ContainerWritersTest, SharedNotebookItemsFollowTheServiceList)
{
    auto notebook = ServiceNotebook(kGuidA, "Shared");
    quillbox::orbis::SharedNotebook first;
    first.__set_id(11);
    first.__set_email("bob@example.com");
    first.__set_privilege(2);
    quillbox::orbis::SharedNotebook second;
    second.__set_id(12);
    notebook.__set_sharedNotebooks({first, second});
    notebook.__set_sharedNotebookIds({11, 12});
    {
        CSyncNotebookWriterTask task(&m_base, nullptr, {notebook});
        ASSERT_TRUE(Write(task));
    }
    const UINT uid = UidOf(kGuidA);
    EXPECT_EQ(m_base.GetFlags(uid, Aid(AttrDict::FLAGS)) & 0xE, 0xCu);
    EXPECT_EQ(Rows("SELECT id, email, privilege FROM sharednotebook_attr WHERE notebook_uid = " + std::to_string(uid) +
                   " ORDER BY id"),
              "11|bob@example.com|3\n12|NULL|NULL");

    // A set but empty list leaves no share.
    notebook.__set_sharedNotebooks({});
    CSyncNotebookWriterTask again(&m_base, nullptr, {notebook});
    ASSERT_TRUE(Write(again));
    EXPECT_EQ(Rows("SELECT count(*) FROM sharednotebook_attr"), "0");
}

TEST_F(ContainerWritersTest, TagsMatchByNameAndUnknownParentsGetOnePlaceholder)
{
    const UINT work = LocalTag(u"Work");
    auto incoming = Tag("work");
    incoming.__set_guid(kGuidA);
    auto child1 = Tag("child one", kGuidC);
    child1.__set_guid(kGuidB);
    auto child2 = Tag("child two", kGuidC);
    child2.__set_guid("aaaaaaaa-0000-4000-8000-000000000004");
    CSyncTagWriterTask task(&m_base, nullptr, {incoming, child1, child2}, kAccountTagScope);
    ASSERT_TRUE(Write(task));

    EXPECT_EQ(UidOf(kGuidA), work);
    EXPECT_EQ(m_base.GetItemNameString(work, false), CString(u"work"));
    const UINT placeholder = UidOf(kGuidC);
    ASSERT_NE(placeholder, 0u);
    EXPECT_EQ(m_base.GetItemNameString(placeholder, false), CString(u"<no name>"));
    EXPECT_EQ(m_base.GetTagParent(UidOf(kGuidB)), placeholder);
    EXPECT_EQ(m_base.GetTagParent(UidOf("aaaaaaaa-0000-4000-8000-000000000004")), placeholder);
}

TEST_F(ContainerWritersTest, ASavedSearchStoresItsFormatAndScopeInItsFlags)
{
    auto search = Search("Mine", "tag:mine");
    search.__set_guid(kGuidA);
    search.__set_format(2);
    search.scope.__set_includeAccount(true);
    search.__isset.scope = true;
    CSyncSavedSearchWriterTask task(&m_base, nullptr, {search});
    ASSERT_TRUE(Write(task));
    const UINT uid = UidOf(kGuidA);
    EXPECT_EQ(m_base.GetFlags(uid, Aid(AttrDict::FLAGS)) & 0xFF, 0x12u);
    EXPECT_EQ(m_base.GetText(uid, Aid(AttrDict::QUERY)), CString(u"tag:mine"));
}

TEST_F(ContainerWritersTest, ExpungingTheDefaultNotebookMovesItsUnsyncedNotesToTheOldestOther)
{
    const UINT oldest = LocalNotebook(u"Oldest", kGuidB);
    const UINT expunged = LocalNotebook(u"Default", kGuidA, 0x1);
    m_base.SetDate(oldest, Aid(AttrDict::DATE_CREATED), 40000.0);
    m_base.SetDate(expunged, Aid(AttrDict::DATE_CREATED), 45000.0);
    const UINT unsynced = LocalNote(expunged);
    const UINT synced = LocalNote(expunged, kGuidC);

    CSyncExpungeWriterTask task(&m_base, nullptr);
    task.m_notebooks = {kGuidA};
    ASSERT_TRUE(Write(task));
    EXPECT_EQ(UidOf(kGuidA), 0u);
    EXPECT_EQ(m_base.GetNoteNotebook(unsynced), oldest);
    EXPECT_FALSE(m_base.ItemExists(synced));
    EXPECT_TRUE(syncLog.AnyLineContains("Expunged local notebook \"Default\""));
}

TEST_F(ContainerWritersTest, ATagExpungeThatNamesAnotherKindLeavesTheItem)
{
    LocalTag(u"a tag");
    const UINT notebook = LocalNotebook(u"Keep me", kGuidA);
    CSyncExpungeWriterTask task(&m_base, nullptr);
    task.m_tags = {kGuidA, kGuidB};
    task.m_searches = {kGuidA};
    ASSERT_TRUE(Write(task));
    EXPECT_TRUE(m_base.ItemExists(notebook));
    EXPECT_TRUE(syncLog.AnyLineContains("CSyncExpungeWriterTask::ExpungeTag: guid={" + std::string(kGuidB) + "}"));
}

TEST_F(ContainerWritersTest, ServiceRecordsOfLocalItemsCarryGuidsParentsAndFlags)
{
    const UINT parent = LocalTag(u"parent", kGuidC);
    const UINT padded = LocalTag(u"work", kGuidA);
    ASSERT_TRUE(m_base.SetTagParent(padded, parent));
    quillbox::orbis::Tag tag;
    ASSERT_TRUE(BuildServiceTag(m_base, tag, padded));
    EXPECT_EQ(tag.name, "work");
    EXPECT_EQ(tag.guid, kGuidA);
    EXPECT_EQ(tag.parentGuid, kGuidC);

    const UINT published = LocalNotebook(u"Public", kGuidB, 0x5);
    quillbox::orbis::Notebook notebook;
    notebook.__isset.publishing = true;
    ASSERT_TRUE(BuildServiceNotebook(m_base, notebook, published));
    EXPECT_EQ(notebook.name, "Public");
    EXPECT_TRUE(notebook.defaultNotebook);
    EXPECT_TRUE(notebook.published);
    EXPECT_EQ(notebook.publishing.uri, "default");
    EXPECT_EQ(notebook.publishing.order, 1);

    const UINT search = Create([&](CTran& t) { return m_base.CreateSavedSearchItem(t, u"Mine"); },
                               [&](CTran&, CItem& item) {
                                   item.SetTextAttr(Aid(AttrDict::QUERY), u"tag:mine");
                                   m_base.ModifyItemFlags(&item, Aid(AttrDict::FLAGS), 0, 0x32);
                               });
    quillbox::orbis::SavedSearch record;
    ASSERT_TRUE(BuildServiceSavedSearch(m_base, record, search));
    EXPECT_EQ(record.format, 2);
    EXPECT_TRUE(record.scope.__isset.includeAccount && record.scope.includeAccount);
    EXPECT_TRUE(record.scope.includePersonalLinkedNotebooks);
    EXPECT_FALSE(record.scope.__isset.includeBusinessLinkedNotebooks);
}

TEST_F(ContainerWritersTest, ABusinessExpungeOfAnUnknownNotebookDoesNothing)
{
    const UINT own = LocalNotebook(u"Own", kGuidA);
    CSyncBusinessExpungeWriterTask task(&m_base, nullptr);
    task.m_notebooks = {kGuidA};
    ASSERT_TRUE(Write(task));
    EXPECT_TRUE(m_base.ItemExists(own)) << "an account notebook is no business notebook";
}

}  // namespace
