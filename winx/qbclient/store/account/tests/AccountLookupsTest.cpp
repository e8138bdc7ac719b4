// The account's lookups and setters over real items: names in the natural
// order, unique notebook names, the tag tree, shortcuts, business content,
// default notebooks, attachments and limits.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/app/base/program/LimitsValidator.h"

namespace {

using attrtest::CAttrTablesTest;

constexpr UINT kBusiness = 77;

class AccountLookupsTest : public CAttrTablesTest {
protected:
    UINT Notebook(const char16_t* name, double created = 0, UINT flags = 0)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name); },
                      [&](CTran&, CItem& item) {
                          if (created != 0)
                              item.SetDateAttr(Aid(AttrDict::DATE_CREATED), created);
                          if (flags != 0)
                              item.SetUIntAttr(Aid(AttrDict::FLAGS), flags);
                      });
    }
    UINT LinkedNotebook(const char16_t* name, UINT business)
    {
        return Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, name); },
                      [&](CTran&, CItem& item) {
                          if (business)
                              item.SetUIntAttr(Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), business);
                      });
    }
    UINT Tag(const char16_t* name, UINT parent = 0)
    {
        const UINT tag = Create([&](CTran& t) { return m_base.CreateTagItem(t, name); });
        if (parent) {
            EXPECT_TRUE(m_base.SetTagParent(tag, parent));
        }
        return tag;
    }
    UINT Note()
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); });
    }
    void SetBase(AttrDict attr, UINT value)
    {
        Change(m_base.GetBaseItemUid(), [&](CTran&, CItem& base) { base.SetUIntAttr(Aid(attr), value); });
    }
    void SetBaseLong(AttrDict attr, LONGLONG value)
    {
        Change(m_base.GetBaseItemUid(), [&](CTran&, CItem& base) { base.SetLongAttr(Aid(attr), value); });
    }
};

TEST_F(AccountLookupsTest, NamesCompareNaturallyAndUniqueNamesFitTheLimit)
{
    EXPECT_EQ(CQBBase::JoinNamesWithComma({u"Notebook 10", u"notebook 9", u"Notebook 1"}),
              u"Notebook 1, notebook 9, Notebook 10");
    const UINT nine = Notebook(u"Notebook 9");
    const UINT ten = Notebook(u"Notebook 10");
    EXPECT_EQ(m_base.FindNotebookByName(u"notebook 10"), ten);
    EXPECT_EQ(m_base.FindPersonalNotebookByName(u"NOTEBOOK 9"), nine);
    EXPECT_EQ(m_base.GetFirstStackNotebook({u"", 0}), 0u);

    Notebook(u"Trip");
    Notebook(u"Trip [2]");
    CString name = u"Trip";
    ASSERT_TRUE(m_base.MakeUniquePersonalNotebookName(name));
    EXPECT_EQ(name, u"Trip [3]");
    name = u"Fresh";
    ASSERT_TRUE(m_base.MakeUniquePersonalNotebookName(name));
    EXPECT_EQ(name, u"Fresh");

    ASSERT_EQ(CLimitsValidator::GetNotebookNameLenMax(), 100);
    const CString longName(std::u16string(100, u'x').c_str());
    Notebook(longName);
    name = longName;
    ASSERT_TRUE(m_base.MakeUniquePersonalNotebookName(name));
    EXPECT_EQ(name, CString((std::u16string(96, u'x') + u" [2]").c_str()));
    // A cut that would split a surrogate pair takes the whole character.
    const CString emoji((std::u16string(95, u'y') + u"\U0001F600" + u"yyy").c_str());
    Notebook(emoji);
    name = emoji;
    ASSERT_TRUE(m_base.MakeUniquePersonalNotebookName(name));
    EXPECT_EQ(name, CString((std::u16string(95, u'y') + u" [2]").c_str()));
}

TEST_F(AccountLookupsTest, TagTreeAndPath)
{
    const UINT travel = Tag(u"Travel");
    const UINT italy = Tag(u"Italy", travel);
    const UINT rome = Tag(u"Rome", italy);
    CString path;
    ASSERT_TRUE(m_base.GetTagPathText(rome, path));
    EXPECT_EQ(path, u"Travel Italy Rome");
    EXPECT_EQ(m_base.GetTagDepth(rome), 2u);
    EXPECT_EQ(m_base.GetTagDepth(travel), 0u);
    EXPECT_EQ(m_base.GetTagParent(italy), travel);
    // A tag cannot go below itself or its descendants.
    EXPECT_FALSE(m_base.SetTagParent(travel, rome));
    EXPECT_FALSE(m_base.SetTagParent(travel, travel));
    ASSERT_TRUE(m_base.SetTagParent(italy, 0));
    ASSERT_TRUE(m_base.GetTagPathText(rome, path));
    EXPECT_EQ(path, u"Italy Rome");
    EXPECT_EQ(m_base.FindTagByName(u"rome"), rome);

    // The tags of notes, each once.
    const UINT a = Note();
    const UINT b = Note();
    ASSERT_TRUE(m_base.SetNoteTags(a, {rome, italy}, 0));
    ASSERT_TRUE(m_base.SetNoteTags(b, {rome}, 0));
    CUidVector tags;
    ASSERT_TRUE(m_base.GetNotesTags({a, b, a}, tags));
    EXPECT_EQ(tags.GetCount(), 2u);
    EXPECT_TRUE(tags.Contains(rome) && tags.Contains(italy));
}

TEST_F(AccountLookupsTest, ShortcutsComeBackInPositionOrder)
{
    const UINT n0 = Note();
    const UINT n1 = Note();
    const UINT n2 = Note();
    const UINT list = Aid(AttrDict::SHORTCUT_ITEMS);
    Change(list, [&](CTran& t, CItem& item) {
        for (const auto& [position, note] : {std::pair{0u, n0}, std::pair{2u, n2}, std::pair{1u, n1}})
            ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::SHORTCUT_ITEM), (position << 16) | 0x10, note, true));
    });
    std::vector<UINT> targets;
    ASSERT_TRUE(m_base.GetShortcutTargets(targets));
    EXPECT_EQ(targets, (std::vector<UINT>{n0, n1, n2}));

    // A target that cannot be linked takes no position.
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.SetShortcutsInTran(t, {n2, 0x7FFFFFF0, n0}, 46000.5)); });
    targets.clear();
    ASSERT_TRUE(m_base.GetShortcutTargets(targets));
    EXPECT_EQ(targets, (std::vector<UINT>{n2, n0}));
    EXPECT_EQ(Rows("SELECT afl >> 16 FROM attrs WHERE uid = " + std::to_string(list) +
                   " AND aid = " + std::to_string(Aid(AttrDict::SHORTCUT_ITEM)) + " ORDER BY afl"),
              "0\n1");
}

TEST_F(AccountLookupsTest, BusinessContentAndDefaultNotebooks)
{
    SetBase(AttrDict::BUSINESS_ID, kBusiness);
    const UINT ours = LinkedNotebook(u"Plans", kBusiness);
    const UINT theirs = LinkedNotebook(u"Plans", kBusiness + 1);
    std::vector<UINT> notebooks;
    ASSERT_TRUE(m_base.GetBusinessLinkedNotebooks(notebooks));
    EXPECT_EQ(notebooks, std::vector<UINT>{ours});
    EXPECT_EQ(m_base.FindBusinessLinkedNotebookByName(u"plans"), ours);
    notebooks.clear();
    ASSERT_TRUE(m_base.GetNonBusinessLinkedNotebooks(notebooks));
    EXPECT_EQ(notebooks, std::vector<UINT>{theirs});
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        EXPECT_EQ(m_base.FindBusinessLinkedNotebookByNameInTran(tran, u"PLANS"), ours);
    }

    // The oldest personal notebook is the fallback default; strict asks for the flag.
    const UINT newer = Notebook(u"newer", 46000);
    const UINT older = Notebook(u"older", 45000);
    Notebook(u"undated");
    EXPECT_EQ(m_base.GetDefaultNotebook(false), older);
    EXPECT_EQ(m_base.GetDefaultNotebook(true), 0u);
    ASSERT_TRUE(m_base.SetDefaultNotebook(newer));
    EXPECT_EQ(m_base.GetDefaultNotebook(true), newer);
    ASSERT_TRUE(m_base.SetDefaultNotebook(older));
    EXPECT_EQ(m_base.GetFlags(newer, Aid(AttrDict::FLAGS)) & 1, 0u);
    EXPECT_FALSE(m_base.SetDefaultNotebook(ours));  // not a personal notebook

    Change(ours, [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::NOTEBOOK_RESTRICTIONS), 0x2); });
    EXPECT_FALSE(m_base.SetDefaultBusinessNotebook(ours));
    EXPECT_EQ(m_base.GetDefaultBusinessNotebook(false), 0u);
}

TEST_F(AccountLookupsTest, AttachmentsAreFoundByTheUnbracedGuid)
{
    const GUID guid = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
    const UINT attachment = Create([&](CTran& t) { return m_base.CreateAttachmentItem(t, u"a"); },
                                   [&](CTran&, CItem& a) { a.SetGuidAttr(Aid(AttrDict::ATTACHMENT_GUID), &guid); });
    std::vector<UINT> found{42};
    ASSERT_TRUE(m_base.GetAttachmentUids(guid, found));
    EXPECT_EQ(found, (std::vector<UINT>{42, attachment}));
    const GUID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    EXPECT_FALSE(m_base.GetAttachmentUids(other, found));
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(AccountLookupsTest, LimitsFallBackToTheServiceDefaults)
{
    EXPECT_EQ(m_base.GetUserNotebookCountMax(), 250u);
    EXPECT_EQ(m_base.GetUserNoteCountMax(), 100000u);
    EXPECT_EQ(m_base.GetUserTagCountMax(), 100000u);
    EXPECT_EQ(m_base.GetUserSavedSearchesMax(), 100u);
    EXPECT_EQ(m_base.GetNoteTagCountMax(), 100u);
    EXPECT_EQ(m_base.GetNoteResourceCountMax(), 1000u);
    EXPECT_EQ(m_base.GetUserWorkspaceCountMax(), 0u);
    EXPECT_EQ(m_base.GetUserLinkedNotebookMax(), 100u);
    EXPECT_EQ(m_base.GetMaxNoteSizeForItem(0), 26214400u);
    SetBase(AttrDict::USERNOTEBOOKCOUNTMAX, 0);  // a stored 0 is no limit of its own
    EXPECT_EQ(m_base.GetUserNotebookCountMax(), 250u);

    SetBase(AttrDict::BUSINESS_ID, kBusiness);
    const UINT business = LinkedNotebook(u"b", kBusiness);
    const UINT shared = LinkedNotebook(u"s", 0);
    const UINT personal = Notebook(u"p");
    SetBaseLong(AttrDict::NOTESIZEMAX, 5000000000LL);
    struct Case {
        UINT notebook;
        UINT expected;
    };
    for (const Case& c : {Case{personal, 4294967295u}, Case{shared, 4294967295u}, Case{business, 26214400u}}) {
        EXPECT_EQ(m_base.GetMaxNoteSizeForNotebook(c.notebook), c.expected) << c.notebook;
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        EXPECT_EQ(m_base.GetMaxNoteSizeForNotebookInTran(tran, c.notebook), c.expected) << c.notebook;
    }
    Change(shared, [&](CTran&, CItem& item) {
        item.SetLongAttr(Aid(AttrDict::LINKEDNOTEBOOK_OWNERLIMITS_NOTESIZEMAX), 1000);
    });
    EXPECT_EQ(m_base.GetMaxNoteSizeForNotebook(shared), 1000u);

    SetBase(AttrDict::USER_SERVICELEVEL, 30);
    EXPECT_EQ(m_base.GetUserLinkedNotebookMax(), 1000u);
    EXPECT_EQ(m_base.GetMaxResourceSizeForItem(0), 314572800u);
    CloseDatabase();
    EXPECT_TRUE(m_base.IsTier2OrClosed());
    Open(0);
}

TEST_F(AccountLookupsTest, RemindersAndStacks)
{
    const UINT notebook = Notebook(u"nb");
    std::vector<UINT> notes;
    for (double order : {3.5, 2.0, 0.0}) {
        const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); },
                                 [&](CTran& t, CItem& n) {
                                     t.AddLink(&n, Aid(AttrDict::NOTEBOOK), 0x90, notebook, true);
                                 });
        if (order != 0) {
            EXPECT_TRUE(m_base.SetNoteReminder(note, order, 46000 + order, 0));
        }
        notes.push_back(note);
    }
    std::vector<UINT> found;
    ASSERT_TRUE(m_base.GetNotebookReminderNotes(notebook, 0, found));
    EXPECT_EQ(found, (std::vector<UINT>{notes[0], notes[1]}));
    found.clear();
    ASSERT_TRUE(m_base.GetNotebookReminderNotes(notebook, 2.0, found));
    EXPECT_EQ(found, std::vector<UINT>{notes[1]});
    EXPECT_EQ(m_base.GetMaxReminderOrder(notebook), 3.5);
    EXPECT_EQ(m_base.GetMaxReminderOrder(Notebook(u"empty")), 0.0);
    EXPECT_TRUE(m_base.AnyNoteHasReminder({notes[2], notes[1]}));
    EXPECT_FALSE(m_base.AnyNoteHasReminder({notes[2]}));

    // A stack named by a personal and a linked notebook: the views see the linked one only.
    const UINT linked = LinkedNotebook(u"Zeta", 0);
    const UINT personal = Notebook(u"Alpha");
    for (UINT uid : {linked, personal})
        Change(uid, [&](CTran&, CItem& item) { item.SetTextAttr(Aid(AttrDict::NOTEBOOK_STACK), u"Trips"); });
    found.clear();
    ASSERT_TRUE(m_base.GetStackNotebooks({u"Trips", 0}, found));
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    ASSERT_TRUE(m_base.GetStackNotebooks({u"Trips", 1}, found));
    EXPECT_EQ(found, std::vector<UINT>{linked});
    EXPECT_EQ(m_base.GetFirstStackNotebook({u"Trips", 0}), personal);
    EXPECT_TRUE(m_base.HasLinkedNotebookStack(u"TRIPS"));
    std::vector<CString> stacks;
    ASSERT_TRUE(m_base.GetLinkedNotebookStackList(stacks));
    EXPECT_EQ(stacks, std::vector<CString>{u"Trips"});
}

TEST_F(AccountLookupsTest, ThreadParticipantsText)
{
    SetBase(AttrDict::SYNC_USERID, 500);
    const auto identity = [&](const char16_t* name, UINT userId) {
        return Create([&](CTran& t) { return m_base.CreateIdentityItem(t, name); },
                      [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::IDENTITY_USERID), userId); });
    };
    const auto thread = [&](std::vector<UINT> participants) {
        return Create([&](CTran& t) { return m_base.CreateThreadItem(t, u"t", nullptr, 0); },
                      [&](CTran& t, CItem& item) {
                          for (UINT p : participants)
                              t.AddLink(&item, Aid(AttrDict::THREAD_PARTICIPANTS), 0xD0, p, true);
                      });
    };
    const UINT self = identity(u"Me", 500);
    const UINT busy = thread({identity(u"b", 1), identity(u"A", 2), identity(u"c", 3), self, identity(u"", 4)});
    CString text;
    ASSERT_TRUE(m_base.GetThreadParticipantsText(busy, text, true));
    EXPECT_EQ(text, u"A, b, c");
    ASSERT_TRUE(m_base.GetThreadParticipantsText(busy, text, false));
    EXPECT_EQ(text, u"A, b, c, Me");
    ASSERT_TRUE(m_base.GetThreadParticipantsText(thread({self}), text, true));
    EXPECT_EQ(text, u"Me");
}

TEST_F(AccountLookupsTest, ThreadMessagesMoveWithTheirLinks)
{
    const auto thread = [&] { return Create([&](CTran& t) { return m_base.CreateThreadItem(t, u"t", nullptr, 0); }); };
    const UINT from = thread();
    const UINT to = thread();
    std::vector<UINT> messages;
    for (int i = 0; i < 2; ++i) {
        messages.push_back(Create([&](CTran& t) { return m_base.CreateMessageItem(t, u"m"); },
                                  [&](CTran& t, CItem& m) {
                                      t.AddLink(&m, Aid(AttrDict::MESSAGE_THREAD), 0x90, from, true);
                                  }));
    }
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.MoveThreadMessagesInTran(t, from, to)); });
    std::vector<UINT> moved;
    EXPECT_FALSE(m_base.CBase::GetLinks(from, Aid(AttrDict::MESSAGE_THREAD), 0x60, moved));
    ASSERT_TRUE(m_base.CBase::GetLinks(to, Aid(AttrDict::MESSAGE_THREAD), 0x60, moved));
    EXPECT_EQ(moved, messages);
    EXPECT_EQ(m_base.GetFirstLink(messages[0], Aid(AttrDict::MESSAGE_THREAD), 0x90), to);
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.MoveThreadMessagesInTran(t, from, to)); });  // nothing left to move
}

}  // namespace
