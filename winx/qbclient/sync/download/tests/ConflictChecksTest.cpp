// The download's conflict decisions on a small note database: dates with
// ties to the service, reminder done times, the tag merge against the
// last-sync list (stored in the service's lower case), and the report of a
// conflicting item to the download's handling.

#include "qbclient/sync/download/ConflictChecks.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/store/tests/AttrTablesFixture.h"

#include <gtest/gtest.h>

namespace {

using quillbox::orbis::Note;

constexpr int64_t kTime = 1767225600000;  // an Orbis time

double Date(int64_t milliseconds)
{
    double date = 0;
    TimestampToDate(milliseconds, date);
    return date;
}

class ConflictChecksTest : public attrtest::CAttrTablesTest {
protected:
    UINT Tag(const char* guid)
    {
        const GUID id = ParseGuid(guid ? guid : "");
        return Create([&](CTran& t) { return m_base.CreateTagItem(t, u"tag", guid ? &id : nullptr); });
    }
    // An active note linked to `tags`, with its last-sync list as JSON.
    UINT NoteWith(const std::vector<UINT>& tags, const char16_t* lastSyncJson)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"note", nullptr, 0); },
                      [&](CTran& t, CItem& note) {
                          for (const UINT tag : tags) {
                              ASSERT_TRUE(t.AddLink(&note, Aid(AttrDict::CATEGORY), 0xD0, tag));
                          }
                          if (lastSyncJson) {
                              ASSERT_TRUE(note.SetTextAttr(Aid(AttrDict::TAGS_GUIDS_AT_LAST_SYNC), lastSyncJson));
                          }
                      });
    }
};

TEST_F(ConflictChecksTest, DatesAndReminderDoneTimes)
{
    qbsync::CSyncConflictChecker checker(m_base);
    const UINT uid = Create([&](CTran& t) { return m_base.CreateNote(t, u"note", nullptr, 0); },
                            [&](CTran&, CItem& note) { note.SetDateAttr(Aid(AttrDict::DATE_UPDATED), Date(kTime)); });
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    CItem* note = tran.GetItem(uid);
    ASSERT_NE(note, nullptr);

    const struct {
        const char* name;
        int64_t serviceUpdated;
        bool serverWins;
    } updates[] = {{"tie", kTime, true}, {"service later", kTime + 1000, true}, {"local later", kTime - 1000, false}};
    for (const auto& c : updates) {
        SCOPED_TRACE(c.name);
        Note service;
        service.__set_updated(c.serviceUpdated);
        EXPECT_EQ(checker.CheckUpdateTime(*note, service), c.serverWins);
    }

    const struct {
        const char* name;
        double localDone;  // 0: none stored
        int64_t serviceDone;
        bool serverWins;
    } reminders[] = {
        {"service done time 0", Date(kTime), 0, true},
        {"local missing", 0, kTime, false},
        {"local later", Date(kTime + 5000), kTime, false},
        {"tie", Date(kTime), kTime, true},
    };
    for (const auto& c : reminders) {
        SCOPED_TRACE(c.name);
        note->DeleteAttrs(Aid(AttrDict::REMINDER_DONETIME));
        if (c.localDone != 0)
            note->SetDateAttr(Aid(AttrDict::REMINDER_DONETIME), c.localDone);
        Note service;
        service.attributes.__set_reminderDoneTime(c.serviceDone);
        EXPECT_EQ(checker.CheckReminderDoneTime(*note, service), c.serverWins);
    }

    Note inactive;
    inactive.__set_active(false);
    EXPECT_FALSE(checker.CheckActiveState(*note, inactive, false));  // still active here
    EXPECT_TRUE(checker.CheckActiveState(*note, inactive, true));    // not in LINKED_NOTES
    Note later;
    later.__set_updated(kTime + 1);
    EXPECT_TRUE(checker.CheckNotebook(note, nullptr, *note, later));
    EXPECT_FALSE(checker.CheckNotebook(nullptr, note, *note, later));
    EXPECT_TRUE(checker.CheckNotebook(note, note, *note, later));
}

TEST_F(ConflictChecksTest, TagMergeAgainstALowerCaseLastSyncList)
{
    const char* kept = "11111111-aaaa-4000-8000-000000000001";
    const char* removed = "22222222-bbbb-4000-8000-000000000002";
    const char* added = "33333333-cccc-4000-8000-000000000003";
    const char* fromService = "44444444-dddd-4000-8000-000000000004";
    const UINT keptTag = Tag(kept);
    const UINT addedTag = Tag(added);
    const UINT removedTag = Tag(removed);
    const UINT neverSynced = Tag(nullptr);
    const std::u16string lastSync = u"[\"11111111-aaaa-4000-8000-000000000001\",\"22222222-bbbb-4000-8000-000000000002\"]";
    Note service;
    service.__set_tagGuids({kept, removed, fromService});

    struct Case {
        const char* name;
        std::vector<UINT> links;
        qbsync::TagMergeResult result;
        std::vector<std::string> guids;
        std::set<UINT> keptTags;
    };
    const Case cases[] = {
        {"unchanged (lower-case list matches)", {keptTag, removedTag}, qbsync::TagMergeResult::Unchanged, {"untouched"}, {}},
        {"one added, one removed", {keptTag, addedTag}, qbsync::TagMergeResult::Apply, {kept, fromService}, {addedTag}},
        {"only added, never synced", {keptTag, removedTag, neverSynced}, qbsync::TagMergeResult::Apply,
         {kept, removed, fromService}, {neverSynced}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UINT uid = NoteWith(c.links, lastSync.c_str());
        CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
        std::vector<std::string> guids{"untouched"};
        std::set<UINT> keptTags;
        EXPECT_EQ(qbsync::MergeNoteTags(tran, m_base, *tran.GetItem(uid), service, guids, keptTags), c.result);
        EXPECT_EQ(guids, c.guids);
        EXPECT_EQ(keptTags, c.keptTags);
    }
}

class CRecordingConflicts : public qbsync::IConflictingChangesHandler {
public:
    void HandleConflictingChange(int kind, int code, CTran&, CItem&, UINT_PTR extra) override
    {
        calls.push_back({kind, code, static_cast<int>(extra)});
    }
    std::vector<std::vector<int>> calls;
};

TEST_F(ConflictChecksTest, ReportMapsTheChangeStateAndNeedsAHandler)
{
    const UINT stored = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"book"); });
    CRecordingConflicts handler;
    qbsync::CConflictingChangeReporter reporter(m_base, &handler);
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    CItem* created = m_base.CreateNotebookItem(tran, u"new");
    CItem* changed = tran.GetItem(stored);
    ASSERT_NE(changed, nullptr);
    changed->SetTextAttr(0, u"renamed");
    reporter.Report(qbsync::kConflictNotebook, tran, created, 7);
    reporter.Report(qbsync::kConflictNotebook, tran, changed, 8);
    reporter.Report(qbsync::kConflictKind5, tran, changed, 9);
    reporter.Report(qbsync::kConflictNote, tran, nullptr, 10);
    EXPECT_EQ(handler.calls, (std::vector<std::vector<int>>{{1, 1, 7}, {1, 2, 8}, {5, 3, 9}}));

    qbsync::CConflictingChangeReporter withoutHandler(m_base, nullptr);
    withoutHandler.Report(qbsync::kConflictNotebook, tran, created, 1);
    EXPECT_EQ(handler.calls.size(), 3u);
}

}  // namespace
