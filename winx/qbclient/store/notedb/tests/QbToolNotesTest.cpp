// qbtool's note commands run as a program, in each storage form, with
// md5sum and sqlite3 as outside witnesses of what was stored and of what
// the commit derived (title, details, the fts tables, the storage form).

#include "qbclient/store/tests/StoreTestFiles.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using coralink::testing::RunProgram;

const std::string kQbml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<qb-note>Caf\xC3\xA9 \xE2\x82\xAC <b>menu</b>"
                          "<qb-media type=\"image/png\" hash=\"00\"/></qb-note>\n";

void AppendChunk(std::string& png, const char* type, const std::string& data)
{
    auto be32 = [&](uLong value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<char>((value >> shift) & 0xFF));
    };
    be32(data.size());
    const std::string body = std::string(type) + data;
    png += body;
    be32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

// A small real PNG: 8x8 RGB with a gradient.
std::string MakePng()
{
    std::string raw;
    for (int y = 0; y < 8; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < 24; ++x)
            raw.push_back(static_cast<char>(x * 10 + y));
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             raw.size());
    packed.resize(packedSize);
    std::string png = "\x89PNG\r\n\x1A\n";
    AppendChunk(png, "IHDR", std::string("\0\0\0\x08\0\0\0\x08\x08\x02\0\0\0", 13));
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", "");
    return png;
}

std::string Write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string Md5Sum(const std::string& path)
{
    std::string output;
    EXPECT_EQ(RunProgram({"md5sum", path}, &output), 0);
    return output.substr(0, 32);
}

// The value of "key: value" in the tool's report.
std::string Field(const std::string& report, const std::string& key)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ": ", 0) == 0)
            return line.substr(key.size() + 2);
    }
    return "(missing)";
}

TEST(QbToolNotesTest, NotesRoundTripInEveryStorageForm)
{
    const std::string note = Write(storetest::FilePath("note.qbml"), kQbml);
    const std::string png = Write(storetest::FilePath("picture.png"), MakePng());
    const std::string contentMd5 = Md5Sum(note);
    const std::string pngMd5 = Md5Sum(png);
    for (const std::string form : {"inline", "row", "file"}) {
        const std::string db = storetest::FilePath(form + ".lnb");
        std::string uid;
        ASSERT_EQ(RunProgram({CORALINK_QBTOOL, "note-put", db, note, "--resource", png, "--store", form}, &uid), 0)
            << form;
        uid = uid.substr(0, uid.find('\n'));
        std::string content;
        std::string resource;
        EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "note-get", db, uid}, &content), 0) << form;
        EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "note-get", db, uid, "--resource", "1"}, &resource), 0) << form;
        EXPECT_EQ(content, kQbml) << form;
        EXPECT_EQ(resource, MakePng()) << form;

        std::string info;
        ASSERT_EQ(RunProgram({CORALINK_QBTOOL, "note-info", db, uid}, &info), 0) << form;
        EXPECT_EQ(Field(info, "CONTENT_MD5"), contentMd5) << info;
        // Characters, not bytes: "é" and "€" count one each.
        EXPECT_EQ(Field(info, "CONTENT_LENGTH"), std::to_string(kQbml.size() - 1 - 2)) << info;
        EXPECT_EQ(Field(info, "list"), "ACTIVE_NOTES") << info;
        EXPECT_NE(Field(info, "resource 1").find(pngMd5), std::string::npos) << info;
        EXPECT_EQ(Field(info, "size"), std::to_string(kQbml.size() + MakePng().size())) << info;

        const std::string rows = storetest::RunSqliteTool(db, "SELECT length(data), lower(hex(md5)) FROM resources");
        const fs::path file = fs::path(db + ".attachments") / uid / (pngMd5 + ".png");
        if (form == "row") {
            EXPECT_EQ(rows, std::to_string(MakePng().size()) + "|" + pngMd5 + "\n");
        } else {
            EXPECT_EQ(rows, "") << form;
        }
        EXPECT_EQ(fs::is_regular_file(file), form == "file") << file;
    }
}

TEST(QbToolNotesTest, BadArgumentsAreRefused)
{
    const std::string db = storetest::FilePath("a.lnb");
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "note-put", db}), 64);
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "note-put", db, storetest::FilePath("missing.qbml")}), 66);
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "note-get", db, "x"}), 64);
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "note-info", storetest::FilePath("none.lnb"), "1"}), 66);
    EXPECT_FALSE(storetest::FileExists(storetest::FilePath("none.lnb")));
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
