#pragma once
// A note database for the reader tests: fixture rows are written straight
// into its attribute tables through a connection of the test's own, and the
// SQL the readers run is recorded on the thread's connection.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace readertest {

class CReaderTest : public attrtest::CAttrTablesTest {
protected:
    // Runs SQL on a connection of the test's own (fixture rows).
    void Exec(const std::string& sql)
    {
        notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
        raw.Exec(sql);
    }

    // The last statement the thread's connection ran that mentions `word`.
    std::string LastSql(const std::string& word) const
    {
        const std::vector<std::string> texts = Sql(word);
        return texts.empty() ? std::string() : texts.back();
    }

    // Values of the note database's base item.
    void SetBaseUInt(AttrDict attr, UINT value)
    {
        ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(attr), value));
    }
};

inline std::string Utf8(const CString& text)
{
    return winx::Utf16ToUtf8(text.GetString());
}

}  // namespace readertest
