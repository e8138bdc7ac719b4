// The attic of deleted tags: what a record holds, and which records the next
// open of the attic lets go.

#include "qbclient/store/tests/LifecycleFixture.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/Attic.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/dates/DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using lifecycletest::CLifecycleTest;

class AtticTest : public CLifecycleTest {
protected:
    void SetUp() override { ASSERT_TRUE(controller.OpenDatabase(u"user1", 0)); }

    std::string Read(UINT key, UINT subKey)
    {
        CBuffer bytes;
        if (!Attic().GetHaystack().Read(key, subKey, bytes))
            return "missing";
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
    }
    CAttic& Attic() { return CAtticController::Instance()->GetAttic(); }
    UINT Record(double deleted)
    {
        const UINT key = Attic().NewKey();
        EXPECT_TRUE(Attic().WriteDate(key, deleted));
        return key;
    }
};

TEST_F(AtticTest, ARecordHoldsTheDateTheNameAndTheNotesOfTheTag)
{
    const GUID tagGuid = {0x7A6, 0x1, 0x2, {1, 1, 1, 1, 1, 1, 1, 1}};
    const GUID first = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    const GUID second = {0x55555555, 0x6666, 0x7777, {8, 8, 8, 8, 8, 8, 8, 8}};
    UINT tag = 0, notebook = 0, local = 0;
    {
        CQBBase& base = Base();
        CTran tran(&base);
        CItem* tagItem = base.CreateTagItem(tran, u"work", &tagGuid);
        CItem* book = base.CreateNotebookItem(tran, u"Notes");
        std::vector<UINT> notes;
        for (const GUID* guid : {&first, &second, static_cast<const GUID*>(nullptr)})
            notes.push_back(base.CreateNote(tran, u"note", guid, 0)->GetUid());
        ASSERT_TRUE(tagItem && book);
        tag = tagItem->GetUid();
        notebook = book->GetUid();
        local = notes.back();
        ASSERT_TRUE(base.AddTagToNotes(tran, tag, notes, 0));
        ASSERT_TRUE(tran.Commit(0));
    }
    const double before = GetCurrentUtcDate();
    CAtticController& attic = *CAtticController::Instance();
    ASSERT_TRUE(attic.SaveTags({tag}));

    const std::string date = Read(1, CAttic::kDateSubKey);
    ASSERT_EQ(date.size(), 8u);
    double deleted = 0;
    std::memcpy(&deleted, date.data(), 8);
    EXPECT_NEAR(deleted, before, 1.0 / 24);
    EXPECT_EQ(Read(1, CAttic::kNameSubKey), std::string("work\0", 5));
    const std::string notes = Read(1, CAttic::kNoteSubKey);
    ASSERT_EQ(notes.size(), 48u);
    std::vector<std::string> entries = {notes.substr(0, 16), notes.substr(16, 16), notes.substr(32, 16)};
    const std::string byUid = std::string(reinterpret_cast<const char*>(&local), 4) + std::string(4, '\0') +
                              std::string("Note\0\0\0\0", 8);
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::string(reinterpret_cast<const char*>(&first), 16)),
              entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::string(reinterpret_cast<const char*>(&second), 16)),
              entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), byUid), entries.end());
    EXPECT_TRUE(std::filesystem::exists((Base().GetDatabasePath() + u".attic").ToUtf8()));

    // A notebook is not a tag: nothing is recorded and the tags after it wait.
    EXPECT_FALSE(attic.SaveTags({notebook, tag}));
    EXPECT_EQ(Read(2, CAttic::kNameSubKey), "missing");

    // Closing the database closes the attic.
    ASSERT_TRUE(controller.CloseBase());
    EXPECT_FALSE(Attic().IsOpen());
    EXPECT_FALSE(attic.SaveTag(tag));
}

TEST_F(AtticTest, RecordsOfAYearAndThoseDatedInTheFutureExpireAtTheNextOpen)
{
    const double now = GetCurrentUtcDate();
    const UINT young = Record(now - 364.9);
    const UINT old = Record(now - 365.0);
    const UINT future = Record(now + 1.0);
    const UINT undated = Attic().NewKey();
    ASSERT_TRUE(Attic().WriteText(undated, CAttic::kNameSubKey, u"no date"));
    const UINT notANumber = Record(std::numeric_limits<double>::quiet_NaN());
    const UINT huge = Record(-1e300);

    Attic().Close();
    ASSERT_TRUE(Attic().OpenAttic());
    EXPECT_NE(Read(young, CAttic::kDateSubKey), "missing");
    EXPECT_EQ(Read(old, CAttic::kDateSubKey), "missing");
    EXPECT_EQ(Read(future, CAttic::kDateSubKey), "missing");
    EXPECT_EQ(Read(undated, CAttic::kNameSubKey), std::string("no date\0", 8));
    EXPECT_NE(Read(notANumber, CAttic::kDateSubKey), "missing");
    EXPECT_EQ(Read(huge, CAttic::kDateSubKey), "missing");
}

}  // namespace
