// The sync error list: entries in order, taken all at once, bounded in
// count, with details kept as short one-line excerpts; adds from two threads
// arrive whole.

#include "qbclient/sync/base/SyncErrorList.h"

#include "qbclient/sync/base/LogExcerpt.h"

#include <gtest/gtest.h>

#include <thread>

using qbsync::CSyncErrorList;

TEST(SyncErrorListTest, TakeAllReturnsTheEntriesInOrderAndEmptiesTheList)
{
    CSyncErrorList list;
    list.Add("OrbisUserException: LIMIT_REACHED", "Tag");
    list.Add("NoteStore transport error", "INTERNET_CANNOT_CONNECT");
    const auto entries = list.TakeAll();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, "OrbisUserException: LIMIT_REACHED");
    EXPECT_EQ(entries[0].detail, "Tag");
    EXPECT_EQ(entries[1].category, "NoteStore transport error");
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(list.TakeAll().empty());
}

TEST(SyncErrorListTest, OldestEntriesGoWhenTheListIsFull)
{
    CSyncErrorList list;
    for (size_t i = 0; i < CSyncErrorList::kMaxEntries + 5; ++i)
        list.Add("TException: ", std::to_string(i));
    const auto entries = list.TakeAll();
    ASSERT_EQ(entries.size(), CSyncErrorList::kMaxEntries);
    EXPECT_EQ(entries.front().detail, "5");
    EXPECT_EQ(entries.back().detail, std::to_string(CSyncErrorList::kMaxEntries + 4));
}

TEST(SyncErrorListTest, DetailsAreShortOneLineExcerpts)
{
    CSyncErrorList list;
    list.Add("TTransportException: CORRUPTED_DATA", "line one\nline two\r\n" + std::string(1000, 'x'));
    const auto entries = list.TakeAll();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].detail.rfind("line one line two  xxx", 0), 0u);
    EXPECT_EQ(entries[0].detail.size(), qbsync::kLogExcerptBytes + 3);
    EXPECT_EQ(entries[0].detail.substr(entries[0].detail.size() - 3), "...");
}

TEST(SyncErrorListTest, TwoThreadsAddWholeEntries)
{
    CSyncErrorList list;
    const auto add = [&list](const std::string& tag) {
        for (int i = 0; i < 200; ++i)
            list.Add(tag, tag + std::to_string(i));
    };
    std::thread first(add, "a");
    std::thread second(add, "b");
    first.join();
    second.join();
    const auto entries = list.TakeAll();
    ASSERT_EQ(entries.size(), 400u);
    for (const auto& entry : entries)
        EXPECT_EQ(entry.detail.rfind(entry.category, 0), 0u);
}

TEST(LogExcerptTest, CutsAtACharacterBoundaryAndFlattensControls)
{
    EXPECT_EQ(qbsync::LogExcerpt("short\ttext"), "short text");
    // "é" is two bytes: a cut inside it steps back before it.
    EXPECT_EQ(qbsync::LogExcerpt("abcé", 4), "abc...");
    EXPECT_EQ(qbsync::LogExcerpt("abcd", 4), "abcd");
}
