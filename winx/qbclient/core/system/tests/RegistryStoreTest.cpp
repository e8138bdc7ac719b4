#include "qbclient/core/system/RegistryStore.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_store.SetPath(u"Software", u"Coralink Tests", u"Store")); }

    // The last-write time of the store's key (or one of its sub-keys).
    ULONGLONG LastWrite(const char16_t* subKey = nullptr) const
    {
        CString path;
        m_store.GetKeyPath(path, subKey);
        winx::CRegKey key;
        EXPECT_EQ(key.Open(HKEY_CURRENT_USER, path, KEY_READ), ERROR_SUCCESS);
        FILETIME time{};
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &time);
        return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    }

    bool KeyExists(const char16_t* subKey) const
    {
        CString path;
        m_store.GetKeyPath(path, subKey);
        winx::CRegKey key;
        return key.Open(HKEY_CURRENT_USER, path, KEY_READ) == ERROR_SUCCESS;
    }

    CRegistryStore m_store;
};

}  // namespace

TEST_F(RegistryStoreTest, ValuesRoundTrip)
{
    CString path;
    EXPECT_EQ(m_store.GetKeyPath(path, u"Sub").ToUtf8(), "Software\\Coralink Tests\\Store\\Sub");

    EXPECT_TRUE(m_store.WriteDword(42, u"Number"));
    EXPECT_TRUE(m_store.WriteString(u"text", u"Text", u"Sub"));
    const BYTE bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(m_store.WriteBinary(bytes, sizeof(bytes), u"Bytes"));
    EXPECT_FALSE(m_store.WriteString(nullptr, u"Null"));

    DWORD number = 0;
    EXPECT_TRUE(m_store.ReadDword(number, u"Number"));
    EXPECT_EQ(number, 42u);
    CString text;
    EXPECT_TRUE(m_store.ReadString(text, u"Text", u"Sub"));
    EXPECT_EQ(text.ToUtf8(), "text");
    BYTE read[6] = {};
    EXPECT_TRUE(m_store.ReadBinary(read, sizeof(read), u"Bytes"));
    EXPECT_EQ(std::memcmp(read, bytes, sizeof(bytes)), 0);

    EXPECT_TRUE(m_store.DeleteValue(u"Number"));
    EXPECT_FALSE(m_store.DeleteValue(u"Number"));
    number = 7;
    EXPECT_FALSE(m_store.ReadDword(number, u"Number"));
    EXPECT_EQ(number, 7u);  // the caller keeps its value
}

TEST_F(RegistryStoreTest, MissingOrMismatchedValuesCanWriteTheDefault)
{
    DWORD number = 5;
    EXPECT_FALSE(m_store.ReadDword(number, u"Level", u"Fresh", true));
    EXPECT_TRUE(KeyExists(u"Fresh"));  // created by the read
    number = 0;
    EXPECT_TRUE(m_store.ReadDword(number, u"Level", u"Fresh"));
    EXPECT_EQ(number, 5u);

    // A value of another type counts as missing.
    ASSERT_TRUE(m_store.WriteString(u"five", u"Mixed"));
    EXPECT_FALSE(m_store.ReadDword(number, u"Mixed", nullptr, true));
    EXPECT_TRUE(m_store.ReadDword(number, u"Mixed"));
    EXPECT_EQ(number, 5u);

    CString text = u"default";
    EXPECT_FALSE(m_store.ReadString(text, u"Name", nullptr, true));
    text.Empty();
    EXPECT_TRUE(m_store.ReadString(text, u"Name"));
    EXPECT_EQ(text.ToUtf8(), "default");

    const BYTE six[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(m_store.WriteBinary(six, sizeof(six), u"Block"));
    BYTE eight[8] = {8, 8, 8, 8, 8, 8, 8, 8};
    EXPECT_FALSE(m_store.ReadBinary(eight, sizeof(eight), u"Block", nullptr, true));
    BYTE check[8] = {};
    EXPECT_TRUE(m_store.ReadBinary(check, sizeof(check), u"Block"));
    EXPECT_EQ(std::memcmp(check, eight, sizeof(eight)), 0);
}

TEST_F(RegistryStoreTest, OnlyIfChangedLeavesAnEqualValueUntouched)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    ASSERT_TRUE(m_store.WriteDword(1, u"Flag"));
    ASSERT_TRUE(m_store.WriteString(u"Same", u"Text"));
    const BYTE block[2] = {9, 9};
    ASSERT_TRUE(m_store.WriteBinary(block, 2, u"Block"));
    const ULONGLONG before = LastWrite();

    clock.Advance(60000);
    EXPECT_TRUE(m_store.WriteDword(1, u"Flag", nullptr, true));
    EXPECT_TRUE(m_store.WriteString(u"Same", u"Text", nullptr, true));
    EXPECT_TRUE(m_store.WriteBinary(block, 2, u"Block", nullptr, true));
    EXPECT_EQ(LastWrite(), before);

    EXPECT_TRUE(m_store.WriteString(u"same", u"Text", nullptr, true));  // case counts
    EXPECT_GT(LastWrite(), before);
}

TEST_F(RegistryStoreTest, StringsAreReadUnexpandedAndCutAtTheirZero)
{
    CString path;
    m_store.GetKeyPath(path);
    winx::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(u"Expand", u"%HOME%/notes", REG_EXPAND_SZ), ERROR_SUCCESS);
    const char16_t twoTexts[] = u"first\0second";
    ASSERT_EQ(RegSetValueExW(key, u"Two", 0, REG_SZ, reinterpret_cast<const BYTE*>(twoTexts), sizeof(twoTexts)),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(u"Number", 3), ERROR_SUCCESS);

    CString text;
    EXPECT_TRUE(m_store.ReadString(text, u"Expand"));
    EXPECT_EQ(text.ToUtf8(), "%HOME%/notes");
    EXPECT_EQ(QueryRegistryString(key, u"Two", text), ERROR_SUCCESS);
    EXPECT_EQ(text.ToUtf8(), "first");
    EXPECT_EQ(QueryRegistryString(key, u"Number", text), static_cast<LONG>(ERROR_INVALID_DATA));
    EXPECT_EQ(QueryRegistryString(key, u"Missing", text), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryStoreTest, DeleteSubtreeRemovesEverythingBelow)
{
    ASSERT_TRUE(m_store.WriteDword(1, u"Deep", u"Tree\\Branch\\Leaf"));
    ASSERT_TRUE(m_store.WriteDword(1, u"Kept"));
    EXPECT_TRUE(m_store.DeleteSubtree(u"Tree"));
    EXPECT_FALSE(KeyExists(u"Tree"));
    EXPECT_FALSE(m_store.DeleteSubtree(u""));
    DWORD kept = 0;
    EXPECT_TRUE(m_store.ReadDword(kept, u"Kept"));
}
