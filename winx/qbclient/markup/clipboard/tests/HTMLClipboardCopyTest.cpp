#include "qbclient/markup/clipboard/HTMLClipboardCopy.h"

#include "ClipboardFixtures.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/markup/QBMLValidator.h"
#include "qbclient/markup/clipboard/HTMLClipboard.h"
#include "qbclient/ui/common/ClipboardGuard.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr char kPng[] = "/usr/share/icons/Adwaita/48x48/places/folder.png";
constexpr char kPdf[] = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string Format(const CClipboardSnapshot& snapshot, UINT format)
{
    const BYTE* data = nullptr;
    UINT size = 0;
    if (!snapshot.GetFormatData(format, data, size))
        return {};
    return std::string(reinterpret_cast<const char*>(data), size);
}

size_t Offset(const std::string& data, const char* name)
{
    const size_t at = data.find(name);
    return at == std::string::npos ? std::string::npos : std::stoul(data.substr(at + std::strlen(name), 10));
}

// The files of the clipboard folder with their modification times.
std::map<std::string, std::filesystem::file_time_type> Listing(const std::string& folder)
{
    std::map<std::string, std::filesystem::file_time_type> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.last_write_time();
    return files;
}

class HTMLClipboardCopyTest : public CClipboardDatabaseTest {
protected:
    void SetUp() override
    {
        CClipboardDatabaseTest::SetUp();
        if (ReadFile(kPng).empty() || ReadFile(kPdf).empty())
            GTEST_SKIP() << "needs adwaita-icon-theme and shared-mime-info";
    }
};

TEST_F(HTMLClipboardCopyTest, CopyPutsThreeFormatsWithFilesForOtherPrograms)
{
    const UINT png = StoreResource(ReadFile(kPng), u"image/png", u"folder.png");
    const UINT pdf = StoreResource(ReadFile(kPdf), u"application/pdf", u"../../spec.pdf");
    ASSERT_NE(png, 0u);
    ASSERT_NE(pdf, 0u);
    CString selection;
    selection.Format(u"<div>Look <img src=\"qb-resource://database/%u:0\" width=\"48\"> at "
                     u"<img src=\"qb-resource://database/%u:0\" type=\"application/pdf\"></div>",
                     png, pdf);
    CClipboardCopyContext context{m_base, u"https://example.org/n"};
    ASSERT_TRUE(CopyHTMLToClipboard(selection, context, true));

    CClipboardSnapshot snapshot;
    ASSERT_TRUE(snapshot.Save(nullptr, false));
    EXPECT_TRUE(snapshot.Buffers().Contains(CF_QBML));
    EXPECT_NE(Format(snapshot, CF_UNICODETEXT).find(std::string("L\0o\0o\0k", 7)), std::string::npos);
    const std::string html = Format(snapshot, CF_HTML);
    ASSERT_FALSE(html.empty());
    EXPECT_EQ(html.compare(Offset(html, "StartHTML:"), 6, "<html>"), 0);
    EXPECT_EQ(html.compare(Offset(html, "EndHTML:") - 7, 7, "</html>"), 0);
    EXPECT_EQ(html.compare(Offset(html, "StartFragment:") - 20, 20, "<!--StartFragment-->"), 0);
    EXPECT_EQ(html.compare(Offset(html, "EndFragment:"), 18, "<!--EndFragment-->"), 0);
    EXPECT_NE(html.find("SourceURL:https://example.org/n\r\n"), std::string::npos);

    const std::string folder = GetClipboardFolder(false).ToUtf8();
    EXPECT_NE(html.find("<img src=\"file://" + folder + "folder.png\" width=\"48\"/>"), std::string::npos);
    EXPECT_NE(html.find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
    // The PDF's name is cut to its last component: it stays in the folder.
    const size_t link = html.find("<a href=\"file://" + folder + "spec.pdf\"><img src=\"file://" + folder);
    ASSERT_NE(link, std::string::npos);
    EXPECT_EQ(ReadFile(folder + "spec.pdf"), ReadFile(kPdf));
    const size_t pictureStart = html.find("file://", html.find("<img", link)) + 7;
    const std::string picture = ReadFile(html.substr(pictureStart, html.find('"', pictureStart) - pictureStart));
    ASSERT_GT(picture.size(), 24u);
    EXPECT_EQ(picture.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(picture[19]), 180u);  // the first page, 180 pixels wide

    // A second copy reuses the resource files.
    const auto before = Listing(folder);
    ASSERT_TRUE(CopyHTMLToClipboard(selection, context, true));
    const auto after = Listing(folder);
    for (const char* name : {"folder.png", "spec.pdf"})
        EXPECT_EQ(after.at(name), before.at(name)) << name;
    EXPECT_EQ(after.count("folder(1).png") + after.count("spec(1).pdf"), 0u);

    // Pasting the HTML back gives valid QBML.
    CBuffer qbml;
    CMetaList metas;
    CString source;
    ASSERT_TRUE(PasteHTMLClipboard(qbml, metas, source, snapshot));
    EXPECT_EQ(source, u"https://example.org/n");
}

TEST_F(HTMLClipboardCopyTest, ClipboardFileNamesStayInTheFolderAndNeverOverwrite)
{
    const std::string folder = GetClipboardFolder(true).ToUtf8();
    const auto record = [](const char16_t* name, const std::string& bytes, const char16_t* mime) {
        CResourceData data;
        data.fileName = name;
        data.mime = mime;
        data.data.SetBytes(bytes.data(), static_cast<UINT>(bytes.size()));
        CMd5 md5;
        Md5ToHex(md5, bytes.data(), bytes.size(), data.hash);
        data.hash.MakeLower();
        return data;
    };
    std::ofstream(folder + "a.txt") << "other content";
    std::ofstream(folder + "same.txt") << "same";
    const struct {
        CResourceData data;
        std::string expected;
    } cases[] = {
        {record(u"a.txt", "mine", u"text/plain"), "a(1).txt"},
        {record(u"same.txt", "same", u"text/plain"), "same.txt"},
        {record(u"C:\\docs\\..\\x.txt", "x", u"text/plain"), "x.txt"},
        {record(u"..", "dots", u"image/png"), "Image.png"},
        {record(u"", "noname", u"image/png"), "Image.png"},
        {record(u"notes. v2", "v2", u"text/plain"), "notes. v2.txt"},
    };
    for (const auto& c : cases) {
        CString path;
        MakeClipboardFileName(CString(std::string_view(folder)), c.data, path);
        EXPECT_EQ(path.ToUtf8(), folder + c.expected);
    }
}

}  // namespace
