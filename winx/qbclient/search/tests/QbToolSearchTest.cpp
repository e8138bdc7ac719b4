// qbtool's search commands against an oracle: the fixture's file read by
// the sqlite3 tool with the store's SQL extras loaded, each query's answer
// written as plain SQL over the attribute tables and the fts text.

#include "qbclient/search/tests/SearchFixture.h"

#include "testing/Programs.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using coralink::testing::RunProgram;

constexpr const char* kDayNumber = " - 1721424.5";  // julianday to the store's day numbers

class QbToolSearchTest : public searchtest::CSearchFixture {
protected:
    void SetUp() override
    {
        CSearchFixture::SetUp();
        Content(n1, u"foo bar \u4e2d\u6587\u5b57");
        Content(n2, u"caf\u00e9 AND friends");
        Content(n3, u"nothing here");
        Content(n4, u"foo fighters");
        Content(n6, u"C\u00f4te d'Ivoire");
        // So that "tag:work -foo created:day-7" finds a note (n3) and drops one (n1).
        ASSERT_TRUE(m_base.AddTagsToNoteNow(n3, {tags[u"work"]}, 0));
        // Dates around today, for the relative keywords.
        for (const auto& [note, days] : {std::pair{n1, 3}, {n2, 30}, {n3, 1}, {n4, 100}, {n6, 8}})
            Rows("UPDATE note_attr SET date_created = julianday('now', '-" + std::to_string(days) + " days')" +
                 kDayNumber + " WHERE uid = " + Uid(note));
        m_file = notedbtest::DatabaseFile();
        CloseDatabase();
    }

    void Content(UINT note, const char16_t* text)
    {
        const CString qbml = CString(u"<qb-note><div>") + text + u"</div></qb-note>";
        Change(note, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.SetNoteContent(&item, qbml.GetString())); });
    }

    std::string Search(const std::string& query, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments{CORALINK_QBTOOL, "search", m_file, query};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::string output;
        EXPECT_EQ(RunProgram(arguments, &output), 0) << query;
        return output;
    }
    // The oracle: the sorted uids of the SQL's rows, one a line.
    std::string Oracle(const std::string& sql)
    {
        return storetest::RunSqliteTool(m_file, "SELECT DISTINCT uid FROM (" + sql + ") ORDER BY uid");
    }

    std::string m_file;
};

// The pieces of the oracle's SQL.
const std::string kAll = "SELECT uid FROM note_attr WHERE IFNULL(is_deleted, 0) = 0";
// A compound in parentheses, as one operand of another.
std::string Group(const std::string& sql)
{
    return "SELECT * FROM (" + sql + ")";
}
std::string InNotebook(const std::string& name)
{
    return kAll + " AND notebook_uid IN (SELECT uid FROM notebook_attr WHERE name = '" + name + "')";
}
// Notes with a tag whose name matches the LIKE pattern, read from the
// note_attr tags column (names joined by ", ").
std::string Tagged(const std::string& pattern)
{
    return "SELECT n.uid FROM note_attr n JOIN tag_attr t ON (', ' || n.tags || ', ') LIKE ('%, ' || t.name || ', %')"
           " WHERE t.name LIKE '" + pattern + "'";
}
// Notes whose indexed text holds the words (the store's LIKE ignores case
// and accents).
std::string Holding(const std::string& text)
{
    return "SELECT a.uid FROM fts f JOIN fts_aux a ON f.rowid = a.rowid WHERE f.text LIKE '%" + text + "%'";
}
std::string CreatedSince(int daysBack)
{
    return "SELECT uid FROM note_attr WHERE date_created >= julianday(date('now', 'localtime', '-" +
           std::to_string(daysBack) + " days'), 'utc')" + kDayNumber;
}

TEST_F(QbToolSearchTest, SearchAnswersAsTheOracle)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tag:work -foo created:day-7",
         kAll + " INTERSECT " + Tagged("work") + " EXCEPT " + Holding("foo") + " INTERSECT " + CreatedSince(7)},
        {"notebook:\"My Notes\" any: tag:work -foo",
         Group(InNotebook("My Notes") + " INTERSECT " + Tagged("work")) + " UNION " +
             Group(InNotebook("My Notes") + " EXCEPT " + Holding("foo"))},
        {"\"AND\"", kAll + " INTERSECT SELECT a.uid FROM fts f JOIN fts_aux a ON f.rowid = a.rowid"
                           " WHERE f.text MATCH 'and'"},
        {"\u4e2d\u6587", kAll + " INTERSECT " + Holding("\u4e2d\u6587")},
        {"cafe", kAll + " INTERSECT " + Holding("cafe")},
        {"cote", kAll + " INTERSECT " + Holding("cote")},
        {"tag:work*", kAll + " INTERSECT " + Tagged("work%")},
        {"-tag:*", kAll + " EXCEPT " + Tagged("%")},
        {"author:mat* created:day-31", kAll + " INTERSECT SELECT uid FROM note_attr WHERE author LIKE 'mat%'" +
                                           " INTERSECT " + CreatedSince(31)},
        {"any: resource:image/* todo:*",
         Group(kAll + " INTERSECT SELECT note FROM resource_attr WHERE mime LIKE 'image/%'") + " UNION " +
             Group(kAll + " INTERSECT SELECT uid FROM note_attr WHERE has_todo != 0")},
        {"notebook:\"Work Stuff\" -attachment:true",
         InNotebook("Work Stuff") + " EXCEPT SELECT note FROM resource_attr WHERE is_attachment = 1"},
        {"created:week-1 -created:day",
         kAll + " INTERSECT SELECT uid FROM note_attr WHERE date_created >= julianday(date('now', 'localtime', "
                "'-6 days', 'weekday 0', '-7 days'), 'utc')" + kDayNumber + " EXCEPT " + CreatedSince(0)},
    };
    for (const auto& [query, oracle] : cases)
        EXPECT_EQ(Search(query), Oracle(oracle)) << query << "\n" << oracle;
    EXPECT_EQ(Search(cases.front().first), Uid(n3) + "\n");

    EXPECT_EQ(Search("tag:work", {"--trash"}), Uid(n5) + "\n");
    storetest::RunSqliteTool(m_file, "UPDATE notebook_attr SET stack = 'Team' WHERE name = 'Work Stuff'");
    EXPECT_EQ(Search("-foo", {"--stack", "Team"}),
              Oracle(kAll + " AND notebook_uid IN (SELECT uid FROM notebook_attr WHERE stack = 'Team') EXCEPT " +
                     Holding("foo")));
    EXPECT_EQ(Search("", {"--scope", "2", "--stack", "Team"}), Oracle(InNotebook("Work Stuff")));
    EXPECT_EQ(Search("", {"--notebook", Uid(myNotes)}), Oracle(InNotebook("My Notes")));
    std::string error;
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "search", m_file, "tag:a any:"}, &error), 1);
    EXPECT_EQ(error, "error 4 2\n");
}

TEST_F(QbToolSearchTest, TheOperatorWordsAreSearchedAsWordsAndNothingIsLogged)
{
    for (const char* query : {"\"AND\"", "\"OR\"", "\"NOT\"", "\"NEAR\"", "intitle:OR", "\"ab\\\"c", "\"open"})
        Search(query);
    const char* home = std::getenv("CORALINK_HOME");
    ASSERT_NE(home, nullptr);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".lnb")
            continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str().find("malformed MATCH"), std::string::npos) << entry.path();
    }
}

TEST_F(QbToolSearchTest, SearchTextWritesTheQueryBack)
{
    const char* queries[] = {
        "notebook:\"My Notes\" any: tag:work -foo",
        "tag:\"say \\\"hi\\\"\" -\"two words\" created:day-7",
        "stack:\"back\\\\slash \\\\\" intitle:\"Hello, World\"",
        "tag:\"ends in star\\*\" author:Mat* \u4e2d\u6587",
        "\"open quote",
    };
    for (const std::string query : queries) {
        std::string output;
        EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "search-text", m_file, query}, &output), 0) << query;
        EXPECT_EQ(output, query + "\n");
    }
}

TEST_F(QbToolSearchTest, FtsReindexRebuildsAnIndexOfAnotherRevision)
{
    // As an older program left the file: its own tokenizing and revision 1.
    storetest::RunSqliteTool(m_file, "DROP TABLE fts; CREATE VIRTUAL TABLE fts USING fts4(text);"
                                     " INSERT INTO fts (rowid, text) SELECT rowid, 'x' FROM fts_aux;");
    ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), 0));
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::FTSTOKENIZERREV), 1));
    m_base.Close();
    EXPECT_EQ(Search("\u4e2d\u6587"), "");

    std::string output;
    ASSERT_EQ(RunProgram({CORALINK_QBTOOL, "fts-reindex", m_file, "--wait"}, &output), 0);
    EXPECT_EQ(output, "queued 0\n");
    EXPECT_EQ(Search("\u4e2d\u6587"), Uid(n1) + "\n");
    EXPECT_EQ(Search("caf\u00e9"), Uid(n2) + "\n");
    EXPECT_EQ(Search("cote"), Uid(n6) + "\n");
    output.clear();
    ASSERT_EQ(RunProgram({CORALINK_QBTOOL, "tas-reindex", m_file, "--wait"}, &output), 0);
    EXPECT_EQ(output, "queued 0\n");
}

}  // namespace
