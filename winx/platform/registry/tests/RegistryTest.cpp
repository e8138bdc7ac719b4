#include "platform/Registry.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

using winx::CRegKey;

namespace {

std::vector<BYTE> Bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

// The bytes of a UTF-16 text with its terminating zero.
std::vector<BYTE> TextBytes(std::u16string_view text)
{
    std::u16string withZero(text);
    withZero += u'\0';
    return Bytes(withZero.data(), withZero.size() * sizeof(char16_t));
}

std::vector<BYTE> Query(HKEY key, const char16_t* name, DWORD& type)
{
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << CString(name).ToUtf8();
    std::vector<BYTE> data(size);
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    data.resize(size);
    return data;
}

std::vector<std::u16string> SubKeyNames(HKEY key)
{
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        char16_t name[256];
        DWORD length = 256;
        const LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(status, ERROR_SUCCESS);
        if (status != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::u16string> ValueNames(HKEY key)
{
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        char16_t name[256];
        DWORD length = 256;
        const LSTATUS status = RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(status, ERROR_SUCCESS);
        if (status != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::int64_t LastWriteMs(HKEY key)
{
    FILETIME time{};
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &time),
              ERROR_SUCCESS);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000) - 11644473600000LL;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_key.Create(HKEY_CURRENT_USER, u"Software\\Halvora Tamsu\\Coralink"), ERROR_SUCCESS);
    }

    CRegKey m_key;
};

}  // namespace

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheFile)
{
    const DWORD number = 0xCAFEBABE;
    const ULONGLONG big = 0x0123456789ABCDEFull;
    const BYTE binary[] = {0, 1, 0xFF, 0, 7};
    const char16_t multi[] = u"one\0two\0";
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const Case cases[] = {
        {u"Text", REG_SZ, TextBytes(u"Grüße \U0001F600")},
        {u"Expand", REG_EXPAND_SZ, TextBytes(u"%HOME%\\notes")},
        {u"Number", REG_DWORD, Bytes(&number, sizeof number)},
        {u"Big", REG_QWORD, Bytes(&big, sizeof big)},
        {u"Blob", REG_BINARY, Bytes(binary, sizeof binary)},
        {u"List", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
        {u"Nothing", REG_NONE, {}},
        {u"", REG_SZ, TextBytes(u"the default value")},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExW(m_key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);

    // Read back through a fresh connection, so the values come from the file.
    m_key.Close();
    winx::CloseRegistry();
    ASSERT_EQ(m_key.Open(HKEY_CURRENT_USER, u"Software\\Halvora Tamsu\\Coralink", KEY_READ), ERROR_SUCCESS);
    for (const Case& c : cases) {
        DWORD type = 0xFFFF;
        EXPECT_EQ(Query(m_key, c.name, type), c.data) << CString(c.name).ToUtf8();
        EXPECT_EQ(type, c.type) << CString(c.name).ToUtf8();
    }

    // The typed helpers check type and size.
    DWORD readNumber = 0;
    ULONGLONG readBig = 0;
    CString text;
    std::vector<CString> list;
    EXPECT_EQ(m_key.QueryDWORDValue(u"Number", readNumber), ERROR_SUCCESS);
    EXPECT_EQ(readNumber, number);
    EXPECT_EQ(m_key.QueryQWORDValue(u"Big", readBig), ERROR_SUCCESS);
    EXPECT_EQ(readBig, big);
    EXPECT_EQ(m_key.QueryStringValue(u"Expand", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"%HOME%\\notes");  // not expanded
    EXPECT_EQ(m_key.QueryMultiStringValue(u"List", list), ERROR_SUCCESS);
    EXPECT_EQ(list, (std::vector<CString>{u"one", u"two"}));
    EXPECT_EQ(m_key.QueryDWORDValue(u"Big", readNumber), ERROR_INVALID_DATA);
    EXPECT_EQ(m_key.QueryStringValue(u"Number", text), ERROR_INVALID_DATA);
    EXPECT_EQ(m_key.QueryDWORDValue(u"Missing", readNumber), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, StringHelpersCutAtTheFirstZeroAndRefuseEmptyListItems)
{
    const char16_t embedded[] = u"kept\0dropped";
    ASSERT_EQ(RegSetValueExW(m_key, u"Cut", 0, REG_SZ, reinterpret_cast<const BYTE*>(embedded), sizeof embedded),
              ERROR_SUCCESS);
    CString text;
    EXPECT_EQ(m_key.QueryStringValue(u"Cut", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"kept");

    EXPECT_EQ(m_key.SetMultiStringValue(u"List", {u"a", u"", u"b"}), ERROR_INVALID_PARAMETER);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(m_key, u"List", nullptr, &type, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ShortBufferAnswersMoreDataWithTheSizeNeeded)
{
    const std::vector<BYTE> stored = TextBytes(u"twelve chars");  // 26 bytes
    ASSERT_EQ(RegSetValueExW(m_key, u"Value", 0, REG_SZ, stored.data(), static_cast<DWORD>(stored.size())),
              ERROR_SUCCESS);

    struct Case {
        bool withBuffer;
        DWORD room;
        LSTATUS expected;
    };
    const Case cases[] = {
        {false, 0, ERROR_SUCCESS},  // size query
        {true, 0, ERROR_MORE_DATA},
        {true, 25, ERROR_MORE_DATA},
        {true, 26, ERROR_SUCCESS},
        {true, 64, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> buffer(64, 0xAA);
        DWORD size = c.room;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueExW(m_key, u"Value", nullptr, &type, c.withBuffer ? buffer.data() : nullptr, &size),
                  c.expected)
            << c.room;
        EXPECT_EQ(size, stored.size()) << c.room;
        EXPECT_EQ(type, REG_SZ);
        if (c.expected == ERROR_SUCCESS && c.withBuffer)
            EXPECT_TRUE(std::equal(stored.begin(), stored.end(), buffer.begin()));
        else
            EXPECT_EQ(buffer, std::vector<BYTE>(64, 0xAA)) << "buffer left as it was";
    }

    // Enumeration: a name that does not fit, then data that does not fit.
    char16_t name[8];
    DWORD nameLength = 5;  // "Value" needs 6 with its zero
    DWORD dataSize = 0;
    EXPECT_EQ(RegEnumValueW(m_key, 0, name, &nameLength, nullptr, nullptr, nullptr, &dataSize), ERROR_MORE_DATA);
    nameLength = 6;
    BYTE small[4];
    dataSize = sizeof small;
    EXPECT_EQ(RegEnumValueW(m_key, 0, name, &nameLength, nullptr, nullptr, small, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, stored.size());
    EXPECT_EQ(std::u16string(name, nameLength), u"Value");

    EXPECT_EQ(RegQueryValueExW(m_key, u"Missing", nullptr, nullptr, nullptr, &dataSize), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EnumeratesSubKeysByNameAndValuesInTheOrderFirstSet)
{
    for (const char16_t* sub : {u"beta", u"Alpha", u"gamma\\deeper"}) {
        CRegKey key;
        ASSERT_EQ(key.Create(m_key, sub), ERROR_SUCCESS);
    }
    ASSERT_EQ(m_key.SetDWORDValue(u"z", 1), ERROR_SUCCESS);
    ASSERT_EQ(m_key.SetDWORDValue(u"a", 2), ERROR_SUCCESS);
    ASSERT_EQ(m_key.SetStringValue(u"Middle", u"three"), ERROR_SUCCESS);
    ASSERT_EQ(m_key.SetDWORDValue(u"z", 4), ERROR_SUCCESS);  // keeps its place

    EXPECT_EQ(SubKeyNames(m_key), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    EXPECT_EQ(ValueNames(m_key), (std::vector<std::u16string>{u"z", u"a", u"Middle"}));

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                               &maxValueName, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxSubKey, 5u);      // "Alpha", "gamma"
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxValueName, 6u);   // "Middle"
    EXPECT_EQ(maxValue, 12u);      // "three" with its zero

    char16_t name[3];
    DWORD length = 3;  // "Alpha" does not fit
    EXPECT_EQ(RegEnumKeyExW(m_key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirOwn)
{
    ASSERT_EQ(m_key.SetStringValue(u"ÄrgerValue", u"first"), ERROR_SUCCESS);
    ASSERT_EQ(m_key.SetStringValue(u"ärgerVALUE", u"second"), ERROR_SUCCESS);  // the same value

    CRegKey other;
    DWORD disposition = 0;
    ASSERT_EQ(other.Create(HKEY_CURRENT_USER, u"SOFTWARE\\halvora tamsu\\CORALINK", KEY_READ, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    CString text;
    EXPECT_EQ(other.QueryStringValue(u"ÄRGERVALUE", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"second");
    EXPECT_EQ(ValueNames(other), (std::vector<std::u16string>{u"ÄrgerValue"}));

    CRegKey software;
    ASSERT_EQ(software.Open(HKEY_CURRENT_USER, u"software", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(software), (std::vector<std::u16string>{u"Halvora Tamsu"}));

    // The hives are separate trees.
    CRegKey machine;
    EXPECT_EQ(machine.Open(HKEY_LOCAL_MACHINE, u"Software\\Halvora Tamsu\\Coralink", KEY_READ), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelowAndKeyDeleteOnlyLeaves)
{
    CRegKey deep;
    ASSERT_EQ(deep.Create(m_key, u"Tree\\Branch\\Leaf"), ERROR_SUCCESS);
    ASSERT_EQ(deep.SetDWORDValue(u"v", 1), ERROR_SUCCESS);
    CRegKey tree;
    ASSERT_EQ(tree.Open(m_key, u"Tree"), ERROR_SUCCESS);
    ASSERT_EQ(tree.SetDWORDValue(u"v", 2), ERROR_SUCCESS);
    CRegKey sibling;
    ASSERT_EQ(sibling.Create(m_key, u"Sibling"), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyW(m_key, u"Tree"), ERROR_ACCESS_DENIED);  // has sub-keys
    EXPECT_EQ(RegDeleteTreeW(m_key, u"tree"), ERROR_SUCCESS);

    EXPECT_EQ(SubKeyNames(m_key), (std::vector<std::u16string>{u"Sibling"}));
    DWORD value = 0;
    EXPECT_EQ(deep.QueryDWORDValue(u"v", value), ERROR_KEY_DELETED);
    EXPECT_EQ(deep.SetDWORDValue(u"v", 3), ERROR_KEY_DELETED);
    CRegKey gone;
    EXPECT_EQ(gone.Open(m_key, u"Tree\\Branch\\Leaf"), ERROR_FILE_NOT_FOUND);
    // Re-created, the key starts empty: nothing of the old tree comes back.
    ASSERT_EQ(gone.Create(m_key, u"Tree\\Branch\\Leaf"), ERROR_SUCCESS);
    EXPECT_EQ(gone.QueryDWORDValue(u"v", value), ERROR_FILE_NOT_FOUND);

    // Without a sub-key the tree delete empties the key and keeps it; that
    // needs a handle that may delete.
    ASSERT_EQ(m_key.SetDWORDValue(u"own", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(m_key, nullptr), ERROR_ACCESS_DENIED);
    CRegKey full;
    ASSERT_EQ(full.Open(HKEY_CURRENT_USER, u"Software\\Halvora Tamsu\\Coralink", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(full, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeyNames(m_key).empty());
    EXPECT_TRUE(ValueNames(m_key).empty());
    EXPECT_EQ(m_key.SetDWORDValue(u"own", 2), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteTreeW(m_key, u"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(m_key, u"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(m_key, u"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(m_key, u"OWN"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);  // a hive stays
}

TEST_F(RegistryTest, LastWriteTimeMovesOnlyWhenTheKeyChanges)
{
    winx::CManualClock clock(1000, 1767225600000);
    winx::CClockOverride use(clock);
    CRegKey key;
    ASSERT_EQ(key.Create(m_key, u"Timed"), ERROR_SUCCESS);
    const std::int64_t created = clock.UnixTimeMs();
    EXPECT_EQ(LastWriteMs(key), created);
    EXPECT_EQ(LastWriteMs(m_key), created) << "a new sub-key changes its parent";

    struct Step {
        const char* what;
        std::function<void()> action;
        bool changes;
    };
    const Step steps[] = {
        {"read a value", [&] { DWORD v; key.QueryDWORDValue(u"v", v); }, false},
        {"set a value", [&] { ASSERT_EQ(key.SetDWORDValue(u"v", 1), ERROR_SUCCESS); }, true},
        {"open again", [&] { CRegKey again; ASSERT_EQ(again.Create(m_key, u"Timed"), ERROR_SUCCESS); }, false},
        {"delete a value", [&] { ASSERT_EQ(key.DeleteValue(u"v"), ERROR_SUCCESS); }, true},
        {"add a sub-key", [&] { CRegKey sub; ASSERT_EQ(sub.Create(key, u"Sub"), ERROR_SUCCESS); }, true},
        {"delete a sub-key", [&] { ASSERT_EQ(key.DeleteSubKey(u"Sub"), ERROR_SUCCESS); }, true},
    };
    std::int64_t expected = created;
    for (const Step& step : steps) {
        clock.Advance(5000);
        step.action();
        if (step.changes)
            expected = clock.UnixTimeMs();
        EXPECT_EQ(LastWriteMs(key), expected) << step.what;
    }

    FILETIME listed{};
    char16_t name[16];
    DWORD length = 16;
    ASSERT_EQ(RegEnumKeyExW(m_key, 0, name, &length, nullptr, nullptr, nullptr, &listed), ERROR_SUCCESS);
    EXPECT_EQ(((static_cast<std::uint64_t>(listed.dwHighDateTime) << 32) | listed.dwLowDateTime) / 10000 -
                  11644473600000ULL,
              static_cast<std::uint64_t>(expected));
}

TEST_F(RegistryTest, HandlesKeepTheirAccessAndBadCallsAreRefused)
{
    CRegKey reader;
    ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, u"Software\\Halvora Tamsu\\Coralink", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(reader.SetDWORDValue(u"v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(reader, nullptr), ERROR_ACCESS_DENIED);
    CRegKey writer;
    ASSERT_EQ(writer.Open(HKEY_CURRENT_USER, u"Software\\Halvora Tamsu\\Coralink", KEY_WRITE), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(writer.QueryDWORDValue(u"v", value), ERROR_ACCESS_DENIED);

    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_ALL_ACCESS, &raw), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(raw), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(raw, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    struct Case {
        const char16_t* path;
        LSTATUS expected;
    };
    const std::u16string tooLong(256, u'k');
    const Case cases[] = {
        {u"a\\\\b", ERROR_BAD_PATHNAME},
        {u"\\a", ERROR_BAD_PATHNAME},
        {tooLong.c_str(), ERROR_INVALID_PARAMETER},
        {u"trailing\\", ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, c.path, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
                  c.expected)
            << CString(c.path).ToUtf8();
        EXPECT_EQ(key != nullptr, c.expected == ERROR_SUCCESS);
        if (key)
            RegCloseKey(key);
    }
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_READ, nullptr,
                              &key, nullptr),
              ERROR_NOT_SUPPORTED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, FileIsPrivateAndWriteAheadLogged)
{
    const std::string path = winx::GetRegistryFilePath().ToUtf8();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(RegistryTest, ForeignFileIsRefusedAndLeftAsItWas)
{
    winx::CloseRegistry();
    const std::string path = winx::GetRegistryFilePath().ToUtf8();
    const std::string garbage = "this is not a registry, and must survive";
    std::ofstream(path, std::ios::binary) << garbage;

    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_CANTOPEN);
    EXPECT_EQ(key, nullptr);

    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, garbage);
}

namespace {

// Starts the writer program (no shell) with this process's environment, so it
// shares the test's home and registry file.
pid_t SpawnWriter(const char* prefix, const char* count)
{
    const char* program = CORALINK_REGISTRY_WRITER;
    std::vector<std::string> args = {program, "Software\\Race", prefix, count};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The exit status of `pid`, or -1 when it did not end within the time given
// (it is then killed).
int WaitExit(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // This process holds the file open too, as the main program would.
    CRegKey race;
    ASSERT_EQ(race.Create(HKEY_CURRENT_USER, u"Software\\Race"), ERROR_SUCCESS);

    constexpr int kCount = 2000;
    const pid_t first = SpawnWriter("A", "2000");
    const pid_t second = SpawnWriter("B", "2000");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(first, std::chrono::seconds(120)), 0);
    EXPECT_EQ(WaitExit(second, std::chrono::seconds(120)), 0);

    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(race, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kCount);
    for (const char16_t* prefix : {u"A", u"B"}) {
        for (int i = 0; i < kCount; ++i) {
            CString name;
            name.Format(u"%s%d", prefix, i);
            DWORD value = 0xFFFFFFFF;
            ASSERT_EQ(race.QueryDWORDValue(name, value), ERROR_SUCCESS) << name.ToUtf8();
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    EXPECT_EQ(SubKeyNames(race), (std::vector<std::u16string>{u"Shared0", u"Shared1", u"Shared2", u"Shared3"}));
}
