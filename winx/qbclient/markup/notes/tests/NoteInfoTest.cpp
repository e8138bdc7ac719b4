// The deleted-note file, the attachment lists of chat messages and the
// former service level of super notes, on real files and a real database.

#include "qbclient/markup/notes/DeletedNoteInfoController.h"
#include "qbclient/markup/notes/FormerServiceLevelStamp.h"
#include "qbclient/markup/notes/MessageAttachments.h"

#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

size_t CountOf(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

TEST(DeletedNoteInfoTest, EveryDeletionOfTheRunIsListedAndNoneRemovesTheFile)
{
    const std::string database = coralink::testing::TestHome() + "/deleted.lnb";
    const std::string file = database + ".deletednoteinfo";
    {
        CDeletedNoteInfoController controller;
        controller.SetDatabasePath(CString(database.c_str()));
        controller.Add(u"00000000-0000-0000-0000-000000000001", false);
        controller.Add(u"00000000-0000-0000-0000-000000000002", false);
        ASSERT_TRUE(controller.Save());
        ASSERT_TRUE(controller.Add(u"00000000-0000-0000-0000-000000000000", true));
        const std::string text = ReadFile(file);
        EXPECT_EQ(CountOf(text, "<item "), 3u) << text;
        EXPECT_LT(text.find("000000000001"), text.find("000000000002"));
        EXPECT_NE(text.find("<root>"), std::string::npos);
    }
    // A run without deletions removes what an earlier run left.
    CDeletedNoteInfoController next;
    next.SetDatabasePath(CString(database.c_str()));
    EXPECT_TRUE(next.Flush());
    EXPECT_FALSE(std::filesystem::exists(file));
    CDeletedNoteInfoController noPath;
    noPath.Add(u"x", false);
    EXPECT_FALSE(noPath.Save());
}

class NoteInfoDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramStatics();
        const std::string path = coralink::testing::TestHome() + "/notes-info.lnb";
        std::filesystem::remove(path);
        ASSERT_TRUE(m_base.Open(CString(path.c_str()), QBBASE_OPEN_CREATE));
    }
    void TearDown() override
    {
        m_base.Close();
        TermProgramStatics();
    }
    UINT Commit(const std::function<UINT(CTran&)>& change)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        const UINT uid = change(tran);
        EXPECT_TRUE(tran.Commit());
        return uid;
    }
    UINT Attachment(const char16_t* name, UINT type, BYTE guidByte)
    {
        return Commit([&](CTran& tran) {
            CItem* item = m_base.CreateAttachmentItem(tran, name);
            EXPECT_NE(item, nullptr);
            GUID guid = GUID_NULL;
            guid.Data4[7] = guidByte;
            item->SetUIntAttr(m_base.Aid(AttrDict::ATTACHMENT_TYPE), type);
            item->SetGuidAttr(m_base.Aid(AttrDict::ATTACHMENT_GUID), &guid);
            return item->GetUid();
        });
    }

    CQBBase m_base;
};

TEST_F(NoteInfoDatabaseTest, AttachmentListsKeepTheLaterDuplicateInNaturalOrder)
{
    const UINT first = Attachment(u"Plan 10", 1, 1);
    const UINT later = Attachment(u"Plan 10 again", 1, 1);
    const UINT nine = Attachment(u"Plan 9", 1, 2);
    const UINT other = Attachment(u"Other", 3, 3);
    const UINT book = Attachment(u"Book", 2, 4);
    std::vector<NoteAttachmentEntry> notes;
    std::vector<NotebookAttachmentEntry> notebooks;
    SplitMessageAttachments(m_base, {first, later, nine, other, book}, notes, notebooks);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].attachment, nine);
    EXPECT_EQ(notes[1].attachment, later);
    ASSERT_EQ(notebooks.size(), 1u);
    EXPECT_EQ(notebooks[0].noteCount, 0u);
}

TEST_F(NoteInfoDatabaseTest, NotebookAttachmentCountsTheLinkedNotebookJoinedToItsSharedNotebook)
{
    GUID shared = GUID_NULL;
    shared.Data4[7] = 9;
    Commit([&](CTran& tran) {
        CItem* linked = m_base.CreateLinkedNotebookItem(tran, u"Team");
        EXPECT_NE(linked, nullptr);
        EXPECT_TRUE(linked->SetGuidAttr(m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &shared));
        for (int i = 0; i < 2; ++i) {
            CItem* note = m_base.CreateNote(tran, nullptr, nullptr, 2);
            EXPECT_NE(note, nullptr);
            EXPECT_TRUE(m_base.MoveNoteToNotebook(tran, note, linked->GetUid(), nullptr));
        }
        return linked->GetUid();
    });
    const UINT joined = Attachment(u"Team", 2, 9);
    const UINT unknown = Attachment(u"Elsewhere", 2, 8);
    std::vector<NoteAttachmentEntry> notes;
    std::vector<NotebookAttachmentEntry> notebooks;
    SplitMessageAttachments(m_base, {joined, unknown}, notes, notebooks);
    ASSERT_EQ(notebooks.size(), 2u);
    EXPECT_EQ(notebooks[0].attachment, unknown);
    EXPECT_EQ(notebooks[0].noteCount, 0u);
    EXPECT_EQ(notebooks[1].attachment, joined);
    EXPECT_EQ(notebooks[1].noteCount, 2u);
}

TEST_F(NoteInfoDatabaseTest, OnlySuperNotesAreStamped)
{
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::USER_SERVICELEVEL), 10));
    const UINT aid = m_base.Aid(AttrDict::NOTE_FORMERSERVICELEVEL);
    CFormerServiceLevelStamp stamp(m_base, false);
    UINT superNote = 0;
    UINT plainNote = 0;
    Commit([&](CTran& tran) {
        CItem* note = m_base.CreateNote(tran, u"super", nullptr, 0);
        note->SetTextAttr(m_base.Aid(AttrDict::CONTENT_CLASS), u"halvora.marlin.rte");
        stamp.StampNote(tran, *note);
        superNote = note->GetUid();
        CItem* plain = m_base.CreateNote(tran, u"plain", nullptr, 0);
        stamp.StampNote(tran, *plain);
        plainNote = plain->GetUid();
        return 0u;
    });
    EXPECT_EQ(m_base.GetUInt(superNote, aid), 10u);
    EXPECT_EQ(m_base.GetUIntAttrOrDefault(plainNote, aid, 777), 777u);
    // A source without a recorded level counts as 30.
    stamp.StampMergedNote(superNote, {plainNote});
    EXPECT_EQ(m_base.GetUInt(superNote, aid), 30u);
}

}  // namespace
