// Message parsing: the part tree, defaults, boundaries, decoding, the
// fault path, field lookup and the attachment dump.

#include "ImaTestSupport.h"

#include "platform/System.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace imatest;

namespace {

std::string Crlf(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

const HDR* Child(const HDR* parent, int index)
{
    const HDR* child = parent->phdrPart;
    while (child && index-- > 0) {
        child = child->phdrNext;
    }
    return child;
}

}  // namespace

using ImaParserTest = CImaTest;

TEST_F(ImaParserTest, MessageWithoutMimeVersionBecomesPlainText)
{
    MessagePtr message = Parse(Crlf("Subject: x\nContent-Transfer-Encoding: base64\n\nTWFu\n"));
    ASSERT_TRUE(message);
    const HDR* root = message->phdr;
    EXPECT_EQ(Content(root), "Man");
    EXPECT_EQ(root->conType, 0x0111);
    EXPECT_EQ(root->conXfer, 0x0001);
    EXPECT_EQ(root->conCharset, 0);
    EXPECT_EQ(root->fs & (HDR_TYPEDEFAULT | HDR_XFERDEFAULT), HDR_TYPEDEFAULT | HDR_XFERDEFAULT);
    EXPECT_EQ(message->fl & IMM_MIME, 0u);
    MessagePtr eightBit = Parse(Crlf("Subject: x\n\ncaf\xE9\n"));
    EXPECT_EQ(eightBit->phdr->conXfer, 0x0002);
}

TEST_F(ImaParserTest, MultipartRelatedWithThreeParts)
{
    const std::string text = Crlf(
        "MIME-Version: 1.0 (with a comment)\n"
        "Content-Type: multipart/related; boundary=\"b1\"\n\n"
        "preamble\n\n"
        "--b1\nContent-Type: text/html; charset=utf-8\n\n<p>one</p>\n"
        "--b1\nContent-Type: image/x-png\nContent-Transfer-Encoding: base64\n\nTWFu\n"
        "--b1\n\nthird\n\n"
        "--b1--\nepilogue\n");
    MessagePtr message = Parse(text);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->fl, IMM_MIME);
    const HDR* root = message->phdr;
    EXPECT_EQ(root->conType, 0x0664);
    EXPECT_STREQ(root->pszBoundary, "b1");
    EXPECT_EQ(ImaListCount(root->phdrPart), 3);
    EXPECT_EQ(std::string(root->pszRawContent, root->ichRawContent), "preamble\r\n");
    EXPECT_EQ(std::string(root->pszRawContent + root->ichRawContent), "epilogue\r\n");
    EXPECT_EQ(Content(Child(root, 0)), "<p>one</p>");
    EXPECT_EQ(Child(root, 0)->conCharset, 0x8004);
    EXPECT_EQ(Content(Child(root, 1)), "Man");
    EXPECT_EQ(Child(root, 1)->conType, 0x0200);  // unregistered subtype: its major type
    EXPECT_EQ(Content(Child(root, 2)), "third\r\n");
    EXPECT_EQ(Child(root, 2)->conType, 0x0111);
    EXPECT_EQ(Child(root, 2)->conCharset, 0x000A);
    EXPECT_EQ(Child(root, 2)->fs, HDR_TYPEDEFAULT | HDR_CHARSETDEFAULT);
    EXPECT_EQ(ImaGetParentHeader(message.get(), Child(root, 2)), root);
    EXPECT_EQ(ImaGetParentHeader(message.get(), root), nullptr);

    // Serialised again, the message is the same text.
    EXPECT_EQ(Take(ImaCreateMessageStream(message.get(), 0)), text);
}

TEST_F(ImaParserTest, DamagedAndTruncatedInput)
{
    MessagePtr unclosed = Parse(Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=z\n\n--z\n\nbody\n"));
    ASSERT_TRUE(unclosed);
    EXPECT_TRUE(unclosed->fl & IMM_DEFECTIVE);
    EXPECT_TRUE(Child(unclosed->phdr, 0)->fs & HDR_BADSTRUCTURE);

    EXPECT_EQ(Parse(Crlf("Subject: x\nTo: y\n")), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
    MessagePtr lenient = Parse(Crlf("Subject: x\nTo: y\n"), IMM_LENIENT);
    ASSERT_TRUE(lenient);
    EXPECT_TRUE(lenient->phdr->fs & HDR_INCOMPLETE);
    EXPECT_TRUE(lenient->fl & IMM_DEFECTIVE);

    EXPECT_EQ(Parse("Subject: x\r\n\r\nlast line"), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
    MessagePtr completed = Parse("Subject: x\r\n\r\nlast line", IMM_LENIENT);
    ASSERT_TRUE(completed);
    EXPECT_EQ(Content(completed->phdr), "last line\r\n");

    MessagePtr badLine = Parse(Crlf("MIME-Version: 1.0\nContent-Transfer-Encoding: base64\n\nTWFu\nTW.u\nTWFu\n"));
    ASSERT_TRUE(badLine);
    EXPECT_EQ(Content(badLine->phdr), "ManMan");
    EXPECT_TRUE(badLine->phdr->fs & HDR_BADCONTENT);
}

TEST_F(ImaParserTest, DeepNestingTakesTheFaultPath)
{
    std::string text = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i <= 100; ++i) {
        text += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) +
                "\r\n\r\n";
    }
    MessagePtr message = Parse(text);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->fl & IMM_DAMAGED);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_FAULT);
    int depth = 0;
    for (const HDR* part = message->phdr; part->phdrPart; part = part->phdrPart) {
        ++depth;
    }
    EXPECT_EQ(depth, 64);
    EXPECT_FALSE(Take(ImaCreateMessageStream(message.get(), 0)).empty());
}

TEST_F(ImaParserTest, LongEncodedLinesAreDecodedWhole)
{
    const std::string line(300, 'Q');
    MessagePtr message = Parse("MIME-Version: 1.0\r\nContent-Transfer-Encoding: base64\r\n\r\n" + line + "\r\n");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->phdr->cbContent, 225u);
    const std::string qp(200, 'a');
    MessagePtr printable =
        Parse("MIME-Version: 1.0\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + qp + "=\r\nb\r\n");
    EXPECT_EQ(Content(printable->phdr), qp + "b\r\n");
}

TEST_F(ImaParserTest, DigestAndEmbeddedMessages)
{
    const std::string text = Crlf(
        "MIME-Version: 1.0\nContent-Type: multipart/digest; boundary=d\n\n\n"
        "--d\n\nSubject: inner\n\ninner body\n"
        "--d\nContent-Type: message/rfc822\n\nSubject: second\nMIME-Version: 1.0\n\nsecond body\n"
        "--d--\n");
    MessagePtr message = Parse(text);
    ASSERT_TRUE(message);
    ASSERT_EQ(ImaListCount(message->phdr->phdrPart), 2);
    for (int i = 0; i < 2; ++i) {
        const HDR* part = Child(message->phdr, i);
        EXPECT_EQ(part->conType, 0x0550);
        ASSERT_TRUE(part->fs & HDR_EMBEDDED);
        const auto* embedded = static_cast<const IMM*>(part->pbContent);
        EXPECT_EQ(Content(embedded->phdr), i == 0 ? "inner body" : "second body");
    }
    EXPECT_EQ(Take(ImaCreateMessageStream(message.get(), 0)), text);
}

TEST_F(ImaParserTest, InlineUuencodedBlock)
{
    const std::string text = Crlf("Subject: files\n\nsee below\nbegin 644 cat.txt\n#0V%T\n`\nend\nafter\n");
    MessagePtr message = Parse(text);
    ASSERT_TRUE(message);
    const HDR* root = message->phdr;
    EXPECT_EQ(Content(root), "see below\r\nafter\r\n");
    const HDR* block = root->phdrPart;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->conType, 0x0770);
    EXPECT_EQ(block->conXfer, 0x8001);
    EXPECT_EQ(block->conDisp, 0x0002);
    EXPECT_TRUE(block->fs & HDR_INLINEUU);
    EXPECT_EQ(Content(block), "Cat");
    EXPECT_STREQ(ImaGetHeaderFieldAttrValue(block, 0x0106, "filename="), "cat.txt");
}

TEST_F(ImaParserTest, ContentIsConvertedFromItsCharsetUnlessAsked)
{
    const std::string text = Crlf("MIME-Version: 1.0\nContent-Type: text/plain; charset=koi8-r\n\n\xF0\xD2\xC9\n");
    EXPECT_EQ(Content(Parse(text)->phdr), "\xCF\xF0\xE8\r\n");
    EXPECT_EQ(Content(Parse(text, IMM_NOCONVERT)->phdr), "\xF0\xD2\xC9\r\n");
    MessagePtr bare = Parse(text, IMM_NORAWCONTENT | IMM_NOCOOKEDCONTENT);
    EXPECT_EQ(bare->phdr->pszRawContent, nullptr);
    EXPECT_EQ(bare->phdr->pbContent, nullptr);
}

TEST_F(ImaParserTest, FieldLookupAndRemoval)
{
    MessagePtr message = Parse(Crlf("From: a\nTo: b\nTo: c\nX-A: d\n\n"));
    HDR* root = message->phdr;
    EXPECT_EQ(ImaGetFieldIndex(root, 0x0003), 1);
    EXPECT_EQ(ImaGetFieldIndex(root, 0x0004), -1);
    EXPECT_EQ(ImaGetFieldIndex(nullptr, 0x0003), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_ARG);
    EXPECT_EQ(ImaDelField(root, 0x0003), 1);
    EXPECT_STREQ(ImaGetHeaderField(root, 0x0003)->pszBody, "c");
    EXPECT_EQ(ImaDelField(root, 0x0004), 0);
    EXPECT_EQ(ImaDelFieldIndex(root, 5), 0);
    EXPECT_EQ(ImaDelFieldIndex(root, 0), 1);
    EXPECT_STREQ(root->pfldList->szName, "To");
}

TEST_F(ImaParserTest, DumpWritesTheTree)
{
    std::u16string seen;
    winx::SetDebugOutputSink([&](std::u16string_view text) { seen += text; });
    setenv("IMA-LOG", "*", 1);
    MessagePtr message = Parse(Crlf("Subject: x\n\nbody\n"));
    ImaDumpMessage(message.get(), "P");
    ImaLog(nullptr);
    unsetenv("IMA-LOG");
    winx::SetDebugOutputSink(nullptr);
    std::string dump(seen.begin(), seen.end());
    EXPECT_NE(dump.find("P conType=0111 conXfer=0001 conDisp=0000 conCharset=0000\n"), std::string::npos);
    EXPECT_NE(dump.find("P fld=8006 Subject: x\n"), std::string::npos);
    EXPECT_NE(dump.find("P --- cooked content ---\nbody\n"), std::string::npos);
}

TEST_F(ImaParserTest, AttachmentsAreDumpedInsideTheFolder)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("ima-dump-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path outside = folder.parent_path() / ("ima-outside-" + std::to_string(getpid()));
    std::filesystem::create_symlink(outside, folder / "y");
    const std::string text = Crlf(
        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=m\n\n"
        "--m\nContent-Type: application/octet-stream; name=\"../../x\"\nContent-Transfer-Encoding: base64\n\nTWFu\n"
        "--m\nContent-Type: image/png\nContent-Disposition: attachment; filename=\"..\\\\x\"\n\nsecond\n"
        "--m\nContent-Type: image/png\nContent-Disposition: attachment; filename=\"y\"\n\nthird\n"
        "--m\nContent-Type: text/plain; name=\"skipped.txt\"\n\ntext\n"
        "--m--\n");
    MessagePtr message = Parse(text);
    ASSERT_TRUE(message);
    EXPECT_EQ(ImaDumpAttachments(message.get(), folder.c_str()), 1);
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(folder / "x"), "Man");
    EXPECT_EQ(read(folder / "1_x"), "second");
    EXPECT_EQ(read(folder / "1_y"), "third");  // the planted link is left alone
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(folder / "skipped.txt"));
    std::filesystem::remove_all(folder);
}
