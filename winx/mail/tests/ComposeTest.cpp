// Composition and serialisation, with the main program's MHT sequence
// compared byte for byte with a committed archive.

#include "ImaTestSupport.h"

#include <fstream>
#include <sstream>
#include <vector>

using namespace imatest;

namespace {

std::string Serialise(const IMM* pimm, uint32_t flags = 0) { return Take(ImaCreateMessageStream(pimm, flags)); }

std::string Bytes(size_t size, int step)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * step + 3) & 0xFF);
    }
    return bytes;
}

const std::string kHtml =
    "<html><head><meta charset=\"utf-8\"></head><body>\r\n"
    "<p>Caf\xC3\xA9 = caf\xC3\xA9, a long paragraph that goes on well beyond the width of one encoded line "
    "so that it has to be broken softly.</p>\r\n"
    "<img src=\"Notes_files/image1.png\"><img src=\"Notes_files/image2.gif\">\r\n"
    "</body></html>\r\n";
const std::string kImage1 = Bytes(300, 7);
const std::string kImage2 = Bytes(100, 13);

// What the MHT export does with its page and files.
MessagePtr ComposeMht()
{
    ImaRegisterHeaderField("Content-Location", 0x0107, nullptr);
    ImaRegisterContentType("text/xml", 0x0192, nullptr);
    MessagePtr message(ImaComposeMessage(IMM_MIME, 0x8004, 0x0005));
    IMM* pimm = message.get();
    char name[128];
    char address[128];
    EXPECT_EQ(ImaParseAddress("\"Coralink\" <notes@coralink.example>", name, address, sizeof name), 1);
    EXPECT_NE(ImaAddAddressField(pimm, 0x0002, name, address), nullptr);
    EXPECT_NE(ImaAddAddressField(pimm, 0x0003, name, address), nullptr);
    EXPECT_NE(ImaAddSubjectField(pimm, "Notes \xE2\x80\x94 export"), nullptr);
    DTTM now{};
    ImaGetCurrentDttm(&now);
    char* date = ImaFormatDateField(pimm, &now);
    EXPECT_NE(ImaAddDateField(pimm, date), nullptr);
    ImaMemFree(date);
    EXPECT_NE(ImaAddMessageIdField(pimm, "coralink.example"), nullptr);
    EXPECT_NE(ImaAddTextHeader(pimm, nullptr, kHtml.c_str(), IMA_ZT, 0x0191, 0x8004, 0x0005), nullptr);
    const struct {
        const std::string& data;
        uint16_t type;
        const char* file;
    } images[] = {{kImage1, 0x0222, "image1.png"}, {kImage2, 0x0221, "image2.gif"}};
    for (const auto& image : images) {
        HDR* part = ImaAddFileAttachment(pimm, image.type, 0x0004, image.data.data(),
                                         static_cast<uint32_t>(image.data.size()), image.file);
        EXPECT_NE(part, nullptr);
        EXPECT_NE(ImaAddField(part, pimm->fl, 0, "Content-Location: Notes_files/%s\r\n", image.file), nullptr);
    }
    EXPECT_EQ(ImaEndComposeMessage(pimm), 1);
    return message;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int StopAtThird(const char*, unsigned, void* context) { return ++*static_cast<int*>(context) < 3; }

}  // namespace

class ImaComposeTest : public CImaTest {
protected:
    void SetUp() override
    {
        CImaTest::SetUp();
        UseFixedHooks();
    }
    winx::CManualClock m_clock{5000, 1767225600000};
    winx::CClockOverride m_useClock{m_clock};
    CTimeZone m_zone{"Pacific/Auckland"};
};

TEST_F(ImaComposeTest, MhtSequenceMatchesTheCommittedArchive)
{
    MessagePtr message = ComposeMht();
    const HDR* root = message->phdr;
    EXPECT_EQ(root->conType, 0x0664);
    EXPECT_EQ(root->cchRawContent, 46u);
    ASSERT_NE(ImaGetHeaderField(root, 0x0201), nullptr);
    const std::string text = Serialise(message.get());
    const std::string expected = ReadFile(CORALINK_MAIL_TEST_DATA "/MhtSequence.mht");
    EXPECT_EQ(text, expected);

    MessagePtr parsed = Parse(text, IMM_NORAWCONTENT | IMM_NOCONVERT);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fl, IMM_MIME);
    const HDR* related = parsed->phdr;
    EXPECT_EQ(related->conType, 0x0664);
    ASSERT_EQ(ImaListCount(related->phdrPart), 3);
    const HDR* html = related->phdrPart;
    EXPECT_EQ(html->conType, 0x0191);
    EXPECT_EQ(html->conCharset, 0x8004);
    EXPECT_EQ(Content(html), kHtml);
    EXPECT_EQ(Content(html->phdrNext), kImage1);
    EXPECT_STREQ(ImaGetHeaderField(html->phdrNext, 0x0107)->pszBody, "Notes_files/image1.png");
    EXPECT_EQ(Content(html->phdrNext->phdrNext), kImage2);
    EXPECT_STREQ(ImaGetHeaderFieldAttrValue(html->phdrNext->phdrNext, 0x0106, "filename="), "image2.gif");
    FLD* date = ImaGetHeaderField(related, 0x0007);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(static_cast<DTTM*>(date->pvParsed)->zone, 780);
}

TEST_F(ImaComposeTest, AlternativeTexts)
{
    MessagePtr message(ImaComposeMessage(IMM_MIME, 0x000A, 0));
    HDR* first = ImaAddTextHeader(message.get(), nullptr, "plain", IMA_ZT, 0, 0, 0);
    ASSERT_EQ(first, message->phdr);
    HDR* second = ImaAddTextHeader(message.get(), first, "<b>rich</b>", IMA_ZT, 0x0191, 0, 0);
    ASSERT_NE(second, nullptr);
    const HDR* root = message->phdr;
    EXPECT_EQ(root->conType, 0x0661);
    ASSERT_EQ(ImaListCount(root->phdrPart), 2);
    EXPECT_EQ(Content(root->phdrPart), "plain");
    EXPECT_EQ(root->phdrPart->phdrNext, second);
    // An attachment turns the alternative into the first part of a mixed message.
    ASSERT_NE(ImaAddFileAttachment(message.get(), 0, 0, "data", 4, "C:\\docs\\file.bin"), nullptr);
    EXPECT_EQ(root->conType, 0x0660);
    ASSERT_EQ(ImaListCount(root->phdrPart), 2);
    EXPECT_EQ(root->phdrPart->conType, 0x0661);
    EXPECT_STREQ(ImaGetHeaderFieldAttrValue(root->phdrPart->phdrNext, 0x0102, "name="), "file.bin");

    const std::string before = Serialise(message.get());
    const std::string longName(300, 'n');
    EXPECT_EQ(ImaAddFileAttachment(message.get(), 0, 0, "x", 1, longName.c_str()), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_ARG);
    EXPECT_EQ(Serialise(message.get()), before);
}

TEST_F(ImaComposeTest, NonMimeMessagesCarryInlineUuencode)
{
    MessagePtr message(ImaComposeMessage(0, 0, 0));
    ASSERT_EQ(ImaAddText(message.get(), "first\r\n", IMA_ZT), 1);
    ASSERT_EQ(ImaAddText(message.get(), "second\r\n", IMA_ZT), 1);
    EXPECT_EQ(Content(message->phdr), "first\r\nsecond\r\n");
    HDR* block = ImaAddFileAttachment(message.get(), 0, 0x0004, "Cat", 3, "cat.txt");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->conXfer, 0x8001);
    ASSERT_EQ(ImaEndComposeMessage(message.get()), 1);
    EXPECT_EQ(Serialise(message.get()),
              "X-Mailer: QBImaDLL 1.0.94\r\n\r\nfirst\r\nsecond\r\n\r\nbegin 600 cat.txt\r\n#0V%T\r\n`\r\nend\r\n");
    // An attached message travels as one more uuencoded block, and the part
    // keeps the message itself.
    MessagePtr attached(ImaComposeMessage(0, 0, 0));
    ASSERT_EQ(ImaAddText(attached.get(), "inner\r\n", IMA_ZT), 1);
    HDR* part = ImaAddMsgAttachment(message.get(), attached.get());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->pbContent, attached.release());
    EXPECT_TRUE(part->fs & HDR_EMBEDDED);
    EXPECT_NE(Serialise(message.get()).find("end\r\n\r\nbegin 600 ATT0002.eml\r\n"), std::string::npos);
}

TEST_F(ImaComposeTest, SmtpDataIsDotStuffed)
{
    MessagePtr message(ImaComposeMessage(IMM_MIME, 0x000A, 0x0001));
    ASSERT_NE(ImaAddAddressField(message.get(), 0x0005, nullptr, "hidden@x.org"), nullptr);
    ASSERT_EQ(ImaAddText(message.get(), ".hidden\r\nline\r\n.", IMA_ZT), 1);
    const std::string data = Serialise(message.get(), IMM_SMTPDATA | IMM_NOBCC);
    EXPECT_EQ(data.find("Bcc"), std::string::npos);
    EXPECT_NE(data.find("\r\n\r\n..hidden\r\nline\r\n..\r\n.\r\n"), std::string::npos) << data;
    int calls = 0;
    EXPECT_EQ(ImaSerializeMessage(message.get(), 0, StopAtThird, &calls), 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ImaSerializeMessage(nullptr, 0, StopAtThird, &calls), 1);
    EXPECT_EQ(ImaSerializeMessage(message.get(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_ARG);
}

TEST_F(ImaComposeTest, AttachedMessagesAndCharsets)
{
    MessagePtr inner(ImaComposeMessage(IMM_MIME, 0x8001, 0x0005));
    // windows-1251 text written as koi8-r, and given back unchanged.
    ASSERT_EQ(ImaAddText(inner.get(), "\xCF\xF0\xE8", IMA_ZT), 1);
    EXPECT_EQ(Content(inner->phdr), "\xCF\xF0\xE8");
    EXPECT_EQ(std::string(inner->phdr->pszRawContent), "=F0=D2=C9\r\n");
    MessagePtr outer(ImaComposeMessage(IMM_MIME, 0x000A, 0));
    ASSERT_EQ(ImaAddText(outer.get(), "see attached", IMA_ZT), 1);
    HDR* part = ImaAddMsgAttachment(outer.get(), inner.release());
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->fs & HDR_EMBEDDED);
    ASSERT_EQ(ImaEndComposeMessage(outer.get()), 1);
    MessagePtr parsed = Parse(Serialise(outer.get()));
    ASSERT_TRUE(parsed);
    const HDR* embeddedPart = parsed->phdr->phdrPart->phdrNext;
    ASSERT_TRUE(embeddedPart->fs & HDR_EMBEDDED);
    EXPECT_EQ(Content(static_cast<const IMM*>(embeddedPart->pbContent)->phdr), "\xCF\xF0\xE8\r\n");

    char buffer[70];
    ASSERT_EQ(ImaMakeBoundaryString(buffer), 1);
    EXPECT_EQ(std::string(buffer).rfind("----=_NextPart_", 0), 0u);
    EXPECT_EQ(ImaMakeBoundaryString(nullptr), 0);
}
