// The sharing, chat, people, workspace, groupspace, attachment, material
// and external-user tables: their schema (and the whole schema of all 23
// tables against a golden file), their rows kept in step by commits
// (compared with a rebuild), and the particular value rules of each.

#include "qbclient/store/tables/chat/AttachmentAttr.h"
#include "qbclient/store/tables/chat/ExtUserAttr.h"
#include "qbclient/store/tables/spaces/GroupspaceAttr.h"
#include "qbclient/store/tables/chat/IdentityAttr.h"
#include "qbclient/store/tables/spaces/MaterialAttr.h"
#include "qbclient/store/tables/chat/MessageAttr.h"
#include "qbclient/store/tables/spaces/SharedNotebookAttr.h"
#include "qbclient/store/tables/chat/ThreadAttr.h"
#include "qbclient/store/tables/spaces/WorkspaceAttr.h"

#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include <fstream>
#include <sstream>

namespace {

using attrtest::CAttrTablesTest;

constexpr UINT kMemberAfl = 0xA0;
constexpr UINT kListAfl = 0x50;
constexpr UINT kForwardAfl = 0x90;
constexpr UINT kOneAfl = 0x10;
constexpr UINT kLocalFlagsAfl = AFL_LOCAL_ONLY | atUInt;

constexpr GUID kNoteGuid = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
constexpr GUID kNotebookGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// Writes down the named events of the note database.
class CEventLog : public CQBBase::ICallback {
public:
    void OnBaseEvent(const char16_t* name, const char16_t* detail) override
    {
        events.push_back(winx::Utf16ToUtf8(name) + " " + (detail ? winx::Utf16ToUtf8(detail) : ""));
    }
    std::vector<std::string> events;
};

class ChatSpaceAttrTablesTest : public CAttrTablesTest {
public:
    CQBBase& Base() { return m_base; }
    using CAttrTablesTest::Aid;

    // An item of the type in the list, as the note database's creators make
    // them (for the kinds that have no creator of their own).
    CItem* Make(CTran& t, UINT type, AttrDict list, const char16_t* name = nullptr)
    {
        CItem* item = m_base.CreateItem(t, name, type);
        EXPECT_NE(item, nullptr);
        EXPECT_TRUE(t.AddLink(item, Aid(list), kMemberAfl, Aid(list)));
        return item;
    }
    void Link(CTran& t, CItem* from, AttrDict aid, UINT afl, UINT to)
    {
        ASSERT_NE(from, nullptr);
        ASSERT_TRUE(t.AddLink(from, Aid(aid), afl, to)) << static_cast<UINT>(aid);
    }
    void UInt(CItem* item, AttrDict aid, UINT value) { EXPECT_TRUE(SetItemUIntAttr(item, Aid(aid), value)); }
    void Long(CItem* item, AttrDict aid, LONGLONG value) { EXPECT_TRUE(SetItemLongAttr(item, Aid(aid), value)); }
    void Text(CItem* item, AttrDict aid, const char16_t* value) { EXPECT_TRUE(SetItemTextAttr(item, Aid(aid), value)); }
    void Date(CItem* item, AttrDict aid, double value) { EXPECT_TRUE(SetItemDateAttr(item, Aid(aid), value)); }
    void Guid(CItem* item, AttrDict aid, const GUID& value) { EXPECT_NE(item->SetGuidAttr(Aid(aid), &value), nullptr); }
    void Remove(CItem& item, AttrDict aid, UINT afl) { EXPECT_TRUE(item.RemoveAttr(Aid(aid), afl)); }

    // A message in the thread (0 for none) with `attachments` attachments.
    UINT CreateMessage(CTran& t, UINT thread, int attachments)
    {
        CItem* message = m_base.CreateMessageItem(t, u"hello");
        EXPECT_NE(message, nullptr);
        if (thread)
            Link(t, message, AttrDict::MESSAGE_THREAD, kForwardAfl, thread);
        for (int i = 0; i < attachments; ++i)
            AddAttachment(t, *message, i);
        return message->GetUid();
    }
    UINT AddAttachment(CTran& t, CItem& message, int slot)
    {
        CItem* attachment = m_base.CreateAttachmentItem(t, u"doc");
        EXPECT_NE(attachment, nullptr);
        Link(t, &message, AttrDict::MESSAGE_ATTACHMENT, (static_cast<UINT>(slot) << 16) | kOneAfl,
             attachment->GetUid());
        return attachment->GetUid();
    }
};

// ---- schema ----

struct TableShape {
    AttrTableId id;
    const CAttrTableSchema& schema;
    int columns;
    int nocaseUtf8;
    int reals;
    int defaultZero;
    int blobs;
};

TEST_F(ChatSpaceAttrTablesTest, EachTableHasItsColumnsTypesCollationsAndOneIndexPerColumnAndVerifies)
{
    const TableShape shapes[] = {
        {AttrTableId::SharedNotebook, CSharedNotebookAttr::Schema(), 15, 4, 3, 0, 0},
        {AttrTableId::Message, CMessageAttr::Schema(), 12, 1, 3, 0, 0},
        {AttrTableId::ThreadChange, CThreadChangeAttr::Schema(), 12, 1, 3, 0, 0},
        {AttrTableId::Thread, CThreadAttr::Schema(), 13, 2, 2, 0, 0},
        {AttrTableId::Identity, CIdentityAttr::Schema(), 11, 3, 1, 0, 0},
        {AttrTableId::Contact, CContactAttr::Schema(), 6, 3, 1, 0, 0},
        {AttrTableId::ExtUser, CExtUserAttr::Schema(), 6, 5, 0, 0, 0},
        {AttrTableId::Attachment, CAttachmentAttr::Schema(), 12, 2, 2, 0, 0},
        {AttrTableId::Workspace, CWorkspaceAttr::Schema(), 24, 2, 4, 0, 0},
        {AttrTableId::WorkspaceMembership, CWorkspaceMembershipAttr::Schema(), 10, 0, 2, 0, 0},
        {AttrTableId::WorkspaceInvitation, CWorkspaceInvitationAttr::Schema(), 11, 0, 3, 0, 0},
        {AttrTableId::Groupspace, CGroupspaceAttr::Schema(), 29, 2, 4, 0, 0},
        {AttrTableId::GroupspaceMembership, CGroupspaceMembershipAttr::Schema(), 10, 0, 2, 0, 0},
        {AttrTableId::GroupspaceInvitation, CGroupspaceInvitationAttr::Schema(), 11, 0, 3, 0, 0},
        {AttrTableId::NotebookGroupspaceNotebook, CNotebookGroupspaceNotebookAttr::Schema(), 8, 0, 0, 0, 1},
        {AttrTableId::NoteGroupspaceNote, CNoteGroupspaceNoteAttr::Schema(), 12, 0, 1, 0, 2},
        {AttrTableId::Material, CMaterialAttr::Schema(), 15, 2, 3, 8, 0},
    };
    ULONGLONG rebuilt = 0;
    for (const TableShape& shape : shapes) {
        const std::string table = winx::Utf16ToUtf8(shape.schema.GetTable());
        SCOPED_TRACE(table);
        const std::string info = "FROM pragma_table_xinfo('" + table + "')";
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info), std::to_string(shape.columns));
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info + " WHERE type = 'REAL'"), std::to_string(shape.reals));
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info + " WHERE type = 'BLOB'"), std::to_string(shape.blobs));
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info + " WHERE dflt_value = '0'"), std::to_string(shape.defaultZero));
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info + " WHERE pk = 1 AND name = 'uid' AND cid = 0"), "1");
        const std::string create = Rows("SELECT sql FROM sqlite_master WHERE name = '" + table + "'");
        EXPECT_EQ(create, winx::Utf16ToUtf8(shape.schema.GetCreateSql().GetString()));
        int collated = 0;
        for (size_t at = create.find("COLLATE NOCASEUTF8"); at != std::string::npos;
             at = create.find("COLLATE NOCASEUTF8", at + 1))
            ++collated;
        EXPECT_EQ(collated, shape.nocaseUtf8);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + table + "'"),
                  std::to_string(shape.columns - 1));
        CAttrTable* object = m_base.GetAttrTables().Find(shape.id);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(&object->GetSchema(), &shape.schema);
        EXPECT_TRUE(object->Verify());
        EXPECT_NE(shape.schema.Get().reportLine, nullptr);
        rebuilt |= shape.schema.Get().rebuiltBit;
    }
    EXPECT_EQ(m_base.GetState() & rebuilt, rebuilt);
    // A rebuild after the open leaves none of the store's opening bits set.
    ASSERT_TRUE(m_base.RecreateAttrTables());
    EXPECT_EQ(m_base.GetState() & (BASE_STATE_OPENING | BASE_STATE_NOTEDB_OPENING), 0u);
    EXPECT_NE(Rows("SELECT sql FROM sqlite_master WHERE name = 'material_attr'")
                  .find("resourceHash TEXT DEFAULT 0 COLLATE NOCASE, "),
              std::string::npos);
}

// Every attribute table of a new database, its CREATE TABLE text and its
// indexes, exactly as the file format has them.
TEST_F(ChatSpaceAttrTablesTest, TheWholeSchemaOfANewDatabaseIsTheGoldenOne)
{
    const std::string where = "FROM sqlite_master WHERE tbl_name LIKE '%\\_attr' ESCAPE '\\'";
    EXPECT_EQ(Rows("SELECT COUNT(*) " + where + " AND type = 'table'"), "23");
    EXPECT_EQ(Rows("SELECT COUNT(*) " + where + " AND type = 'index'"), "329");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master AS m, pragma_table_info(m.name) "
                   "WHERE m.type = 'table' AND m.name LIKE '%\\_attr' ESCAPE '\\'"),
              "352");
    std::ifstream file(CORALINK_ATTR_SCHEMA_GOLDEN);
    ASSERT_TRUE(file) << CORALINK_ATTR_SCHEMA_GOLDEN;
    std::stringstream golden;
    golden << file.rdbuf();
    std::string expected = golden.str();
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    EXPECT_EQ(Rows("SELECT type, name, tbl_name, sql " + where + " ORDER BY rowid"), expected);
    // Every table has its line of the open report and a rebuilt bit of its own.
    ULONGLONG bits = 0;
    for (const AttrTableRegistration& registration : GetAttrTableRegistrations()) {
        const CAttrTableSchema::Definition& table = m_base.GetAttrTables().Find(registration.id)->GetSchema().Get();
        EXPECT_NE(table.reportLine, nullptr) << winx::Utf16ToUtf8(registration.name);
        EXPECT_EQ(bits & table.rebuiltBit, 0u) << winx::Utf16ToUtf8(registration.name);
        bits |= table.rebuiltBit;
    }
    EXPECT_EQ(bits & (BASE_STATE_OPEN | BASE_STATE_CREATED | BASE_STATE_READONLY | BASE_STATE_OPENING |
                      BASE_STATE_NOTEDB_OPENING | BASE_STATE_CLOSING),
              0u);
}

// ---- kept in step ----

TEST_F(ChatSpaceAttrTablesTest, ScriptedCommitsOfEveryKindLeaveEveryTableEqualToARebuild)
{
    UINT note = 0, notebook = 0, share = 0, thread = 0, deletedThread = 0, message = 0, change = 0, identity = 0;
    UINT contact = 0, extUser = 0, attachment = 0, workspace = 0, discoverable = 0, membership = 0;
    UINT groupspace = 0, discoverableGroupspace = 0, groupspaceMembership = 0, noteLink = 0, material = 0;
    Commit([&](CTran& t) {
        CItem* nb = m_base.CreateNotebookItem(t, u"Team notes");
        notebook = nb->GetUid();
        CItem* n = m_base.CreateNote(t, u"Plan", nullptr, 0);
        note = n->GetUid();
        CItem* s = m_base.CreateSharedNotebookItem(t, notebook);
        share = s->GetUid();
        EXPECT_NE(s->SetLongAttr(0, 4711), nullptr);
        UInt(s, AttrDict::SHAREDNOTEBOOK_PRIVILEGE, 2);
        Text(s, AttrDict::SHAREDNOTEBOOK_EMAIL, u"Ann@Example.com");
        Long(s, AttrDict::SHAREDNOTEBOOK_RECIPIENTIDENTITYID, 5);

        CItem* th = m_base.CreateThreadItem(t, u"Team", nullptr, 0);
        thread = th->GetUid();
        Long(th, AttrDict::THREAD_ID, 9000000001LL);
        UInt(th, AttrDict::FLAGS, 3);
        Text(th, AttrDict::THREAD_SNIPPET, u"see you");
        deletedThread = m_base.CreateThreadItem(t, u"Old", nullptr, 1)->GetUid();
        message = CreateMessage(t, thread, 1);
        CItem* m = t.GetItem(message);
        Long(m, AttrDict::MESSAGE_ID, 12);
        UInt(m, AttrDict::FLAGS, 1);
        UInt(m, AttrDict::MESSAGE_SPECIAL_TAG, 1);
        Date(m, AttrDict::MESSAGE_SENTDATE, 739000.25);
        std::vector<UINT> attachments;
        m->GetLinks(Aid(AttrDict::MESSAGE_ATTACHMENT), kOneAfl, attachments);
        attachment = attachments.at(0);
        CItem* a = t.GetItem(attachment);
        UInt(a, AttrDict::ATTACHMENT_TYPE, 1);
        Guid(a, AttrDict::ATTACHMENT_GUID, kNoteGuid);
        Text(a, AttrDict::ATTACHMENT_SHARDID, u"s1");
        EXPECT_TRUE(m_base.SetItemFlagsValue(a, Aid(AttrDict::LOCAL_FLAGS), 3));
        Link(t, a, AttrDict::ATTACHMENT_ITEM, kForwardAfl, note);
        CItem* c = m_base.CreateThreadChangeItem(t, nullptr);
        change = c->GetUid();
        Link(t, c, AttrDict::THREADCHANGE_THREAD, kMemberAfl, thread);
        Long(c, AttrDict::THREADCHANGE_EVENTID, 3);
        Long(c, AttrDict::THREADCHANGE_IDENTITYID, 77);
        Text(c, AttrDict::THREADCHANGE_STRING, u"Team");

        CItem* i = m_base.CreateIdentityItem(t, u"Bob");
        identity = i->GetUid();
        Long(i, AttrDict::IDENTITY_ID, 8000000000LL);
        Text(i, AttrDict::CONTACT_ID, u"bob@example.com");
        UInt(i, AttrDict::CONTACT_TYPE, 1);
        UInt(i, AttrDict::FLAGS, 4);
        CItem* k = m_base.CreateContactItem(t, u"Bob");
        contact = k->GetUid();
        Text(k, AttrDict::CONTACT_ID, u"BOB@example.com");
        UInt(k, AttrDict::CONTACT_TYPE, 1);
        CItem* e = m_base.CreateExtUserItem(t, nullptr);
        extUser = e->GetUid();
        Text(e, AttrDict::EXTUSER_ID, u"outlook:1");
        Text(e, AttrDict::EXTUSER_COMMENT, u"carl@example.com");
        Text(e, AttrDict::EXTUSER_SOURCE, u"Outlook");

        CItem* w = m_base.CreateWorkspaceItem(t, nullptr);
        workspace = w->GetUid();
        UInt(w, AttrDict::ITEM_COLOR, 0);
        UInt(w, AttrDict::WORKSPACE_VIEWED, 5);
        discoverable = m_base.CreateDiscoverableWorkspaceItem(t, u"Open")->GetUid();
        CItem* wm = m_base.CreateWorkspaceMembershipItem(t, nullptr);
        membership = wm->GetUid();
        Link(t, w, AttrDict::WORKSPACE_MEMBERSHIPLINK, kListAfl, membership);
        Long(wm, AttrDict::WORKSPACEMEMBERSHIP_RECIPIENTID, 34359738368LL);
        CItem* wi = m_base.CreateWorkspaceInvitationItem(t, nullptr);
        Link(t, w, AttrDict::WORKSPACE_INVITATIONLINK, kListAfl, wi->GetUid());
        Link(t, wi, AttrDict::WORKSPACEINVITATION_MEMBERSHIP, kForwardAfl, membership);
        Link(t, wi, AttrDict::WORKSPACEINVITATION_IDENTITY, kForwardAfl, identity);

        CItem* g = m_base.CreateGroupspaceItem(t, u"Design");
        groupspace = g->GetUid();
        UInt(g, AttrDict::GROUPSPACE_ACTIVED, 9);
        discoverableGroupspace = Make(t, 31, AttrDict::DISCOVERABLEGROUPSPACES, u"Lobby")->GetUid();
        CItem* gm = m_base.CreateGroupspaceMembershipItem(t, nullptr);
        groupspaceMembership = gm->GetUid();
        Link(t, g, AttrDict::GROUPSPACE_MEMBERSHIPLINK, kListAfl, groupspaceMembership);
        CItem* gi = Make(t, 27, AttrDict::GROUPSPACEINVITATIONS);
        Link(t, g, AttrDict::GROUPSPACE_INVITATIONLINK, kListAfl, gi->GetUid());
        Link(t, gi, AttrDict::GROUPSPACEINVITATION_CONTACT, kForwardAfl, contact);
        CItem* nbLink = Make(t, 29, AttrDict::NOTEBOOK_GROUPSPACENOTEBOOKS);
        Link(t, g, AttrDict::NOTEBOOK_GROUPSPACE_NOTEBOOKLINK, kListAfl, nbLink->GetUid());
        Link(t, nbLink, AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_NOTEBOOK, kOneAfl, notebook);
        Guid(nbLink, AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_NOTEBOOK_GUID, kNotebookGuid);
        CItem* nLink = Make(t, 30, AttrDict::NOTE_GROUPSPACENOTES);
        noteLink = nLink->GetUid();
        Link(t, g, AttrDict::NOTE_GROUPSPACE_NOTELINK, kListAfl, noteLink);
        Link(t, nb, AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK, kListAfl, noteLink);
        Link(t, nLink, AttrDict::NOTE_GROUPSPACENOTE_NOTE, kOneAfl, note);
        Guid(nLink, AttrDict::NOTE_GROUPSPACENOTE_NOTE_GUID, kNoteGuid);

        CItem* mt = m_base.CreateMaterialItem(t, nullptr);
        material = mt->GetUid();
        Text(mt, AttrDict::MATERIALNAME, u"logo");
        Text(mt, AttrDict::MATERIALEXTENDSION, u"png");
        Text(mt, AttrDict::RESOURCE_DATA_TYPE, u"image/png");
        UInt(mt, AttrDict::MATERIALRESOURCESIZE, 100);
    });
    Commit([&](CTran& t) {
        CItem* m = t.GetItem(message);
        AddAttachment(t, *m, 1);
        AddAttachment(t, *m, 2);
        Remove(*m, AttrDict::MESSAGE_SPECIAL_TAG, atUInt);
        CreateMessage(t, thread, 0);
        Remove(*t.GetItem(thread), AttrDict::FLAGS, atUInt);
        UInt(t.GetItem(identity), AttrDict::FLAGS, 1);
        t.GetItem(workspace)->SetTextAttr(0, u"Renamed");
        CItem* d = t.GetItem(discoverable);
        EXPECT_TRUE(t.RemoveLinkTarget(d, Aid(AttrDict::DISCOVERABLEWORKSPACES), kMemberAfl,
                                       Aid(AttrDict::DISCOVERABLEWORKSPACES)));
        Link(t, d, AttrDict::WORKSPACES, kMemberAfl, Aid(AttrDict::WORKSPACES));
        Long(t.GetItem(share), AttrDict::SHAREDNOTEBOOK_RECIPIENTIDENTITYID, 1099511627776LL);
        Remove(*t.GetItem(material), AttrDict::MATERIALNAME, atText);
        UInt(t.GetItem(noteLink), AttrDict::NOTE_GROUPSPACENOTE_NEED_UPDATE, 1);
        EXPECT_TRUE(m_base.SetItemFlagsValue(t.GetItem(attachment), Aid(AttrDict::LOCAL_FLAGS), 2));
        Remove(*t.GetItem(extUser), AttrDict::EXTUSER_COMMENT, atText);
        Remove(*t.GetItem(change), AttrDict::THREADCHANGE_IDENTITYID, atLong);
        // Items in both lists of their table.
        Link(t, t.GetItem(deletedThread), AttrDict::ACTIVE_THREADS, kMemberAfl, Aid(AttrDict::ACTIVE_THREADS));
        Link(t, t.GetItem(discoverableGroupspace), AttrDict::GROUPSPACES, kMemberAfl, Aid(AttrDict::GROUPSPACES));
    });
    Commit([&](CTran& t) {
        EXPECT_TRUE(t.KillItem(t.GetItem(contact)));
        EXPECT_TRUE(t.KillItem(t.GetItem(groupspaceMembership)));
    });

    const char* tables[] = {"sharednotebook_attr", "message_attr", "threadchange_attr", "thread_attr",
                            "identity_attr", "contact_attr", "extUser_attr", "attachment_attr", "workspace_attr",
                            "workspacemembership_attr", "workspaceinvitation_attr", "groupspace_attr",
                            "groupspacemembership_attr", "groupspaceinvitation_attr",
                            "notebookgroupspacenotebook_attr", "notegroupspacenote_attr", "material_attr"};
    std::vector<std::string> incremental;
    for (const char* table : tables)
        incremental.push_back(Normalized(table));
    // Spot checks that the script did what it says.
    EXPECT_EQ(Column("message_attr", "attachments_count", message), "3");
    EXPECT_EQ(Column("message_attr", "thread_id", message), "9000000001");
    EXPECT_EQ(Column("thread_attr", "message_count", thread), "2");
    EXPECT_EQ(Column("workspace_attr", "is_user_member", discoverable), "1");
    EXPECT_EQ(Column("sharednotebook_attr", "recipient_identity_id", share), "1099511627776");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM contact_attr"), "0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM thread_attr"), "2");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM groupspace_attr"), "2");
    EXPECT_EQ(Rows("SELECT group_concat(quote(message_uid)) FROM attachment_attr"),
              std::to_string(message) + "," + std::to_string(message) + "," + std::to_string(message));

    ASSERT_TRUE(m_base.RecreateAttrTables());
    for (size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(Normalized(tables[i]), incremental[i]) << tables[i];

    // Opening again rebuilds nothing, also with items in both lists.
    CEventLog log;
    ASSERT_TRUE(m_base.AddCallback(&log));
    Reopen();
    m_base.RemoveCallback(&log);
    for (const std::string& event : log.events)
        EXPECT_EQ(event.find("attrIndexCreate"), std::string::npos) << event;

    // A row gone missing makes the next open rebuild that table alone, from
    // the stored items.
    notedbtest::CRawDatabase(notedbtest::DatabaseFile()).Exec("DELETE FROM message_attr WHERE uid = " +
                                                              std::to_string(message));
    log.events.clear();
    ASSERT_TRUE(m_base.AddCallback(&log));
    Reopen();
    m_base.RemoveCallback(&log);
    EXPECT_EQ(log.events, std::vector<std::string>({"attrIndexCreate message_attr", "applyFixups ",
                                                    "notifyBaseOpen "}));
    EXPECT_EQ(Normalized("message_attr"), incremental[1]);
}

// ---- the statement of a small update ----

TEST_F(ChatSpaceAttrTablesTest, AMessageUpdateSetsIsReshareBeforeBodyAndOnlyTheChangedColumns)
{
    UINT message = 0;
    Commit([&](CTran& t) { message = CreateMessage(t, 0, 0); });
    Change(message, [&](CTran&, CItem& m) {
        Date(&m, AttrDict::MESSAGE_SENTDATE, 739001.5);
        UInt(&m, AttrDict::FLAGS, 1);
    });
    Change(message, [&](CTran&, CItem& m) {
        UInt(&m, AttrDict::FLAGS, 0);
        m.SetTextAttr(0, u"edited");
    });
    EXPECT_EQ(Sql("UPDATE message_attr"),
              (std::vector<std::string>{"UPDATE message_attr SET sent_date=?, is_reshare=? WHERE uid=?",
                                        "UPDATE message_attr SET is_reshare=?, body=? WHERE uid=?"}));
    EXPECT_EQ(Rows("SELECT quote(is_reshare), body FROM message_attr WHERE uid = " + std::to_string(message)),
              "0|edited");
}

// ---- the value rules of each table ----

// One item made in a commit, its columns read after the insert, then
// changed in a second commit (when the case has a change) and read again.
// "$uid" in an expected text stands for the item's uid.
struct ValueCase {
    const char* what;
    const char* table;
    const char* columns;
    std::function<UINT(ChatSpaceAttrTablesTest&, CTran&)> make;
    std::string afterInsert;
    std::function<void(ChatSpaceAttrTablesTest&, CTran&, CItem&)> change = {};
    std::string afterChange = {};
};

class ChatSpaceValueRulesTest : public ChatSpaceAttrTablesTest {
protected:
    std::string Read(const ValueCase& c, UINT uid)
    {
        std::string select;
        std::stringstream names(c.columns);
        for (std::string column; std::getline(names, column, ',');)
            select += (select.empty() ? "quote(" : ", quote(") + column + ")";
        return Rows("SELECT " + select + " FROM " + c.table + " WHERE uid = " + std::to_string(uid));
    }
    static std::string Expand(std::string text, UINT uid)
    {
        if (const size_t at = text.find("$uid"); at != std::string::npos)
            text.replace(at, 4, std::to_string(uid));
        return text;
    }
};

using F = ChatSpaceAttrTablesTest;

CItem* ThreadWithFlags(F& f, CTran& t, UINT flags)
{
    CItem* thread = f.Base().CreateThreadItem(t, u"chat", nullptr, 0);
    f.UInt(thread, AttrDict::FLAGS, flags);
    // The commit keeps the unread bit in step with the message ids.
    if ((flags & 0x1) != 0)
        thread->SetLongAttr(f.Base().Aid(AttrDict::THREAD_MAXMESSAGEID), 1);
    return thread;
}

CItem* IdentityWithFlags(F& f, CTran& t, UINT flags)
{
    CItem* identity = f.Base().CreateIdentityItem(t, u"Bob");
    f.UInt(identity, AttrDict::FLAGS, flags);
    return identity;
}

TEST_F(ChatSpaceValueRulesTest, EachTableKeepsItsValueRules)
{
    const ValueCase cases[] = {
        {"a message inserted with its new thread gets the thread's id", "message_attr", "thread_id",
         [](F& f, CTran& t) {
             CItem* thread = f.Base().CreateThreadItem(t, u"new", nullptr, 0);
             f.Long(thread, AttrDict::THREAD_ID, 77);
             return f.CreateMessage(t, thread->GetUid(), 0);
         },
         "77"},
        {"a message without a thread has neither thread column", "message_attr", "thread_uid,thread_id",
         [](F& f, CTran& t) { return f.CreateMessage(t, 0, 0); }, "NULL|NULL"},
        {"a third attachment counts 3", "message_attr", "attachments_count",
         [](F& f, CTran& t) { return f.CreateMessage(t, 0, 2); }, "2",
         [](F& f, CTran& t, CItem& m) { f.AddAttachment(t, m, 2); }, "3"},
        {"removing every attachment counts 0, not NULL", "message_attr", "attachments_count",
         [](F& f, CTran& t) { return f.CreateMessage(t, 0, 2); }, "2",
         [](F& f, CTran& t, CItem& m) {
             EXPECT_TRUE(t.RemoveLink(&m, f.Aid(AttrDict::MESSAGE_ATTACHMENT), kOneAfl));
             EXPECT_TRUE(t.RemoveLink(&m, f.Aid(AttrDict::MESSAGE_ATTACHMENT), (1u << 16) | kOneAfl));
         },
         "0"},
        {"a removed special tag reads 0", "message_attr", "special_tag",
         [](F& f, CTran& t) {
             const UINT uid = f.CreateMessage(t, 0, 0);
             f.UInt(t.GetItem(uid), AttrDict::MESSAGE_SPECIAL_TAG, 1);
             return uid;
         },
         "1", [](F& f, CTran&, CItem& m) { f.Remove(m, AttrDict::MESSAGE_SPECIAL_TAG, atUInt); }, "0"},
        {"a removed FLAGS nulls is_reshare", "message_attr", "is_reshare",
         [](F& f, CTran& t) {
             const UINT uid = f.CreateMessage(t, 0, 0);
             f.UInt(t.GetItem(uid), AttrDict::FLAGS, 1);
             return uid;
         },
         "1", [](F& f, CTran&, CItem& m) { f.Remove(m, AttrDict::FLAGS, atUInt); }, "NULL"},
        {"a thread's removed FLAGS nulls has_unread and is_group", "thread_attr", "has_unread,is_group",
         [](F& f, CTran& t) { return ThreadWithFlags(f, t, 3)->GetUid(); }, "1|1",
         [](F& f, CTran&, CItem& thread) {
             // Read up to its last message, so that the commit sets no unread bit again.
             thread.SetLongAttr(f.Base().Aid(AttrDict::THREAD_LASTREADMESSAGEID), 1);
             f.Remove(thread, AttrDict::FLAGS, atUInt);
         },
         "NULL|NULL"},
        {"a thread entering DELETED_THREADS is deleted", "thread_attr", "is_deleted",
         [](F& f, CTran& t) { return ThreadWithFlags(f, t, 0)->GetUid(); }, "NULL",
         [](F& f, CTran& t, CItem& thread) {
             f.Link(t, &thread, AttrDict::DELETED_THREADS, kMemberAfl, f.Aid(AttrDict::DELETED_THREADS));
         },
         "1"},
        {"an identity blocked only", "identity_attr", "deactivated,same_business,blocked",
         [](F& f, CTran& t) { return IdentityWithFlags(f, t, 4)->GetUid(); }, "NULL|NULL|1",
         [](F& f, CTran&, CItem& identity) { f.UInt(&identity, AttrDict::FLAGS, 2); }, "0|1|0"},
        {"an identity's removed FLAGS nulls all three", "identity_attr", "deactivated,same_business,blocked",
         [](F& f, CTran& t) { return IdentityWithFlags(f, t, 7)->GetUid(); }, "1|1|1",
         [](F& f, CTran&, CItem& identity) { f.Remove(identity, AttrDict::FLAGS, atUInt); }, "NULL|NULL|NULL"},
        {"a thread change's removed identity id", "threadchange_attr", "identity_id,event_id",
         [](F& f, CTran& t) {
             CItem* c = f.Base().CreateThreadChangeItem(t, nullptr);
             f.Long(c, AttrDict::THREADCHANGE_IDENTITYID, 9000000000LL);
             f.Long(c, AttrDict::THREADCHANGE_EVENTID, 5);
             return c->GetUid();
         },
         "9000000000|5",
         [](F& f, CTran&, CItem& c) { f.Remove(c, AttrDict::THREADCHANGE_IDENTITYID, atLong); }, "NULL|5"},
        {"a discoverable workspace that is joined", "workspace_attr", "is_user_member",
         [](F& f, CTran& t) { return f.Base().CreateDiscoverableWorkspaceItem(t, u"Open")->GetUid(); }, "NULL",
         [](F& f, CTran& t, CItem& w) {
             EXPECT_TRUE(t.RemoveLinkTarget(&w, f.Aid(AttrDict::DISCOVERABLEWORKSPACES), kMemberAfl,
                                            f.Aid(AttrDict::DISCOVERABLEWORKSPACES)));
             f.Link(t, &w, AttrDict::WORKSPACES, kMemberAfl, f.Aid(AttrDict::WORKSPACES));
         },
         "1"},
        {"a workspace that becomes discoverable", "workspace_attr", "is_user_member",
         [](F& f, CTran& t) { return f.Base().CreateWorkspaceItem(t, u"Mine")->GetUid(); }, "1",
         [](F& f, CTran& t, CItem& w) {
             f.Link(t, &w, AttrDict::DISCOVERABLEWORKSPACES, kMemberAfl, f.Aid(AttrDict::DISCOVERABLEWORKSPACES));
         },
         "0"},
        {"a nameless workspace is named by its uid", "workspace_attr", "name",
         [](F& f, CTran& t) { return f.Base().CreateWorkspaceItem(t, nullptr)->GetUid(); }, "'$uid'",
         [](F&, CTran&, CItem& w) { EXPECT_NE(w.SetTextAttr(0, u""), nullptr); }, "'$uid'"},
        {"a workspace colour: -1 when missing, a stored 0 kept", "workspace_attr", "item_color",
         [](F& f, CTran& t) { return f.Base().CreateWorkspaceItem(t, u"w")->GetUid(); }, "-1",
         [](F& f, CTran&, CItem& w) { f.UInt(&w, AttrDict::ITEM_COLOR, 0); }, "0"},
        {"a groupspace colour 0 is kept on insert", "groupspace_attr", "item_color,actived",
         [](F& f, CTran& t) {
             CItem* g = f.Base().CreateGroupspaceItem(t, u"g");
             f.UInt(g, AttrDict::ITEM_COLOR, 0);
             f.UInt(g, AttrDict::GROUPSPACE_ACTIVED, 7);
             return g->GetUid();
         },
         "0|1"},
        {"a membership keeps a 64-bit recipient id", "workspacemembership_attr", "recipient_id",
         [](F& f, CTran& t) {
             CItem* m = f.Base().CreateWorkspaceMembershipItem(t, nullptr);
             f.Long(m, AttrDict::WORKSPACEMEMBERSHIP_RECIPIENTID, 34359738368LL);
             return m->GetUid();
         },
         "34359738368"},
        {"a share's recipient identity follows its attribute", "sharednotebook_attr",
         "recipient_identity_id,privilege",
         [](F& f, CTran& t) {
             CItem* s = f.Base().CreateSharedNotebookItem(t, f.Base().CreateNotebookItem(t, u"nb")->GetUid());
             f.Long(s, AttrDict::SHAREDNOTEBOOK_RECIPIENTIDENTITYID, 5);
             f.UInt(s, AttrDict::SHAREDNOTEBOOK_PRIVILEGE, 2);
             return s->GetUid();
         },
         "5|2",
         [](F& f, CTran&, CItem& s) {
             f.Long(&s, AttrDict::SHAREDNOTEBOOK_RECIPIENTIDENTITYID, 1099511627776LL);
             f.Remove(s, AttrDict::SHAREDNOTEBOOK_PRIVILEGE, atUInt);
         },
         "1099511627776|NULL"},
        {"an attachment's GUID as unbraced upper-case text", "attachment_attr", "item_guid",
         [](F& f, CTran& t) {
             CItem* a = f.Base().CreateAttachmentItem(t, u"a");
             f.Guid(a, AttrDict::ATTACHMENT_GUID, kNoteGuid);
             return a->GetUid();
         },
         "'0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9'",
         [](F& f, CTran&, CItem& a) { f.Remove(a, AttrDict::ATTACHMENT_GUID, atGuid); }, "NULL"},
        {"an attachment's null GUID", "attachment_attr", "item_guid",
         [](F& f, CTran& t) {
             CItem* a = f.Base().CreateAttachmentItem(t, u"a");
             f.Guid(a, AttrDict::ATTACHMENT_GUID, GUID_NULL);
             return a->GetUid();
         },
         "NULL"},
        {"dont_sync is bit 0 of the local flags", "attachment_attr", "dont_sync",
         [](F& f, CTran& t) {
             CItem* a = f.Base().CreateAttachmentItem(t, u"a");
             EXPECT_TRUE(f.Base().SetItemFlagsValue(a, f.Aid(AttrDict::LOCAL_FLAGS), 2));
             return a->GetUid();
         },
         "NULL", [](F& f, CTran&, CItem& a) { f.Base().SetItemFlagsValue(&a, f.Aid(AttrDict::LOCAL_FLAGS), 3); },
         "1"},
        {"an attachment whose note arrives later", "attachment_attr", "item_uid > 0",
         [](F& f, CTran& t) { return f.Base().CreateAttachmentItem(t, u"a")->GetUid(); }, "NULL",
         [](F& f, CTran& t, CItem& a) {
             f.Link(t, &a, AttrDict::ATTACHMENT_ITEM, kForwardAfl, f.Base().CreateNote(t, u"n", nullptr, 0)->GetUid());
         },
         "1"},
        {"a new material is found by (status & ?) == 0", "material_attr", "status,duration,size,resourceHash",
         [](F& f, CTran& t) {
             CItem* m = f.Base().CreateMaterialItem(t, nullptr);
             f.Text(m, AttrDict::MATERIALNAME, u"logo");
             return m->GetUid();
         },
         "0|0|0|NULL"},
        {"a material's removed name and status", "material_attr", "name,status",
         [](F& f, CTran& t) {
             CItem* m = f.Base().CreateMaterialItem(t, nullptr);
             f.Text(m, AttrDict::MATERIALNAME, u"logo");
             f.UInt(m, AttrDict::MATERIALSTATUS, 4);
             return m->GetUid();
         },
         "'logo'|4",
         [](F& f, CTran&, CItem& m) {
             f.Remove(m, AttrDict::MATERIALNAME, atText);
             f.Remove(m, AttrDict::MATERIALSTATUS, atUInt);
         },
         "NULL|NULL"},
        {"an external user without a name", "extUser_attr", "name,comment",
         [](F& f, CTran& t) {
             CItem* e = f.Base().CreateExtUserItem(t, nullptr);
             f.Text(e, AttrDict::EXTUSER_COMMENT, u"dora@example.com");
             return e->GetUid();
         },
         "NULL|'dora@example.com'",
         [](F& f, CTran&, CItem& e) { f.Remove(e, AttrDict::EXTUSER_COMMENT, atText); }, "NULL|NULL"},
        {"a note link's GUIDs as 16 bytes, a null one stored by an update", "notegroupspacenote_attr", "hex(note_guid),notebook_guid",
         [](F& f, CTran& t) {
             CItem* n = f.Make(t, 30, AttrDict::NOTE_GROUPSPACENOTES);
             f.Guid(n, AttrDict::NOTE_GROUPSPACENOTE_NOTE_GUID, kNoteGuid);
             return n->GetUid();
         },
         "'3D2C1B0A5F4E71608293A4B5C6D7E8F9'|NULL",
         [](F& f, CTran&, CItem& n) { f.Guid(&n, AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK_GUID, GUID_NULL); },
         "'3D2C1B0A5F4E71608293A4B5C6D7E8F9'|X'00000000000000000000000000000000'"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        UINT uid = 0;
        Commit([&](CTran& t) { uid = c.make(*this, t); });
        ASSERT_NE(uid, 0u);
        EXPECT_EQ(Read(c, uid), Expand(c.afterInsert, uid));
        if (!c.change)
            continue;
        Change(uid, [&](CTran& t, CItem& item) { c.change(*this, t, item); });
        EXPECT_EQ(Read(c, uid), Expand(c.afterChange, uid));
    }
}

TEST_F(ChatSpaceAttrTablesTest, ANoteLinkIsFoundByItsNoteGuidWithoutItsNote)
{
    UINT uid = 0;
    Commit([&](CTran& t) {
        CItem* n = Make(t, 30, AttrDict::NOTE_GROUPSPACENOTES);
        Guid(n, AttrDict::NOTE_GROUPSPACENOTE_NOTE_GUID, kNoteGuid);
        uid = n->GetUid();
    });
    CSQLiteStatement statement(*m_connection, u"SELECT uid, note_uid FROM notegroupspacenote_attr WHERE note_guid = ?");
    ASSERT_EQ(sqlite3_bind_blob(statement, 1, &kNoteGuid, sizeof(GUID), SQLITE_STATIC), SQLITE_OK);
    ASSERT_TRUE(statement.StepRow());
    EXPECT_EQ(ColumnUInt32(statement, 0), uid);
    EXPECT_EQ(sqlite3_column_type(statement, 1), SQLITE_NULL);
}

}  // namespace
