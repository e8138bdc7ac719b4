// Several processes on one database file: the main program, the scripting
// tool and the clipper open it at once. Each test starts its own program
// again as the other process (testing/ChildProcess.h) and works on real
// files in a folder both share.

#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "qbclient/core/threads/Lock.h"

#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using coralink::testing::ChildFolder;
using coralink::testing::ChildRole;
using coralink::testing::RunChild;
using coralink::testing::StartChild;
using coralink::testing::WaitForChild;

namespace {

constexpr UINT kNoteType = 1;
constexpr UINT kTagType = 2;
constexpr UINT kTitleAid = 0;
constexpr UINT kLinkAid = 3;
constexpr UINT kLinkAfl = 0x50;
constexpr UINT kColourAid = 9;

// The folder the processes share: the parent's test folder.
std::string SharedFolder()
{
    return ChildRole().empty() ? storetest::TestDir() : ChildFolder();
}

std::string SharedFile(const std::string& name)
{
    return SharedFolder() + "/" + name;
}

std::string Query(const std::string& file, const std::string& sql)
{
    return storetest::RunSqliteTool(file, sql);
}

// The stored bytes of a link holding `uids`, as hex() writes them.
std::string LinkHex(const std::vector<UINT>& uids)
{
    std::string hex;
    char byte[3];
    for (UINT uid : uids) {
        for (int shift = 0; shift < 32; shift += 8) {
            std::snprintf(byte, sizeof byte, "%02X", (uid >> shift) & 0xFF);
            hex += byte;
        }
    }
    return hex + "\n";
}

// Runs `change` on the item in a new transaction and commits it.
bool ChangeAndCommit(CBase& base, UINT uid, const std::function<void(CTran&, CItem&)>& change, DWORD flags = 0)
{
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    CItem* item = tran.GetItem(uid);
    if (!item)
        return false;
    change(tran, *item);
    return tran.Commit(flags | TRAN_COMMIT_NO_HOOKS);
}

// ---- an item held here while another process commits a change to it ----

class HeldItemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(CString(File().c_str()), BASE_OPEN_CREATE)); }

    static std::string File() { return SharedFile("held.lnb"); }

    // Items 0..3 are link targets; the last is X, titled "x", linked to the
    // first target.
    void StoreFixture()
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        for (int i = 0; i < 5; ++i) {
            CItem* item = tran.CreateItem(GUID_NULL, kNoteType);
            ASSERT_NE(item, nullptr);
            item->SetTextAttr(kTitleAid, u"x");
            m_uids.push_back(item->GetUid());
        }
        ASSERT_TRUE(tran.AddLink(tran.GetItem(X()), kLinkAid, kLinkAfl, m_uids[0]));
        ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS)) << tran.GetErrorText().ToUtf8();
    }
    UINT X() const { return m_uids.back(); }
    std::string XLink()
    {
        return Query(File(), "SELECT hex(data) FROM attrs WHERE uid = " + std::to_string(X()) +
                                 " AND aid = 3 AND afl = 80");
    }
    std::string XText(UINT aid)
    {
        return Query(File(), "SELECT CAST(data AS TEXT) FROM attrs WHERE uid = " + std::to_string(X()) +
                                 " AND aid = " + std::to_string(aid));
    }

    CBase m_base;
    std::vector<UINT> m_uids;
};

// The other process, given the uids: X is the last of them.
std::vector<UINT> FixtureUids(CBase& base)
{
    std::vector<UINT> uids;
    CSharedLockGuard hold(base.GetLock());
    CSQLiteConnectionRef connection(base);
    CSQLiteStatement statement(connection, u"SELECT uid FROM items ORDER BY uid");
    statement.FetchUids(uids, 0);
    return uids;
}

TEST_F(HeldItemTest, AChangeCommittedElsewhereWhileTheItemIsHeldIsMergedNotLost)
{
    if (ChildRole() == "writer") {
        const std::vector<UINT> uids = FixtureUids(m_base);
        ASSERT_EQ(uids.size(), 5u);
        EXPECT_TRUE(ChangeAndCommit(m_base, uids[4], [&](CTran& tran, CItem& x) {
            EXPECT_TRUE(tran.AddLink(&x, kLinkAid, kLinkAfl, uids[2]));
            EXPECT_TRUE(x.SetTextAttrA(kColourAid, "green"));
        }));
        return;
    }
    StoreFixture();
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    CItem* x = tran.GetItem(X());
    ASSERT_NE(x, nullptr);
    std::vector<UINT> read;
    ASSERT_TRUE(x->GetLinks(kLinkAid, kLinkAfl, read));  // read before the other commit

    ASSERT_EQ(RunChild("writer", SharedFolder()), 0);

    ASSERT_TRUE(tran.AddLink(x, kLinkAid, kLinkAfl, m_uids[3]));
    ASSERT_TRUE(x->SetTextAttr(kTitleAid, u"mine"));
    ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS)) << tran.GetErrorText().ToUtf8();

    EXPECT_EQ(XLink(), LinkHex({m_uids[0], m_uids[2], m_uids[3]}));
    EXPECT_EQ(XText(kColourAid), "green\n");
    EXPECT_EQ(XText(kTitleAid), "mine\n");
}

TEST_F(HeldItemTest, AnItemChangedOnBothSidesFailsTheCommitWithTheConflictCode)
{
    struct Case {
        const char* role;  // what the other process does
        bool killHere;     // this side kills the item instead of retitling it
        const char* text;
    };
    const Case cases[] = {
        {"retitle", false, "Can't sync (0x0101) updated uid="},
        {"kill", false, "Can't sync (0x0201) deleted uid="},
        {"retitle", true, "Can't sync (0x0103) updated uid="},
    };
    if (ChildRole() == "retitle" || ChildRole() == "kill") {
        const UINT x = FixtureUids(m_base).back();
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        if (ChildRole() == "retitle")
            ASSERT_TRUE(tran.GetItem(x)->SetTextAttr(kTitleAid, u"theirs"));
        else
            ASSERT_TRUE(tran.KillItemByUid(x));
        EXPECT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS));
        return;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        StoreFixture();
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        CItem* x = tran.GetItem(X());
        ASSERT_NE(x, nullptr);
        CString title;
        ASSERT_TRUE(x->GetTextAttr(kTitleAid, title));  // what this side's change is based on
        ASSERT_EQ(RunChild(c.role, SharedFolder()), 0);

        if (c.killHere)
            ASSERT_TRUE(tran.KillItem(x));
        else
            ASSERT_TRUE(x->SetTextAttr(kTitleAid, u"mine"));
        EXPECT_FALSE(tran.Commit(TRAN_COMMIT_NO_HOOKS));
        EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::TRAN_SYNC_ERROR));
        EXPECT_EQ(tran.GetErrorText().ToUtf8().rfind(c.text, 0), 0u) << tran.GetErrorText().ToUtf8();
        // What the other process committed stands.
        EXPECT_EQ(XText(kTitleAid), std::string(c.role) == "kill" ? "" : "theirs\n");
        m_uids.clear();
    }
}

// ---- two writers at once ----

// Commits items one by one for `duration` with `flags`; the number of
// commits that failed.
int CommitItemsFor(CBase& base, std::chrono::milliseconds duration, DWORD flags, std::vector<UINT>& committed)
{
    int failed = 0;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        CItem* item = tran.CreateItem(GUID_NULL, kNoteType);
        if (!item || !item->SetTextAttr(kTitleAid, u"written")) {
            ++failed;
            continue;
        }
        const UINT uid = item->GetUid();
        if (tran.Commit(flags))
            committed.push_back(uid);
        else
            ++failed;
    }
    return failed;
}

TEST(TwoWritersTest, CommitsWithoutACsnSucceedWhileAnotherProcessWrites)
{
    const std::string file = SharedFile("writers.lnb");
    CBase base;
    ASSERT_TRUE(base.Open(CString(file.c_str()), BASE_OPEN_CREATE));
    constexpr DWORD kFlags = TRAN_COMMIT_NO_CSN | TRAN_COMMIT_NO_HOOKS;
    std::vector<UINT> committed;
    if (ChildRole() == "writer") {
        EXPECT_EQ(CommitItemsFor(base, std::chrono::milliseconds(1500), kFlags, committed), 0);
        return;
    }
    const pid_t child = StartChild("writer", SharedFolder());
    ASSERT_NE(child, 0);
    EXPECT_EQ(CommitItemsFor(base, std::chrono::milliseconds(1500), kFlags, committed), 0);
    EXPECT_EQ(WaitForChild(child), 0);
    EXPECT_FALSE(committed.empty());
    // Every item either process committed is there, each under its own uid.
    EXPECT_EQ(Query(file, "SELECT count(*) = count(DISTINCT uid) FROM items"), "1\n");
    for (UINT uid : committed)
        ASSERT_EQ(Query(file, "SELECT count(*) FROM attrs WHERE uid = " + std::to_string(uid)), "1\n") << uid;
}

// ---- the note database ----

// Creates tags (members of CATEGORIES) for `duration`; the uids of those
// whose commit returned true.
std::vector<UINT> CreateTagsFor(CQBBase& base, std::chrono::milliseconds duration)
{
    std::vector<UINT> committed;
    const UINT categories = base.Aid(AttrDict::CATEGORIES);
    const auto end = std::chrono::steady_clock::now() + duration;
    for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        CItem* tag = tran.CreateItem(GUID_NULL, kTagType);
        if (!tag)
            continue;
        const std::string name = "tag " + std::to_string(::getpid()) + "-" + std::to_string(n);
        const UINT uid = tag->GetUid();
        if (!tag->AddTextAttrA(kTitleAid, name.c_str()) || !tran.AddLink(tag, categories, 0xA0, categories))
            continue;
        // A person names the tag between reading the list and saving it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (tran.Commit())
            committed.push_back(uid);
    }
    return committed;
}

TEST(NoteDatabaseProcessesTest, TagsCreatedByTwoProcessesAtOnceAreAllKept)
{
    const std::string file = SharedFile("tags.lnb");
    const std::string childTags = SharedFile("child-tags.txt");
    CQBBase base;
    ASSERT_TRUE(base.Open(CString(file.c_str()), QBBASE_OPEN_CREATE));
    if (ChildRole() == "tagger") {
        std::ofstream out(childTags);
        for (UINT uid : CreateTagsFor(base, std::chrono::milliseconds(1500)))
            out << uid << "\n";
        return;
    }
    const pid_t child = StartChild("tagger", SharedFolder());
    ASSERT_NE(child, 0);
    std::vector<UINT> tags = CreateTagsFor(base, std::chrono::milliseconds(1500));
    ASSERT_EQ(WaitForChild(child), 0);
    const size_t ours = tags.size();
    std::ifstream in(childTags);
    for (UINT uid; in >> uid;)
        tags.push_back(uid);
    EXPECT_GT(ours, 0u);
    EXPECT_GT(tags.size(), ours);

    std::vector<UINT> members;
    {
        CSharedLockGuard hold(base.GetLock());
        const UINT categories = base.Aid(AttrDict::CATEGORIES);
        base.GetLinks(categories, categories, kLinkAfl, members);
    }
    const std::set<UINT> listed(members.begin(), members.end());
    for (UINT uid : tags) {
        EXPECT_EQ(listed.count(uid), 1u) << "tag " << uid << " left CATEGORIES";
        EXPECT_EQ(Query(file, "SELECT count(*) FROM tag_attr WHERE uid = " + std::to_string(uid)), "1\n") << uid;
    }
    base.Close();
}

TEST(NoteDatabaseProcessesTest, TwoProcessesOpeningANewFileAtOnceBothSucceed)
{
    constexpr int kFiles = 3;
    const std::string go = SharedFile("go");
    if (!ChildRole().empty()) {
        while (!storetest::FileExists(go))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        for (int n = 0; n < kFiles; ++n) {
            CQBBase base;
            EXPECT_TRUE(base.Open(CString(SharedFile("new" + std::to_string(n) + ".lnb").c_str()), QBBASE_OPEN_CREATE))
                << CBaseLastError::GetErrorText().ToUtf8();
        }
        return;
    }
    const pid_t first = StartChild("opener", SharedFolder());
    const pid_t second = StartChild("opener", SharedFolder());
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both wait at the start line
    std::ofstream(go).put('1');
    EXPECT_EQ(WaitForChild(first), 0);
    EXPECT_EQ(WaitForChild(second), 0);

    const std::string dictionary = std::to_string(GetAttrDictionary().size()) + "\n";
    for (int n = 0; n < kFiles; ++n) {
        const std::string file = SharedFile("new" + std::to_string(n) + ".lnb");
        EXPECT_EQ(Query(file, "SELECT count(*) FROM items WHERE type = 0"), dictionary) << file;
        EXPECT_EQ(Query(file, "SELECT count(*) FROM src_uid"), "1\n") << file;
    }
}

}  // namespace
