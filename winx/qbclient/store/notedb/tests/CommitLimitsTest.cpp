// The checks of a commit on a real note database: the service's limits
// refuse a commit with a subject code and a readable message and write
// nothing; records whose owner went in the commit go with it.

#include "qbclient/store/tests/AttrTablesFixture.h"

namespace {

using attrtest::CAttrTablesTest;

class CommitLimitsTest : public CAttrTablesTest {
protected:
    // Commits `change`; false with the transaction's failure code and text.
    bool TryCommit(const std::function<void(CTran&)>& change, DWORD& code, CString& text)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        change(tran);
        const bool committed = tran.Commit();
        code = tran.GetLimitFailureCode();
        text = tran.GetErrorText();
        return committed;
    }
    UINT TagCount() { return static_cast<UINT>(std::stoul(Rows("SELECT COUNT(*) FROM tag_attr"))); }
};

TEST_F(CommitLimitsTest, TheTagBeyondTheAccountsMaximumIsRefused)
{
    Commit([&](CTran& t) {
        m_base.LoadBaseItem(t)->SetUIntAttr(Aid(AttrDict::USERTAGCOUNTMAX), 250);
        for (int i = 0; i < 250; ++i) {
            CString name;
            name.Format(u"tag %d", i);
            ASSERT_NE(m_base.CreateTagItem(t, name.GetString()), nullptr);
        }
    });
    DWORD code = 0;
    CString text;
    EXPECT_FALSE(TryCommit([&](CTran& t) { m_base.CreateTagItem(t, u"one more"); }, code, text));
    EXPECT_EQ(code, 0x20004u);
    EXPECT_TRUE(text == u"Too many tags 251, max is 250") << text.ToUtf8();
    EXPECT_EQ(CBaseLastError::GetError(), BaseError::TRAN_LIMIT_CHECK_FAILED);
    EXPECT_EQ(TagCount(), 250u);

    Commit([&](CTran& t) { m_base.LoadBaseItem(t)->SetUIntAttr(Aid(AttrDict::USERTAGCOUNTMAX), 251); });
    EXPECT_TRUE(TryCommit([&](CTran& t) { m_base.CreateTagItem(t, u"one more"); }, code, text));
    EXPECT_EQ(TagCount(), 251u);
}

TEST_F(CommitLimitsTest, NamesAndContentAreValidated)
{
    const CString longName(u'x', 101);
    const struct {
        std::function<void(CTran&)> change;
        DWORD code;
        CString text;
    } cases[] = {
        {[&](CTran& t) { m_base.CreateTagItem(t, u"a,b"); }, 0x10005, u"Tag \"a,b\" problem: has invalid characters"},
        {[&](CTran& t) { m_base.CreateNotebookItem(t, longName.GetString()); }, 0x60003,
         u"Notebook name \"" + longName + u"\" problem: too long"},
        {[&](CTran& t) {
             CItem* note = m_base.CreateNote(t, u"empty", nullptr, 0);
             note->ReplaceAttr(CreateAttr(m_base.GetContentAttrUid(), TypedAttrAfl(1, atText), 0, "", 0));
             note->MarkChanged();
         },
         0xD0001, u"Note \"empty\" is missing content"},
    };
    for (const auto& c : cases) {
        DWORD code = 0;
        CString text;
        EXPECT_FALSE(TryCommit(c.change, code, text));
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(text == c.text) << text.ToUtf8();
    }
}

TEST_F(CommitLimitsTest, RecordsWhoseOwnerWentGoWithIt)
{
    UINT note = 0;
    UINT resource = 0;
    UINT linkedTag = 0;
    Commit([&](CTran& t) {
        CItem* created = m_base.CreateNote(t, u"n", nullptr, 2);
        note = created->GetUid();
        resource = m_base.CreateResource(t, created, u"r", "data", 4)->GetUid();
        CItem* tag = m_base.CreateLinkedTagItem(t, u"linked", 0);
        ASSERT_NE(tag, nullptr);
        linkedTag = tag->GetUid();
        ASSERT_NE(t.AddLink(created, Aid(AttrDict::CATEGORY), 0xD0, linkedTag), nullptr);
    });
    Commit([&](CTran& t) { ASSERT_TRUE(t.RemoveLinkTarget(t.GetItem(note), Aid(AttrDict::CATEGORY), 0xD0, linkedTag)); });
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM items WHERE uid = " + std::to_string(linkedTag)), "0")
        << "a linked tag without notes goes";

    Commit([&](CTran& t) { ASSERT_TRUE(m_base.DeleteItem(t, note, nullptr)); });
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM items WHERE uid = " + std::to_string(resource)), "0")
        << "the resource of a deleted note goes";
}

}  // namespace
