#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/core/encoding/GuidText.h"

#include <gtest/gtest.h>

#include <set>

namespace {

CString GuidOf(const AttrDictionaryEntry& entry)
{
    CString text;
    return FormatGuidInto(entry.guid, text);
}

TEST(AttrDictionaryTest, HoldsFiveHundredDistinctEntries)
{
    const auto entries = GetAttrDictionary();
    ASSERT_EQ(entries.size(), 500u);
    std::set<UINT> numbers;
    std::set<std::u16string> names;
    std::set<GUID> guids;
    for (const AttrDictionaryEntry& entry : entries) {
        EXPECT_LE(static_cast<UINT>(entry.number), 500u);
        numbers.insert(static_cast<UINT>(entry.number));
        names.insert(entry.name);
        guids.insert(entry.guid);
        EXPECT_EQ(FindAttrDictionaryEntry(entry.number), &entry);
    }
    EXPECT_EQ(numbers.size(), 500u);
    EXPECT_EQ(names.size(), 500u);
    EXPECT_EQ(guids.size(), 500u);
    // The one number no entry has.
    EXPECT_EQ(numbers.count(221), 0u);
    EXPECT_EQ(FindAttrDictionaryEntry(static_cast<AttrDict>(221)), nullptr);
    EXPECT_EQ(FindAttrDictionaryEntry(static_cast<AttrDict>(501)), nullptr);
}

TEST(AttrDictionaryTest, KeepsTheStoredOrderAndItsKnownRows)
{
    struct Row {
        size_t position;
        AttrDict number;
        const char16_t* name;
        const char16_t* guid;
    };
    const Row rows[] = {
        {0, AttrDict::ATTRIBUTES, u"ATTRIBUTES", u"{B17DB9FB-CE6F-4AAF-9620-AE528974853F}"},
        {7, AttrDict::CATEGORIES, u"CATEGORIES", u"{6A1C11B0-4F13-453D-8A4C-EF55698F4F3E}"},
        {9, AttrDict::WORKSPACES, u"WORKSPACES", u"{1BED255A-11BA-4F66-A314-22313668FA8B}"},
        {13, AttrDict::GROUPSPACES, u"GROUPSPACES", u"{607EA498-CF0A-4860-9FD4-9696C96C6DC4}"},
        {495, AttrDict::NOTE_YDOC_INCREMENT, u"NOTE_YDOC_INCREMENT", u"{3A89261B-52CA-4D8B-9324-55BA71A2444C}"},
        {499, AttrDict::RESOURCE_DATA_TYPE_FLAG, u"RESOURCE_DATA_TYPE_FLAG",
         u"{F8A0836B-4106-4EE9-A2A3-023FEAF2E8CF}"},
    };
    const auto entries = GetAttrDictionary();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.position));
        const AttrDictionaryEntry& entry = entries[row.position];
        EXPECT_EQ(entry.number, row.number);
        EXPECT_EQ(CString(entry.name), CString(row.name));
        EXPECT_EQ(GuidOf(entry), CString(row.guid));
    }
    // NOTEBOOKS (9) follows the groupspace lists (396 to 401).
    EXPECT_EQ(entries[19].number, AttrDict::NOTEBOOKS);
    EXPECT_EQ(static_cast<UINT>(AttrDict::BASE_ITEM), 383u);
}

}  // namespace
