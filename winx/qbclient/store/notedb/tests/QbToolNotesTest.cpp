// qbtool's note commands run as a program, in each storage form, with
// md5sum and sqlite3 as outside witnesses of what was stored.

#include "qbclient/store/tests/StoreTestFiles.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace
