// qbtool's QBEX commands run as programs: an import and export round trip
// is byte-identical but for the export date, and xmllint reads the file.

#include "testing/Programs.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

int RunShell(const std::string& command)
{
    return coralink::testing::RunProgram({"sh", "-c", command});
}

// 100 bytes of resource data: one full base64 line and a shorter one.
constexpr char kFixture[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE qb-export SYSTEM \"http://xml.coralink.halvora.com/pub/quillbox-export2.dtd\">\n"
    "<qb-export export-date=\"20240131T235959Z\" application=\"Fixture\">\n"
    "<note><title>First &amp; note</title><content><![CDATA[<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE qb-note SYSTEM \"http://xml.coralink.halvora.com/pub/qbml2.dtd\">\n"
    "<qb-note><div>Hello <b>world</b> <![CDATA[a<b]]]]><![CDATA[></div>"
    "<qb-media type=\"application/octet-stream\" hash=\"00000000000000000000000000000000\"/></qb-note>]]></content>"
    "<created>20240102T030405Z</created><updated>20240203T040506Z</updated><tag>Work</tag><tag>home</tag>"
    "<note-attributes><author>Ann</author><latitude>12.5</latitude>"
    "<application-data key=\"k\">v&lt;1</application-data></note-attributes>"
    "<resource><data encoding=\"base64\">\n"
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\n"
    "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiYw==\n"
    "</data><mime>application/octet-stream</mime><width>10</width>"
    "<resource-attributes><file-name>../../x</file-name><attachment>true</attachment></resource-attributes>"
    "</resource></note>\n"
    "<note><title>Second</title><content><![CDATA[<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE qb-note SYSTEM \"http://xml.coralink.halvora.com/pub/qbml2.dtd\">\n"
    "<qb-note>two</qb-note>]]></content><tag>work</tag></note>\n"
    "</qb-export>\n";

TEST(QbexToolTest, ExportImportExportIsByteIdenticalButTheDate)
{
    const std::string folder = coralink::testing::TestHome() + "/qbextool";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/fixture.qbex", std::ios::binary) << kFixture;
    const std::string tool = std::string("cd '") + folder + "' && " + CORALINK_QBTOOL;
    ASSERT_EQ(RunShell(tool + " qbex-import a.lnb fixture.qbex --notebook Imported >/dev/null"), 0);
    ASSERT_EQ(RunShell(tool + " qbex-export a.lnb --all > a.qbex"), 0);
    ASSERT_EQ(RunShell(tool + " qbex-import b.lnb a.qbex --notebook Imported >/dev/null"), 0);
    ASSERT_EQ(RunShell(tool + " qbex-export b.lnb --all > b.qbex"), 0);
    ASSERT_EQ(RunShell("cd '" + folder + "' && sed 's/export-date=\"[^\"]*\"//' a.qbex > a.cut && "
                  "sed 's/export-date=\"[^\"]*\"//' b.qbex > b.cut && cmp a.cut b.cut"),
              0);
    EXPECT_EQ(RunShell("xmllint --noout '" + folder + "/a.qbex'"), 0);

    const std::string exported = ReadFile(folder + "/a.qbex");
    EXPECT_NE(exported.find("application=\"Quillbox/Windows\""), std::string::npos);
    EXPECT_NE(exported.find("<file-name>../../x</file-name>"), std::string::npos);
    std::smatch data;
    ASSERT_TRUE(std::regex_search(exported, data, std::regex("<data encoding=\"base64\">([^<]*)</data>")));
    EXPECT_EQ(data[1].str(),
              "\r\nAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
              "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiYw==\r\n");
    // CDATA inside the note came back as escaped text.
    EXPECT_NE(exported.find("a&lt;b</div>"), std::string::npos) << exported;
}

TEST(QbexToolTest, ImportFailureExitsWithTheErrorName)
{
    const std::string folder = coralink::testing::TestHome() + "/qbextool-root";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/wrong.qbex", std::ios::binary) << "<?xml version=\"1.0\"?><other/>";
    std::string output;
    EXPECT_NE(coralink::testing::RunProgram(
                  {"sh", "-c", std::string(CORALINK_QBTOOL) + " qbex-import '" + folder + "/c.lnb' '" + folder +
                                   "/wrong.qbex' 2>&1"},
                  &output),
              0);
    EXPECT_NE(output.find("INVALID_ROOT"), std::string::npos) << output;
    EXPECT_NE(output.find("other"), std::string::npos) << output;
}

}  // namespace
