#include "qbclient/store/items/Base.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tests/CaseNames.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "qbclient/core/diagnostics/Logger.h"

#include "platform/Clock.h"
#include "platform/Handle.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <barrier>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using storetest::FilePath;
using storetest::RunSqliteTool;
using storetest::StorePath;

const char* const kStoreSchema =
    "index|attrs_afl_idx|CREATE INDEX attrs_afl_idx on attrs (afl)\n"
    "index|attrs_aid_idx|CREATE INDEX attrs_aid_idx on attrs (aid)\n"
    "index|attrs_csn_idx|CREATE INDEX attrs_csn_idx on attrs (csn)\n"
    "index|attrs_uid_idx|CREATE INDEX attrs_uid_idx on attrs (uid)\n"
    "index|expunged_items_csn_idx|CREATE INDEX expunged_items_csn_idx on expunged_items (csn)\n"
    "index|expunged_items_type_idx|CREATE INDEX expunged_items_type_idx on expunged_items (type)\n"
    "index|items_csn_idx|CREATE INDEX items_csn_idx on items (csn)\n"
    "index|items_type_idx|CREATE INDEX items_type_idx on items (type)\n"
    "table|attrs|CREATE TABLE attrs (uid INTEGER NOT NULL, aid INTEGER DEFAULT 0, afl INTEGER DEFAULT 0, "
    "csn INTEGER DEFAULT 0, data BLOB NOT NULL, PRIMARY KEY(uid, aid, afl))\n"
    "table|expunged_items|CREATE TABLE expunged_items (guid BLOB PRIMARY KEY, type INTEGER DEFAULT 0, "
    "csn INTEGER DEFAULT 0, data BLOB DEFAULT NULL)\n"
    "table|items|CREATE TABLE items (uid INTEGER PRIMARY KEY, guid BLOB UNIQUE, type INTEGER DEFAULT 0, "
    "csn INTEGER DEFAULT 0)\n"
    "table|src_csn|CREATE TABLE src_csn (csn INTEGER)\n"
    "table|src_uid|CREATE TABLE src_uid (uid INTEGER)\n";

const char* const kSchemaQuery =
    "SELECT type, name, sql FROM sqlite_master WHERE sql NOT NULL ORDER BY type, name";

std::vector<std::string> FilesStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    DIR* dir = opendir(storetest::TestDir().c_str());
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        if (std::string(entry->d_name).rfind(prefix, 0) == 0)
            found.push_back(FilePath(entry->d_name));
    }
    if (dir != nullptr)
        closedir(dir);
    return found;
}

TEST(BaseTest, ANewFileHasExactlyTheStoresSchema)
{
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("new.lnb"), BASE_OPEN_CREATE));
    EXPECT_EQ(base.GetState(), BASE_STATE_OPEN | BASE_STATE_CREATED);
    EXPECT_EQ(base.GetDatabasePath(), StorePath("new.lnb"));
    ASSERT_TRUE(base.Close());
    EXPECT_EQ(base.GetState(), 0u);

    const std::string file = FilePath("new.lnb");
    EXPECT_EQ(RunSqliteTool(file, kSchemaQuery), kStoreSchema);
    EXPECT_EQ(RunSqliteTool(file, "PRAGMA page_size; PRAGMA auto_vacuum; PRAGMA journal_mode;"), "4096\n0\ndelete\n");
    EXPECT_EQ(RunSqliteTool(file, "SELECT uid FROM src_uid; SELECT csn FROM src_csn;"), "0\n0\n");
}

TEST(BaseTest, AMissingFileIsOnlyCreatedWhenAsked)
{
    CBaseLastError::SetError(BaseError::NONE);
    CBase base;
    EXPECT_FALSE(base.Open(StorePath("missing.lnb"), 0));
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::FILE_NOT_FOUND));
    EXPECT_EQ(base.GetState(), 0u);
    EXPECT_TRUE(base.GetConnectionMgr().GetDatabasePath().IsEmpty());
    EXPECT_FALSE(storetest::FileExists(FilePath("missing.lnb")));
}

TEST(BaseTest, AnEmptyPathIsRefused)
{
    CBase base;
    EXPECT_FALSE(base.Open(u"", BASE_OPEN_CREATE));
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::INVALID_BASE_FILE_NAME));
    EXPECT_EQ(base.GetState(), 0u);
}

TEST(BaseTest, ANewSchemaReplacesTheTablesOfAnExistingFile)
{
    {
        CBase base;
        ASSERT_TRUE(base.Open(StorePath("s.lnb"), BASE_OPEN_CREATE));
    }
    storetest::ExecOnFile(FilePath("s.lnb"), "INSERT INTO items (uid, type) VALUES (5, 1)");
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("s.lnb"), BASE_OPEN_NEW_SCHEMA));
    EXPECT_FALSE(base.ItemExists(5));
    EXPECT_EQ(base.GetState(), BASE_STATE_OPEN | BASE_STATE_CREATED);
}

TEST(BaseTest, AnExistingFileKeepsItsRows)
{
    {
        CBase base;
        ASSERT_TRUE(base.Open(StorePath("s.lnb"), BASE_OPEN_CREATE));
    }
    storetest::ExecOnFile(FilePath("s.lnb"), "INSERT INTO items (uid, type) VALUES (5, 1); DROP INDEX attrs_csn_idx;");
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("s.lnb"), BASE_OPEN_CREATE));
    EXPECT_EQ(base.GetState(), BASE_STATE_OPEN);
    EXPECT_TRUE(base.ItemExists(5));
    EXPECT_TRUE(base.Vacuum());
    EXPECT_TRUE(base.ItemExists(5));
    ASSERT_TRUE(base.Close());
    // The missing index was made again.
    EXPECT_EQ(RunSqliteTool(FilePath("s.lnb"), kSchemaQuery), kStoreSchema);
    EXPECT_TRUE(FilesStartingWith("s.lnb.bak-").empty());
}

TEST(BaseTest, ASchemaMismatchKeepsACopyBeforeRecreatingTheTables)
{
    // attrs without NOT NULL on its data column; sources in use.
    storetest::ExecOnFile(FilePath("old.lnb"),
                          "CREATE TABLE items (uid INTEGER PRIMARY KEY, guid BLOB UNIQUE, type INTEGER DEFAULT 0, "
                          "csn INTEGER DEFAULT 0);"
                          "CREATE TABLE attrs (uid INTEGER NOT NULL, aid INTEGER DEFAULT 0, afl INTEGER DEFAULT 0, "
                          "csn INTEGER DEFAULT 0, data BLOB, PRIMARY KEY(uid, aid, afl));"
                          "CREATE TABLE src_uid (uid INTEGER); INSERT INTO src_uid VALUES (500);"
                          "CREATE TABLE src_csn (csn INTEGER); INSERT INTO src_csn VALUES (70);"
                          "INSERT INTO items VALUES (42, NULL, 1, 3);"
                          "INSERT INTO attrs VALUES (42, 1, 2, 3, x'41');");
    coralink::testing::CRecordingLogger log;
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("old.lnb"), 0));
    EXPECT_FALSE(base.ItemExists(42));
    ASSERT_TRUE(base.Close());

    const std::string file = FilePath("old.lnb");
    EXPECT_EQ(RunSqliteTool(file, kSchemaQuery), kStoreSchema);
    EXPECT_EQ(RunSqliteTool(file, "SELECT uid FROM src_uid; SELECT csn FROM src_csn;"), "500\n70\n");

    const auto copies = FilesStartingWith("old.lnb.bak-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(RunSqliteTool(copies[0], "SELECT uid, type FROM items; SELECT hex(data) FROM attrs;"), "42|1\n41\n");
    EXPECT_TRUE(log.Contains(copies[0]));
}

TEST(BaseTest, EmptySourcesAreSeededAboveEveryUidAndCsnInUse)
{
    {
        CBase base;
        ASSERT_TRUE(base.Open(StorePath("s.lnb"), BASE_OPEN_CREATE));
    }
    // The highest uid belongs to an item without attributes.
    storetest::ExecOnFile(FilePath("s.lnb"),
                          "INSERT INTO items VALUES (40, NULL, 1, 8); INSERT INTO items VALUES (12, NULL, 1, 0);"
                          "INSERT INTO attrs VALUES (12, 1, 2, 3, x'41');"
                          "UPDATE src_uid SET uid = 0; UPDATE src_csn SET csn = 0;");
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("s.lnb"), 0));
    ASSERT_TRUE(base.Close());
    EXPECT_EQ(RunSqliteTool(FilePath("s.lnb"), "SELECT uid FROM src_uid; SELECT csn FROM src_csn;"), "41\n9\n");
}

TEST(BaseTest, AnOlderExpungedItemsTableGetsItsDataColumnAndKeepsItsRows)
{
    {
        CBase base;
        ASSERT_TRUE(base.Open(StorePath("s.lnb"), BASE_OPEN_CREATE));
    }
    storetest::ExecOnFile(FilePath("s.lnb"),
                          "DROP TABLE expunged_items;"
                          "CREATE TABLE expunged_items (guid BLOB PRIMARY KEY, type INTEGER DEFAULT 0, "
                          "csn INTEGER DEFAULT 0);"
                          "INSERT INTO expunged_items VALUES (x'00112233445566778899AABBCCDDEEFF', 1, 4);");
    for (int run = 0; run < 2; ++run) {
        CBase base;
        ASSERT_TRUE(base.Open(StorePath("s.lnb"), 0)) << run;
        CSQLiteConnectionRef connection(base);
        EXPECT_TRUE(base.UpgradeExpungedItems(connection));
    }
    const std::string file = FilePath("s.lnb");
    EXPECT_EQ(RunSqliteTool(file, "SELECT hex(guid), type, csn, quote(data) FROM expunged_items"),
              "00112233445566778899AABBCCDDEEFF|1|4|NULL\n");
    EXPECT_NE(RunSqliteTool(file, kSchemaQuery).find("expunged_items_csn_idx"), std::string::npos);
    EXPECT_TRUE(FilesStartingWith("s.lnb.bak-").empty());
}

TEST(BaseTest, TableMatchesComparesTypesAndFlags)
{
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("s.lnb"), BASE_OPEN_CREATE));
    CSQLiteConnectionRef connection(base);
    ASSERT_TRUE(connection.Exec(u"CREATE TABLE loose (guid BLOB PRIMARY KEY, type INT, csn INTEGER)"));
    EXPECT_TRUE(base.TableMatches(connection, "items", kItemsColumns, 4));
    EXPECT_TRUE(base.TableMatches(connection, "attrs", kAttrsColumns, 5));
    EXPECT_TRUE(base.TableMatches(connection, "loose", kExpungedItemsColumns, 1));
    EXPECT_FALSE(base.TableMatches(connection, "loose", kExpungedItemsColumns, 2));  // INT is not INTEGER
    EXPECT_FALSE(base.TableMatches(connection, "nowhere", kItemsColumns, 1));
    EXPECT_TRUE(base.TableMatches(connection, "nowhere", kItemsColumns, 0));
}

TEST(BaseTest, OpenTransactionsAreListedOnce)
{
    CBase base;
    int first = 0;
    int second = 0;
    auto* a = reinterpret_cast<CTran*>(&first);
    auto* b = reinterpret_cast<CTran*>(&second);
    base.AddTran(a);
    base.AddTran(b);
    base.AddTran(a);
    EXPECT_EQ(base.GetTranCount(), 2u);
    EXPECT_EQ(base.GetOtherTrans(a), std::vector<CTran*>{b});
    EXPECT_TRUE(base.RemoveTran(a));
    EXPECT_FALSE(base.RemoveTran(a));
    EXPECT_EQ(base.GetTranCount(), 1u);
}

TEST(BaseTest, CacheSizeFollowsTheFileSize)
{
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("big.lnb"), BASE_OPEN_CREATE));
    constexpr ULONGLONG kMiB = 1024ull * 1024;
    const struct {
        ULONGLONG size;
        int pages;
    } cases[] = {
        {64 * kMiB - 1, 4096},
        {64 * kMiB, 16384},
        {3 * 1024 * kMiB, 65536},
        {8 * 1024 * kMiB, 262144},
    };
    for (const auto& c : cases) {
        // A sparse file: its size counts, not its pages.
        ASSERT_EQ(truncate(FilePath("big.lnb").c_str(), static_cast<off_t>(c.size)), 0);
        EXPECT_EQ(base.GetDatabaseFileSize(), c.size);
        ASSERT_TRUE(base.SetCacheSize());
        CSQLiteConnectionRef connection(base);
        CSQLiteStatement pragma(connection, u"PRAGMA cache_size");
        ASSERT_TRUE(pragma.StepRow());
        EXPECT_EQ(sqlite3_column_int(pragma, 0), c.pages) << c.size;
    }
    ASSERT_TRUE(base.Close());
}

TEST(BaseTest, ClosingAStoreOpenedToBeDeletedDeletesTheFile)
{
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("temp.lnb"), BASE_OPEN_CREATE | BASE_OPEN_DELETE_ON_CLOSE));
    EXPECT_TRUE(storetest::FileExists(FilePath("temp.lnb")));
    ASSERT_TRUE(base.Close());
    EXPECT_FALSE(storetest::FileExists(FilePath("temp.lnb")));
    CString name;
    base.GetDatabaseName(name);
    EXPECT_EQ(name, CString(u"temp"));
    EXPECT_TRUE(base.Close());
}

TEST(BaseTest, ThreadsReadAtOnceAndCloseWaitsForTheirConnections)
{
    CBase base;
    ASSERT_TRUE(base.Open(StorePath("shared.lnb"), BASE_OPEN_CREATE));
    {
        CSQLiteConnectionRef connection(base);
        ASSERT_TRUE(connection.Exec(u"INSERT INTO items (uid, type) VALUES (7, 1)"));
    }

    constexpr int kReaders = 4;
    std::barrier allReading(kReaders + 1);
    const winx::CHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<sqlite3*> handles(kReaders);
    std::vector<DWORD> threadIds(kReaders);
    std::vector<bool> found(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] {
            threadIds[i] = GetCurrentThreadId();
            {
                CSharedLockGuard hold(base.GetLock());
                CSQLiteConnectionRef connection(base);
                handles[i] = connection.GetHandle();
                found[i] = base.ItemExists(7);
                allReading.arrive_and_wait();  // all four hold their connections now
            }
            if (i == 0)
                WaitForSingleObject(release.Get(), INFINITE);  // keeps its connection
            base.GetConnectionMgr().ReleaseThreadConnection();
        });
    }
    allReading.arrive_and_wait();
    for (int i = 0; i < kReaders; ++i) {
        EXPECT_TRUE(found[i]) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(handles[i], handles[j]);
    }
    for (int i = 1; i < kReaders; ++i)
        readers[i].join();

    {
        storetest::CDebugCapture debug;
        winx::CManualClock clock;
        winx::CClockOverride useClock(clock);
        const auto before = clock.TickCount64();
        CBaseLastError::SetError(BaseError::NONE);
        EXPECT_FALSE(base.Close());
        EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::CONNECTION_STILL_OPEN));
        EXPECT_EQ(clock.TickCount64() - before, 5000u);  // 50 waits of 100 ms
        CString expected;
        expected.Format(u"CBase::Close: connections still open:\nCBase::Close:  tid=%04x (%u) refCount=2\n",
                        threadIds[0], threadIds[0]);
        EXPECT_EQ(debug.Text(), expected.Str());
        // Still usable.
        EXPECT_TRUE(base.IsOpen());
        EXPECT_TRUE(base.ItemExists(7));

        // A new open must close first, and fails the same way.
        EXPECT_FALSE(base.Open(StorePath("other.lnb"), BASE_OPEN_CREATE));
        EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::CONNECTION_STILL_OPEN));
    }

    SetEvent(release.Get());
    readers[0].join();
    EXPECT_TRUE(base.Close());
    EXPECT_EQ(base.GetState(), 0u);
}

// Every connection opened while it lives runs `sql` first (temporary
// objects that stand in front of the file's own), and has every statement
// whose text starts with `refused` interrupted while it runs.
class CConnectionSetup {
public:
    CConnectionSetup(const char* sql, const char* refused)
    {
        s_sql = sql;
        s_refused = refused;
        if (s_sql != nullptr || s_refused != nullptr)
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Run));
    }
    ~CConnectionSetup()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Run));
        s_sql = nullptr;
        s_refused = nullptr;
    }
    CConnectionSetup(const CConnectionSetup&) = delete;
    CConnectionSetup& operator=(const CConnectionSetup&) = delete;

private:
    static int Run(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        if (s_sql != nullptr) {
            EXPECT_EQ(sqlite3_exec(db, s_sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        }
        if (s_refused != nullptr) {
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &OnStatement, nullptr);
            sqlite3_progress_handler(db, 1, &OnProgress, nullptr);
        }
        return SQLITE_OK;
    }
    static int OnStatement(unsigned, void*, void* statement, void*)
    {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        t_refusing = sql != nullptr && std::strncmp(sql, s_refused, std::strlen(s_refused)) == 0;
        return 0;
    }
    static int OnProgress(void*) { return t_refusing ? 1 : 0; }

    static inline const char* s_sql = nullptr;
    static inline const char* s_refused = nullptr;
    static inline thread_local bool t_refusing = false;
};

struct OpenErrorCase {
    const char* name;
    const char* fileBytes;      // the file's raw content, or null
    const char* fileSql;        // run on the file before the open, or null
    const char* connectionSql;  // run on each connection the store opens, or null
    const char* refusedSql;     // statements of this start interrupted on every connection, or null
    DWORD flags;
    bool opens;
    BaseError::Code code;
    const char* errorText;
};

void PrintTo(const OpenErrorCase& row, std::ostream* out)
{
    storetest::PrintCaseName(row.name, out);
}

const OpenErrorCase kOpenErrorCases[] = {
    {"not a database", "These are a user's notes, not a database file.\n", nullptr, nullptr, nullptr, 0,
     false,
     BaseError::CANT_OPEN_DATABASE, "CANT_OPEN_DATABASE (file is not a database)"},
    {"an index named like a table", nullptr, "CREATE TABLE other (x); CREATE INDEX items ON other (x);", nullptr,
     nullptr, BASE_OPEN_NEW_SCHEMA, false, BaseError::CANT_CREATE_TABLE,
     "CANT_CREATE_TABLE (table 'items', error: 'there is already an index named items')"},
    {"a table named like an index", nullptr, "CREATE TABLE attrs_csn_idx (x);", nullptr, nullptr, BASE_OPEN_NEW_SCHEMA,
     true, BaseError::CANT_CREATE_INDEX,
     "CANT_CREATE_INDEX (index 'attrs_csn_idx', error: 'there is already a table named attrs_csn_idx')"},
    {"uid source refuses its seed", nullptr, nullptr, nullptr, "INSERT INTO src_uid", BASE_OPEN_CREATE, false,
     BaseError::CANT_UPDATE_NEXT_UID, "CANT_UPDATE_NEXT_UID"},
    {"csn source refuses its seed", nullptr, nullptr, nullptr, "INSERT INTO src_csn", BASE_OPEN_CREATE, false,
     BaseError::CANT_UPDATE_NEXT_CSN, "CANT_UPDATE_NEXT_CSN"},
};

class BaseOpenErrorTest : public ::testing::TestWithParam<OpenErrorCase> {};

TEST_P(BaseOpenErrorTest, OpeningReportsTheFailureByCodeAndText)
{
    const OpenErrorCase& row = GetParam();
    // The rows share one folder (a row's test name holds a "/").
    std::string name = row.name;
    std::replace(name.begin(), name.end(), ' ', '-');
    const std::string file = coralink::testing::TestHome() + "/open-error-" + name + ".lnb";
    if (row.fileBytes != nullptr) {
        std::ofstream(file, std::ios::binary) << row.fileBytes;
    }
    if (row.fileSql != nullptr)
        storetest::ExecOnFile(file, row.fileSql);

    CBaseLastError::SetError(BaseError::NONE);
    CBase base;
    {
        CConnectionSetup setup(row.connectionSql, row.refusedSql);
        EXPECT_EQ(base.Open(CString(file.c_str()), row.flags), row.opens);
    }
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(row.code));
    EXPECT_EQ(CBaseLastError::GetErrorText().ToUtf8(), row.errorText);
    // A failed open leaves nothing half open.
    EXPECT_EQ(base.IsOpen(), row.opens);
    if (!row.opens) {
        EXPECT_EQ(base.GetState(), 0u);
        EXPECT_TRUE(base.GetConnectionMgr().GetDatabasePath().IsEmpty());
    }
    // A file that is no database is left as it was.
    if (row.fileBytes != nullptr) {
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.fileBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(BaseTest, BaseOpenErrorTest, ::testing::ValuesIn(kOpenErrorCases));

}  // namespace
