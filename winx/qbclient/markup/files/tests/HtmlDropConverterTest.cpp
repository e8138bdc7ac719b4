#include "qbclient/markup/files/HtmlDropConverter.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/markup/clipboard/EditorHost.h"
#include "qbclient/ui/common/DataObject.h"

#include "platform/GdiBitmap.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A note control that takes everything and remembers it.
class CRecordingControl : public IHtmlNoteControl {
public:
    bool CanTakeDrop() override { return showsNote; }
    bool AddResource(const BYTE*, size_t size, const CString& mimeType, const CString& fileName,
                     const CString& sourceUrl, UINT& uid, UINT& reference) override
    {
        added.push_back(mimeType + u"|" + fileName + u"|" + sourceUrl);
        sizes.push_back(size);
        uid = 700 + static_cast<UINT>(added.size());
        reference = 0;
        return true;
    }
    bool AttachFile(const CString& path) override
    {
        attached.push_back(path);
        return true;
    }

    bool showsNote = true;
    std::vector<CString> added;
    std::vector<size_t> sizes;
    std::vector<CString> attached;
};

// A 2 x 2 bottom-up 32-bit DIB.
std::string SmallDib()
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = 2;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
    bytes += std::string(16, '\x7F');
    return bytes;
}

class HtmlDropConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramStatics();
        m_folder = coralink::testing::TestHome() + "/drop";
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { TermProgramStatics(); }

    std::string m_folder;
    CRecordingControl control;
};

TEST_F(HtmlDropConverterTest, DroppedFilesBecomeLinksPicturesAndAttachments)
{
    const std::string hostile = m_folder + "/\"><img src=x onerror=1>";
    std::filesystem::create_directories(hostile);
    std::ofstream(m_folder + "/scan.tif", std::ios::binary) << "II*\0tiff";
    std::ofstream(m_folder + "/report.docx", std::ios::binary) << "PK";
    CComPtr<CDataObject> data = CDataObject::Create();
    ASSERT_TRUE(data->AddFileList({CString(std::string_view(hostile)), CString(std::string_view(m_folder + "/scan.tif")),
                                   CString(std::string_view(m_folder + "/report.docx"))},
                                  10));

    CHtmlDropConverter converter(control);
    UINT format = 0;
    ASSERT_TRUE(converter.ConvertDataObject(data, format));
    EXPECT_EQ(format, CF_HDROP);
    const std::string html = converter.GetHtml().ToUtf8();
    EXPECT_EQ(html.find("<img src=x"), std::string::npos) << html;
    EXPECT_NE(html.find("&quot;&gt;&lt;img src=x onerror=1&gt;\">"), std::string::npos) << html;
    EXPECT_NE(html.find("</a><img src=\"qb-resource://database/701:0\" type=\"image/tiff\" data-filename=\"scan.tif\">"),
              std::string::npos)
        << html;
    ASSERT_EQ(control.added.size(), 1u);
    EXPECT_EQ(control.added[0], CString(u"image/tiff|scan.tif|file://") + CString(std::string_view(m_folder)) +
                                    u"/scan.tif");
    EXPECT_EQ(control.attached, std::vector<CString>{CString(std::string_view(m_folder + "/report.docx"))});
}

TEST_F(HtmlDropConverterTest, BitmapsBecomePngResourcesWhenLongEnough)
{
    const std::string dib = SmallDib();
    CComPtr<CDataObject> shortDib = CDataObject::Create();
    shortDib->AddGlobalData(CF_DIB, dib.data(), 43);
    const char shortDrop[20] = {20};
    shortDib->AddGlobalData(CF_HDROP, shortDrop, sizeof shortDrop);
    CHtmlDropConverter refused(control);
    UINT format = 99;
    EXPECT_FALSE(refused.ConvertDataObject(shortDib, format));
    EXPECT_EQ(format, 0u);
    EXPECT_TRUE(control.added.empty());

    CComPtr<CDataObject> data = CDataObject::Create();
    data->AddGlobalData(CF_DIB, dib.data(), dib.size());
    CHtmlDropConverter converter(control);
    ASSERT_TRUE(converter.ConvertDataObject(data, format));
    EXPECT_EQ(format, CF_DIB);
    EXPECT_EQ(converter.GetHtml(), u"<img src=\"qb-resource://database/701:0\" type=\"image/png\">");
    EXPECT_EQ(converter.GetLastResource(), 701u);

    UINT uid = 0;
    converter.SetExtraAttributes(u"class=\"pasted\"");
    ASSERT_TRUE(converter.ConvertBitmapAs(data, u"image/jpeg", u"shot.jpg", uid));
    EXPECT_EQ(uid, 702u);
    EXPECT_NE(converter.GetHtml().Find(u"type=\"image/jpeg\" data-filename=\"shot.jpg\" class=\"pasted\">"), -1);
    EXPECT_FALSE(converter.ConvertBitmapAs(data, u"image/x-unknown", u"x", uid));
}

TEST_F(HtmlDropConverterTest, NothingIsConvertedWithoutANoteOrAConverter)
{
    const char rtf[] = "{\\rtf1 hello}";
    CComPtr<CDataObject> data = CDataObject::Create();
    data->AddGlobalData(CF_RTF, rtf, sizeof rtf);
    CHtmlDropConverter converter(control);
    UINT format = 0;
    EXPECT_FALSE(converter.ConvertDataObject(data, format));  // no RTF converter here

    const std::string dib = SmallDib();
    data->AddGlobalData(CF_DIB, dib.data(), dib.size());
    control.showsNote = false;
    EXPECT_FALSE(converter.ConvertDataObject(data, format));
    EXPECT_TRUE(control.added.empty());
}

}  // namespace
