// What a commit of the note database keeps in step: note details, the fts
// index, the storage form of resource data, the upload quota, the notebook
// rule, merges of the base item and the listeners.

#include "qbclient/store/notedb/NoteDetailsScanner.h"
#include "qbclient/store/tests/AttrTablesFixture.h"

#include <stdexcept>

namespace {

using attrtest::CAttrTablesTest;

const char16_t* const kShopping = u"<qb-note>Shopping list<div>milk</div></qb-note>";

class CommitUpkeepTest : public CAttrTablesTest {
protected:
    UINT Notebook(const char16_t* name = u"Notebook")
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name); });
    }
    // A note in a notebook with the content, committed with `options`.
    UINT NoteWith(const char16_t* qbml, DWORD options = 0, const GUID* guid = nullptr)
    {
        const UINT notebook = Notebook();
        m_commitFlags = options;
        const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, nullptr, guid, 0); },
                                 [&](CTran& t, CItem& item) {
                                     ASSERT_TRUE(m_base.MoveNoteToNotebook(t, &item, notebook, nullptr));
                                     ASSERT_TRUE(m_base.SetNoteContent(&item, qbml));
                                 });
        m_commitFlags = 0;
        return note;
    }
    std::string FtsText(UINT uid, UINT kind)
    {
        return Rows("SELECT f.text FROM fts f JOIN fts_aux a ON f.rowid = a.rowid WHERE a.uid = " +
                    std::to_string(uid) + " AND a.type = " + std::to_string(kind));
    }
};

TEST_F(CommitUpkeepTest, ContentGivesTitleAndDetailBits)
{
    struct Case {
        const char16_t* qbml;
        DWORD options;
        const char* title;
        UINT quality;
        UINT bits;
    };
    const Case cases[] = {
        {kShopping, 0, "Shopping list", 1, 0},
        {u"<qb-note>a<qb-todo checked=\"true\"/><qb-todo/></qb-note>", 0, "a", 1, 0x300},
        {u"<qb-note>b<qb-crypt>x</qb-crypt></qb-note>", 0, "b", 1, 0x800},
        {u"<qb-note>c<qb-todo checked=\"true\"/><qb-todo/></qb-note>", QBBASE_COMMIT_NO_CONTENT_UPDATES, "", 0, 0},
    };
    for (const Case& c : cases) {
        const UINT note = NoteWith(c.qbml, c.options);
        EXPECT_EQ(m_base.GetItemLabel(note).ToUtf8(), c.title);
        EXPECT_EQ(m_base.GetStoredTitleQuality(note), c.quality);
        EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::FLAGS)) & 0xB00, c.bits);
    }
}

TEST_F(CommitUpkeepTest, ATypedTitleStaysAndAnEmptiedOneFollowsTheContent)
{
    const UINT note = NoteWith(kShopping);
    Change(note, [&](CTran&, CItem& item) { item.SetTextAttr(0, u"My own"); });
    EXPECT_EQ(m_base.GetStoredTitleQuality(note), 0u);
    EXPECT_NE(m_base.GetUInt(note, Aid(AttrDict::FLAGS)) & NOTE_FLAG_OWN_TITLE, 0u);
    Change(note, [&](CTran&, CItem& item) { m_base.SetNoteContent(&item, u"<qb-note>Other words</qb-note>"); });
    EXPECT_EQ(m_base.GetItemLabel(note), CString(u"My own"));
    Change(note, [&](CTran&, CItem& item) { item.SetTextAttr(0, u""); });
    EXPECT_EQ(m_base.GetItemLabel(note), CString(u"Other words"));
    EXPECT_EQ(m_base.GetStoredTitleQuality(note), 1u);
    EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::FLAGS)) & NOTE_FLAG_OWN_TITLE, 0u);
}

TEST_F(CommitUpkeepTest, TheFeedKeepsTheFtsTablesInStep)
{
    const UINT note = NoteWith(kShopping);
    EXPECT_EQ(Rows("SELECT a.uid, a.type FROM fts f JOIN fts_aux a ON f.rowid = a.rowid WHERE f.text MATCH 'milk'"),
              std::to_string(note) + "|1");
    EXPECT_EQ(FtsText(note, 2), "Shopping list");

    UINT alpha = 0;
    Commit([&](CTran& t) {
        alpha = m_base.CreateTagItem(t, u"Alpha")->GetUid();
        const UINT beta = m_base.CreateTagItem(t, u"Beta")->GetUid();
        ASSERT_TRUE(m_base.AddTagsToNote(t, note, {alpha, beta}, 0));
    });
    EXPECT_EQ(FtsText(note, 3), "Alpha \xCE\xBC\xCE\xBC\xCE\xBC Beta");
    Change(alpha, [&](CTran&, CItem& tag) { tag.SetTextAttr(0, u"Gamma"); });
    EXPECT_EQ(FtsText(note, 3), "Gamma \xCE\xBC\xCE\xBC\xCE\xBC Beta");

    // Option 0x10 leaves both tables as they are.
    const std::string before = Rows("SELECT count(*) FROM fts") + Rows("SELECT count(*) FROM fts_aux");
    m_commitFlags = QBBASE_COMMIT_NO_TAS_INDEX;
    Change(note, [&](CTran&, CItem& item) { item.SetTextAttr(0, u"Renamed"); });
    m_commitFlags = 0;
    EXPECT_EQ(Rows("SELECT count(*) FROM fts") + Rows("SELECT count(*) FROM fts_aux"), before);
    EXPECT_EQ(FtsText(note, 2), "Shopping list");

    // Replaced and deleted texts leave no detached rows behind.
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.DeleteItem(t, note, nullptr)); });
    EXPECT_EQ(Rows("SELECT count(*) FROM fts_aux WHERE uid = 0"), "0");
    EXPECT_EQ(Rows("SELECT count(*) FROM fts_aux WHERE uid = " + std::to_string(note)), "0");
}

TEST_F(CommitUpkeepTest, InlineDataAtTheLimitMovesToTheResourcesTable)
{
    const UINT note = NoteWith(kShopping);
    const auto addResource = [&](UINT size) {
        const std::string bytes(size, 'r');
        return Create([&](CTran& t) {
            return m_base.CreateResourceForNote(t, note, u"r.bin", bytes.data(), static_cast<UINT>(bytes.size()));
        });
    };
    const UINT data = Aid(AttrDict::RESOURCE_DATA);
    const UINT large = addResource(2000);
    EXPECT_EQ(Rows("SELECT uid, length(data) FROM resources"), std::to_string(large) + "|2000");
    EXPECT_EQ(Rows("SELECT afl FROM attrs WHERE uid = " + std::to_string(large) + " AND aid = " + std::to_string(data)),
              "6");
    // Shrunk below the limit: inline again, and its row goes.
    Change(large, [&](CTran&, CItem& item) { item.SetBlobAttr(data, std::string(500, 's').data(), 500); });
    EXPECT_EQ(Rows("SELECT count(*) FROM resources"), "0");
    EXPECT_EQ(Rows("SELECT afl FROM attrs WHERE uid = " + std::to_string(large) + " AND aid = " + std::to_string(data)),
              "4");
    CBuffer read;
    ASSERT_TRUE(m_base.GetResourceData(large, read));
    EXPECT_EQ(read.GetSize(), 500u);
}

class ExceptionListener : public CQBBase::ICallback {
public:
    void OnBaseException(CTran*, DWORD, const char16_t* message, DWORD severity) override
    {
        messages.push_back(CString(message).ToUtf8() + " " + std::to_string(severity));
    }
    std::vector<std::string> messages;
};

TEST_F(CommitUpkeepTest, ANoteThatLosesItsNotebookIsRefused)
{
    const UINT note = NoteWith(kShopping);
    ExceptionListener listener;
    m_base.AddCallback(&listener);
    for (const DWORD options : {DWORD{0}, QBBASE_COMMIT_SYNC}) {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran t(&m_base);
        CItem* item = t.GetItem(note);
        ASSERT_NE(item, nullptr);
        item->DeleteAttrs(Aid(AttrDict::NOTEBOOK));
        EXPECT_FALSE(t.Commit(options));
        EXPECT_EQ(CBaseLastError::GetError(), options ? BaseError::TRAN_SYNC_ERROR : BaseError::INTERNAL_ERROR);
    }
    m_base.RemoveCallback(&listener);
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0].rfind("CQBBase::FixNoteAttributes: note=\"Shopping list\" (" + std::to_string(note) +
                                             "), GUID={",
                                         0),
              0u)
        << listener.messages[0];
    EXPECT_NE(listener.messages[0].find("}: notebook is set to 0 2"), std::string::npos) << listener.messages[0];
    EXPECT_NE(m_base.GetNoteNotebook(note), 0u);
}

TEST_F(CommitUpkeepTest, UploadQuotaCountsWhatANoteGrewBy)
{
    const GUID guid = {0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    const auto content = [](size_t length) {
        const std::u16string frame = u"<qb-note></qb-note>";
        return u"<qb-note>" + std::u16string(length - frame.size(), u'q') + u"</qb-note>";
    };
    const UINT note = NoteWith(content(800).c_str(), 0, &guid);
    const UINT delta = Aid(AttrDict::QUOTAHITDELTA);
    const auto setContent = [&](size_t length) {
        Change(note, [&](CTran&, CItem& item) { m_base.SetNoteContent(&item, content(length).c_str()); });
        return m_base.GetLong(note, delta);
    };
    EXPECT_EQ(setContent(1000), 200);
    EXPECT_EQ(m_base.GetLong(note, Aid(AttrDict::LASTQUOTAHIT)), 800);
    EXPECT_EQ(setContent(900), 100);
    EXPECT_EQ(setContent(700), 100);
    EXPECT_EQ(m_base.GetPendingUploadBytes(true), 100);

    CSharedLockGuard hold(&m_base.GetLock());
    CTran t(&m_base);
    CItem* item = t.GetItem(note);
    EXPECT_EQ(m_base.SetItemQuotaHitDelta(item, 0), -100);
    EXPECT_EQ(m_base.SetItemQuotaHitDelta(item, 0), 0);
}

TEST_F(CommitUpkeepTest, TransactionsChangingDifferentBaseAttributesBothCommit)
{
    const UINT base = m_base.GetBaseItemUid();
    const auto run = [&](UINT first, UINT second) {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran one(&m_base);
        CTran two(&m_base);
        one.GetItem(base)->SetUIntAttr(first, 11);
        two.GetItem(base)->SetUIntAttr(second, 22);
        EXPECT_TRUE(one.Commit());
        return two.Commit();
    };
    EXPECT_TRUE(run(Aid(AttrDict::SYNC_PERIOD), Aid(AttrDict::MESSAGING_VERSION)));
    EXPECT_EQ(m_base.GetUInt(base, Aid(AttrDict::SYNC_PERIOD)), 11u);
    EXPECT_EQ(m_base.GetUInt(base, Aid(AttrDict::MESSAGING_VERSION)), 22u);
    // The same attribute changed by both: the second cannot be brought up to date.
    EXPECT_FALSE(run(Aid(AttrDict::SYNC_PERIOD), Aid(AttrDict::SYNC_PERIOD)));
    EXPECT_EQ(m_base.GetUInt(base, Aid(AttrDict::SYNC_PERIOD)), 11u);
}

class ThrowingListener : public CQBBase::ICallback {
public:
    void OnBaseTranCommitted(CTran*, DWORD) override
    {
        ++calls;
        throw std::runtime_error("listener fault");
    }
    int calls = 0;
};

TEST_F(CommitUpkeepTest, AListenerThatThrowsDoesNotFailTheCommit)
{
    ThrowingListener first;
    ThrowingListener second;
    m_base.AddCallback(&first);
    m_base.AddCallback(&second);
    const UINT notebook = Notebook();
    m_base.RemoveCallback(&first);
    m_base.RemoveCallback(&second);
    EXPECT_NE(notebook, 0u);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

class SelfRemovingListener : public CQBBase::ICallback {
public:
    explicit SelfRemovingListener(CQBBase& base) : m_base(base) {}
    void OnBaseTranCommitted(CTran*, DWORD) override
    {
        ++calls;
        m_base.RemoveCallback(this);
        removedDuringDelivery = m_base.IsRemovedListener(this);
    }
    int calls = 0;
    bool removedDuringDelivery = false;

private:
    CQBBase& m_base;
};

TEST_F(CommitUpkeepTest, AListenerRemovedDuringADeliveryHearsNoMore)
{
    SelfRemovingListener listener(m_base);
    m_base.AddCallback(&listener);
    Notebook();
    Notebook();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.removedDuringDelivery);
    EXPECT_FALSE(m_base.IsRemovedListener(&listener));
}

TEST_F(CommitUpkeepTest, UnreadThreadsAndRemovalCounters)
{
    const UINT thread = Create([&](CTran& t) { return m_base.CreateThreadItem(t, u"chat", nullptr, 0); },
                               [&](CTran&, CItem& item) {
                                   item.SetLongAttr(Aid(AttrDict::THREAD_LASTREADMESSAGEID), 10);
                                   item.SetLongAttr(Aid(AttrDict::THREAD_MAXMESSAGEID), 12);
                               });
    EXPECT_EQ(m_base.GetUInt(thread, Aid(AttrDict::FLAGS)) & 1u, 1u);
    Change(thread, [&](CTran&, CItem& item) { item.SetLongAttr(Aid(AttrDict::THREAD_LASTREADMESSAGEID), 12); });
    EXPECT_EQ(m_base.GetUInt(thread, Aid(AttrDict::FLAGS)) & 1u, 0u);

    const UINT note = NoteWith(kShopping);
    UINT tags[2] = {};
    Commit([&](CTran& t) {
        tags[0] = m_base.CreateTagItem(t, u"one")->GetUid();
        tags[1] = m_base.CreateTagItem(t, u"two")->GetUid();
        ASSERT_TRUE(m_base.AddTagsToNote(t, note, {tags[0], tags[1]}, 0));
    });
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.RemoveTagsFromNote(t, note, {tags[0]}, 0)); });
    EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::SYNC_REQUIRED)), 0u);
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.RemoveTagsFromNote(t, note, {tags[1]}, 0)); });
    EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::SYNC_REQUIRED)), 1u);
}

}  // namespace
