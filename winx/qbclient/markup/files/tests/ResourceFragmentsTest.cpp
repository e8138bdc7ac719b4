#include "qbclient/markup/files/ResourceFragments.h"

#include "../../clipboard/tests/ClipboardFixtures.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/markup/files/AttachmentBlockPainter.h"
#include "qbclient/markup/pdf/PDFDocument.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr char kPdf[] = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";

std::string ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

using ResourceFragmentsTest = CClipboardDatabaseTest;

TEST_F(ResourceFragmentsTest, WhatShowsAsAnAttachment)
{
    const struct {
        const char16_t* type;
        bool attachment;
        bool showPdfAsAttachment;
        bool allowImages;
        bool block;
    } cases[] = {
        {u"application/pdf", true, false, false, false},  // the option decides for PDFs
        {u"application/pdf", false, true, false, true},
        {u"image/png", true, false, false, false},
        {u"image/png", true, false, true, true},
        {u"image/png", false, false, true, false},
        {u"application/zip", false, false, false, true},
        {u"audio/wav", true, false, false, true},
    };
    for (const auto& c : cases) {
        m_options.ShowPDFAsAttachments = c.showPdfAsAttachment ? 1 : 0;
        m_options.AllowImagesAsAttachments = c.allowImages ? 1 : 0;
        EXPECT_EQ(IsShownAsAttachment(c.type, c.attachment, m_options), c.block) << CString(c.type).ToUtf8();
    }
    UINT width = 0;
    UINT height = 0;
    GetAttachmentBlockSize(width, height, false);
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 60u);
}

TEST_F(ResourceFragmentsTest, FragmentsOfPdfsAndAttachments)
{
    const std::string pdf = ReadFile(kPdf);
    if (pdf.empty())
        GTEST_SKIP() << kPdf << " is missing (Debian package shared-mime-info)";
    const UINT stored = StoreResource(pdf, u"application/pdf", u"spec.pdf");
    const CString url = MakeResourceUrl(stored, 3);

    CString html;
    ASSERT_TRUE(WriteResourceFragment(m_base, m_options, html, url, u"", u"application/pdf", false, false));
    EXPECT_NE(html.Find(u"<object data=\"http://qb-pdf.invalid/filename.dat?uid="), -1) << html.ToUtf8();
    EXPECT_NE(html.Find(u"&amp;index=3\" type=\"application/pdf\""), -1) << html.ToUtf8();
    EXPECT_NE(html.Find(u"<param name=\"filename\" value=\"filename.dat\"></object>"), -1);

    html.Empty();
    ASSERT_TRUE(WriteResourceFragment(m_base, m_options, html, url, u"spec.pdf", u"application/pdf", false, true));
    const std::shared_ptr<CPDFDocument> document =
        CPDFDocument::Open(reinterpret_cast<const BYTE*>(pdf.data()), pdf.size());
    ASSERT_TRUE(document);
    CString last;
    last.Format(u"%s.%u\" type=\"application/pdf\" />", url.GetString(), document->GetPageCount() - 1);
    EXPECT_NE(html.Find(last.GetString()), -1);
    EXPECT_EQ(html.Find(u"<img src=\""), 0);  // no break before the first page
    int breaks = 0;
    for (int at = html.Find(u"<p style=\"page-break-before: always\"><img"); at >= 0;
         at = html.Find(u"<p style=\"page-break-before: always\"><img", at + 1))
        ++breaks;
    EXPECT_EQ(breaks, document->GetPageCount() - 1);

    // A PDF whose bytes are not here is a block marked unloaded; a name
    // cannot break out of its attribute.
    html.Empty();
    ASSERT_TRUE(WriteResourceFragment(m_base, m_options, html, MakeResourceUrl(stored + 1000, 0), u"a\"b.pdf",
                                      u"application/pdf", false, false));
    EXPECT_NE(html.Find(u"width=\"300\" height=\"60\" type=\"application/octet-stream\" data-filename=\"ab.pdf\" "
                        u"data-state=\"unloaded\">"),
              -1)
        << html.ToUtf8();
    EXPECT_FALSE(WriteResourceFragment(m_base, m_options, html, url, u"x.png", u"image/png", false, false));
    EXPECT_FALSE(WriteResourceFragment(m_base, m_options, html, u"https://x/1", u"x", u"application/pdf", 0, 0));

    html.Empty();
    ASSERT_TRUE(WriteRichEditorResourceFragment(m_base, m_options, html, url, u"spec.pdf", u"application/pdf",
                                                u"abc", false));
    EXPECT_EQ(html.Find(u"<img hash=\"abc\" height=\"800px\" id=\"qb-media:application/pdf:abc:none:none\" "
                        u"src=\"http://qb-pdf.invalid/pdf?uid="),
              0)
        << html.ToUtf8();
}

TEST(AttachmentBlockPainterTest, BlocksAndPages)
{
    CResourceData nameless;
    CAttachmentBlockPainter painter;
    CImage block;
    ASSERT_TRUE(painter.Draw(nameless, block, CString()));
    EXPECT_EQ(block.GetWidth(), 300);
    EXPECT_EQ(block.GetHeight(), 60);
    EXPECT_EQ(block.GetPixelValue(0, 0) & 0xFFFFFF, 0xB8B8B8u);   // the frame
    EXPECT_EQ(block.GetPixelValue(150, 2) & 0xFFFFFF, 0xFFFFFFu);  // white inside

    CImage labelled;
    ASSERT_TRUE(painter.Draw(nameless, labelled, u"Label"));
    EXPECT_EQ(labelled.GetWidth(), 380);
    CBuffer png;
    CString type;
    ASSERT_TRUE(painter.MakePng(nameless, png, type, CString()));
    EXPECT_EQ(type, u"image/png");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.GetData()) + 1, 3), "PNG");

    const std::string pdf = ReadFile(kPdf);
    if (pdf.empty())
        GTEST_SKIP() << kPdf << " is missing";
    CPDFPageRenderer renderer;
    CImage page;
    ASSERT_TRUE(renderer.RenderBufferPage(reinterpret_cast<const BYTE*>(pdf.data()), pdf.size(), 180, 220, page, 0,
                                          true));
    EXPECT_EQ(page.GetWidth(), 180);
    EXPECT_GT(page.GetHeight(), 220);  // the proportions of the page, not the height asked
    EXPECT_EQ(page.GetPixelValue(0, 0) & 0xFFFFFF, 0x858585u);
    EXPECT_EQ(page.GetPixelValue(179, 100) & 0xFFFFFF, 0xDEDEDEu);
    EXPECT_FALSE(renderer.RenderBufferPage(reinterpret_cast<const BYTE*>(pdf.data()), 30000, 180, 220, page, 0, true));
}

}  // namespace
