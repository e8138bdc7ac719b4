#pragma once
// What the item store's tests share: files in the test's home, the sqlite3
// command-line tool as an outside witness of what the store wrote, raw
// access to fixture files, and a capture of debugger output.

#include "testing/Programs.h"
#include "testing/TempHome.h"

#include "platform/String.h"
#include "platform/System.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>


namespace storetest {

// A folder of the running test's own, so that tests sharing a process
// never meet each other's files.
inline std::string TestDir()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = coralink::testing::TestHome();
    if (test != nullptr)
        dir += std::string("/") + test->test_suite_name() + "." + test->name();
    mkdir(dir.c_str(), 0700);
    return dir;
}

inline std::string FilePath(const std::string& name)
{
    return TestDir() + "/" + name;
}

inline CString StorePath(const std::string& name)
{
    return CString(FilePath(name).c_str());
}

inline bool FileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Runs `sqlite3 -batch <file> <sql>` (an argument vector, no shell) and
// gives its standard output. Where the test program knows the store's SQL
// extras as a loadable extension (CORALINK_SQLEXT), the tool loads it first,
// so that it reads the fts index (and uses the functions) as the store does.
inline std::string RunSqliteTool(const std::string& file, const std::string& sql)
{
    std::string output;
#ifdef CORALINK_SQLEXT
    EXPECT_EQ(coralink::testing::RunProgram(
                  {"sqlite3", "-batch", "-cmd", std::string(".load ") + CORALINK_SQLEXT, file, sql}, &output),
              0)
        << sql;
#else
    EXPECT_EQ(coralink::testing::RunProgram({"sqlite3", "-batch", file, sql}, &output), 0) << sql;
#endif
    return output;
}

// Runs SQL on a file through a connection of its own (for fixtures).
inline void ExecOnFile(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Collects what goes to the debugger output while it lives.
class CDebugCapture {
public:
    CDebugCapture()
    {
        winx::SetDebugOutputSink([this](std::u16string_view text) {
            std::lock_guard guard(m_lock);
            m_text += text;
        });
    }
    ~CDebugCapture() { winx::SetDebugOutputSink({}); }
    CDebugCapture(const CDebugCapture&) = delete;
    CDebugCapture& operator=(const CDebugCapture&) = delete;

    std::u16string Text()
    {
        std::lock_guard guard(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::u16string m_text;
};

}  // namespace storetest
