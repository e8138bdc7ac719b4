// Service values to stored values and back, as tables.

#include "qbclient/api/values/StoredValueConversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qbsync;

// A conversion into a caller's output preset to `preset`.
struct ToLocalCase {
    const char* name;
    std::function<void(std::int32_t, UINT&)> convert;
    std::int32_t service;
    UINT preset;
    UINT stored;
};

TEST(StoredValueConversionsTest, EnumerationsTakeTheirStoredNumbers)
{
    const ToLocalCase cases[] = {
        {"role 1", BusinessUserRoleToLocal, 1, 0, 2},
        {"role 2", BusinessUserRoleToLocal, 2, 0, 1},
        {"role 3 unchanged", BusinessUserRoleToLocal, 3, 9, 9},
        {"notebook privilege 5", SharedNotebookPrivilegeToLocal, 5, 0, 6},
        {"notebook privilege 0", SharedNotebookPrivilegeToLocal, 0, 0, 1},
        {"notebook privilege 6 unchanged", SharedNotebookPrivilegeToLocal, 6, 0, 0},
        {"note privilege 2", SharedNotePrivilegeToLocal, 2, 0, 3},
        {"note privilege 3 unchanged", SharedNotePrivilegeToLocal, 3, 4, 4},
        {"profile status 2", UserProfileStatusToLocal, 2, 0, 2},
        {"profile status 3 zero", UserProfileStatusToLocal, 3, 8, 0},
        {"attachment type 1", AttachmentTypeToLocal, 1, 0, 1},
        {"attachment type 0 zero", AttachmentTypeToLocal, 0, 5, 0},
        {"move status 3", CanMoveToContainerToLocal, 3, 0, 3},
        {"move status 4 unchanged", CanMoveToContainerToLocal, 4, 2, 2},
        {"contact type 6", ContactTypeToLocal, 6, 0, 6},
        {"contact type 7 zero", ContactTypeToLocal, 7, 3, 0},
        {"membership 2", WorkspaceMembershipToLocal, 2, 0, 2},
        {"membership 3 unchanged", WorkspaceMembershipToLocal, 3, 1, 1},
        {"reminder e-mail 1", ReminderEmailConfigToLocal, 1, 0, 1},
        {"reminder e-mail 3 unchanged", ReminderEmailConfigToLocal, 3, 2, 2},
        {"privilege 7", UserPrivilegeToLocal, 7, 0, 7},
        {"privilege 5 unchanged", UserPrivilegeToLocal, 5, 1, 1},
    };
    for (const ToLocalCase& c : cases) {
        UINT local = c.preset;
        c.convert(c.service, local);
        EXPECT_EQ(local, c.stored) << c.name;
    }
    EXPECT_EQ(ThreadChangeTypeToLocal(9), 9u);
}

TEST(StoredValueConversionsTest, TitleQualityShiftsByOneEachWay)
{
    UINT local = 0;
    EXPECT_TRUE(NoteTitleQualityToLocal(3, local));
    EXPECT_EQ(local, 4u);
    EXPECT_FALSE(NoteTitleQualityToLocal(4, local));
    EXPECT_EQ(local, 0u);
    std::int32_t service = 9;
    EXPECT_TRUE(NoteTitleQualityToService(4, service));
    EXPECT_EQ(service, 3);
    for (UINT invalid : {0u, 5u}) {
        service = 9;
        EXPECT_FALSE(NoteTitleQualityToService(invalid, service));
        EXPECT_EQ(service, 0);
    }
}

TEST(StoredValueConversionsTest, ValuesSentFallBackToOne)
{
    const struct {
        std::function<std::int32_t(UINT)> convert;
        UINT local;
        std::int32_t sent;
    } cases[] = {
        {WorkspaceTypeToService, 3, 3}, {WorkspaceTypeToService, 4, 1}, {WorkspaceTypeToService, 0, 1},
        {ContactTypeToService, 6, 6},   {ContactTypeToService, 7, 1},   {NotebookStyleToService, 2, 2},
        {NotebookStyleToService, 3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.convert(c.local), c.sent) << c.local;
}

TEST(StoredValueConversionsTest, RestrictionsTravelAsFiveBitsOfAWord)
{
    quillbox::orbis::NoteRestrictions restrictions;
    NoteRestrictionsFromWord(0x73, restrictions);
    EXPECT_TRUE(restrictions.noUpdateTitle && restrictions.noUpdateContent && restrictions.noEmail &&
                restrictions.noShare && restrictions.noSharePublicly);
    EXPECT_TRUE(restrictions.__isset.noUpdateTitle && restrictions.__isset.noSharePublicly);
    UINT word = 0x08;
    NoteRestrictionsToWord(restrictions, word);
    EXPECT_EQ(word, 0x7Bu);  // bit 3 kept

    NoteRestrictionsFromWord(0x02, restrictions);
    EXPECT_FALSE(restrictions.noUpdateTitle);
    EXPECT_TRUE(restrictions.__isset.noUpdateTitle);
    word = 0xFF;
    NoteRestrictionsToWord(restrictions, word);
    EXPECT_EQ(word, 0x8Eu);
}

TEST(StoredValueConversionsTest, StringListsAsJsonText)
{
    std::vector<CString> list{u"kept"};
    EXPECT_TRUE(StringListFromJson(u"[\"a\", 1, {\"b\": 2}, \"c\"]", list));
    EXPECT_EQ(list, (std::vector<CString>{u"kept", u"a", u"c"}));
    EXPECT_FALSE(StringListFromJson(u"not json", list));
    EXPECT_EQ(list.size(), 3u);
    std::vector<CString> empty;
    EXPECT_FALSE(StringListFromJson(u"[1, 2]", empty));

    quillbox::orbis::Note note;
    EXPECT_TRUE(TagGuidsToJson(note).IsEmpty());  // not "[]"
    note.__set_tagGuids({"6f1d", "a0b2"});
    EXPECT_EQ(TagGuidsToJson(note), CString(u"[\"6f1d\",\"a0b2\"]"));
}

}  // namespace
