// qbtool's note-put as a user of the commit's upkeep, with sqlite3 as the
// outside witness of the fts tables and the resources table.

#include "qbclient/store/tests/StoreTestFiles.h"

#include <fstream>
#include <sstream>

namespace {

using coralink::testing::RunProgram;

std::string Write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string Field(const std::string& report, const std::string& key)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ": ", 0) == 0)
            return line.substr(key.size() + 2);
    }
    return "(missing)";
}

// Puts the QBML as a note; the note-info report.
std::string PutNote(const std::string& db, const std::string& qbml, std::vector<std::string> extra = {})
{
    std::vector<std::string> arguments = {CORALINK_QBTOOL, "note-put", db, Write(db + ".qbml", qbml)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::string uid;
    EXPECT_EQ(RunProgram(arguments, &uid), 0) << qbml;
    std::string info;
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "note-info", db, uid.substr(0, uid.find('\n'))}, &info), 0);
    return "uid: " + uid + info;
}

TEST(QbToolCommitTest, ContentGivesTitleFlagsAndSearchableText)
{
    struct Case {
        const char* name;
        std::string qbml;
        std::vector<std::string> options;
        const char* title;
        const char* quality;
        const char* flags;
    };
    const Case cases[] = {
        {"shopping", "<qb-note>Shopping list<div>milk</div></qb-note>", {}, "Shopping list", "1", "0x0"},
        {"todo", "<qb-note>Tasks<qb-todo checked=\"true\"/><qb-todo/></qb-note>", {}, "Tasks", "1", "0x300"},
        {"crypt", "<qb-note>Secret<qb-crypt>abc</qb-crypt></qb-note>", {}, "Secret", "1", "0x800"},
        {"raw", "<qb-note>Tasks<qb-todo checked=\"true\"/><qb-todo/></qb-note>", {"--options", "16384"}, "", "0",
         "0x0"},
    };
    std::string shoppingUid;
    for (const Case& c : cases) {
        const std::string db = storetest::FilePath(std::string(c.name) + ".lnb");
        const std::string info = PutNote(db, c.qbml, c.options);
        EXPECT_EQ(Field(info, "title"), c.title) << info;
        EXPECT_EQ(Field(info, "TITLE_QUALITY"), c.quality) << info;
        EXPECT_EQ(Field(info, "FLAGS"), c.flags) << info;
        if (std::string(c.name) == "shopping")
            shoppingUid = Field(info, "uid");
    }
    EXPECT_EQ(storetest::RunSqliteTool(storetest::FilePath("shopping.lnb"),
                                       "select a.uid, a.type from fts f join fts_aux a on f.rowid = a.rowid "
                                       "where f.text match 'milk'"),
              shoppingUid + "|1\n");
}

TEST(QbToolCommitTest, LargeInlineDataIsStoredAsARow)
{
    const std::string db = storetest::FilePath("data.lnb");
    const std::string large = Write(storetest::FilePath("large.bin"), std::string(2000, 'L'));
    const std::string small = Write(storetest::FilePath("small.bin"), std::string(500, 's'));
    const std::string info = PutNote(db, "<qb-note>files</qb-note>",
                                     {"--resource", large + ":application/octet-stream", "--resource",
                                      small + ":application/octet-stream", "--store", "inline"});
    EXPECT_NE(Field(info, "resource 1").find(" row"), std::string::npos) << info;
    EXPECT_NE(Field(info, "resource 2").find(" inline"), std::string::npos) << info;
    EXPECT_EQ(storetest::RunSqliteTool(db, "SELECT length(data) FROM resources"), "2000\n");
}

}  // namespace
