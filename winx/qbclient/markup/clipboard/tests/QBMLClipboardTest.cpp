#include "qbclient/markup/clipboard/QBMLClipboard.h"

#include "ClipboardFixtures.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/Md5.h"

#include "testing/RecordingLogger.h"

#include <string>

namespace {

CResourceData PngRecord(const std::string& bytes, CString& hash)
{
    CResourceData record;
    record.mime = u"image/png";
    record.fileName = u"dot.png";
    record.data.SetBytes(bytes.data(), static_cast<UINT>(bytes.size()));
    CMd5 md5;
    Md5ToHex(md5, bytes.data(), bytes.size(), hash);
    record.hash = hash;
    record.size = static_cast<UINT>(bytes.size());
    return record;
}

std::string Bytes(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

class QBMLClipboardTest : public CClipboardDatabaseTest {
protected:
    bool Paste(const std::string& data, CString& html)
    {
        CQBMLPasteContext context{editor, m_options, html};
        return PasteQBMLClipboardData(context, reinterpret_cast<const BYTE*>(data.data()), data.size());
    }

    CRecordingEditor editor{m_base};
};

TEST_F(QBMLClipboardTest, OwnCopyIsTrustedAndAChangedOneIsValidated)
{
    // Mark-up the validator refuses: an attribute QBML does not have.
    const std::string qbml = "<qb-note><div data-x=\"1\">mine</div></qb-note>";
    CBuffer data;
    ASSERT_TRUE(CreateCFQBMLData(m_base, {}, qbml.data(), qbml.size(), data));
    const std::string document = Bytes(data);
    ASSERT_EQ(document.back(), '\0');
    EXPECT_EQ(document.find("<qb-clipboard Cookie=\""), 0u);

    CString html;
    ASSERT_TRUE(Paste(document + std::string(3, '\0'), html));  // trailing NULs do not matter
    EXPECT_NE(html.Find(u"mine"), -1);

    // The same token on other bytes: validated, and refused.
    std::string forged = document;
    forged.replace(forged.find("mine"), 4, "evil");
    coralink::testing::CRecordingLogger log;
    html.Empty();
    EXPECT_FALSE(Paste(forged, html));
    EXPECT_TRUE(log.Contains("Could not paste QBML: validation failed."));

    // A later copy makes the first one foreign.
    const std::string other = "<qb-note><div>later</div></qb-note>";
    CBuffer second;
    ASSERT_TRUE(CreateCFQBMLData(m_base, {}, other.data(), other.size(), second));
    EXPECT_FALSE(Paste(document, html));
    EXPECT_TRUE(Paste(Bytes(second), html));
}

TEST_F(QBMLClipboardTest, ForeignDocumentsAreValidated)
{
    const struct {
        std::string data;
        bool pasted;
    } cases[] = {
        {"<qb-clipboard><qb-note><div>valid</div></qb-note></qb-clipboard>", true},
        {"<qb-clipboard Cookie=\"\"><qb-note><div>valid</div></qb-note></qb-clipboard>", true},
        {"<qb-clipboard Cookie=\"12\"><qb-note><div onclick=\"x()\">bad</div></qb-note></qb-clipboard>", false},
        {"<qb-note><div>bare note</div></qb-note>", false},
        {"<qb-clipboard><other/></qb-clipboard>", false},
        {"<qb-clipboard><qb-note>", false},
        {std::string(4, '\0'), false},
    };
    for (const auto& c : cases) {
        CString html;
        EXPECT_EQ(Paste(c.data, html), c.pasted) << c.data;
    }
}

TEST_F(QBMLClipboardTest, ResourcesComeAlongAndEachReferenceGetsItsOwnUrl)
{
    CString hash;
    CClipboardResourceList resources;
    resources.emplace(CString(), CResourceData());  // not referenced: not written
    CResourceData record = PngRecord(std::string("\x89PNG fake", 9), hash);
    resources.emplace(hash, std::move(record));
    const std::string qbml = "<qb-note><qb-media hash=\"" + hash.ToUtf8() + "\" type=\"image/png\" width=\"5\"/>" +
                             "<qb-media hash=\"" + hash.ToUtf8() + "\" type=\"image/png\"/>" +
                             "<qb-todo checked=\"true\"/><qb-crypt hint=\"h\">CIPHER</qb-crypt></qb-note>";
    CBuffer data;
    ASSERT_TRUE(CreateCFQBMLData(m_base, resources, qbml.data(), qbml.size(), data));
    const std::string document = Bytes(data);
    size_t count = 0;
    for (size_t at = document.find("<resource>"); at != std::string::npos; at = document.find("<resource>", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);  // once per reference

    CString html;
    ASSERT_TRUE(Paste(document, html));
    EXPECT_EQ(editor.created, std::vector<CString>{hash});  // the second element finds it in the map
    EXPECT_NE(html.Find(u"qb-resource://database/500:0"), -1);
    EXPECT_NE(html.Find(u"qb-resource://database/500:1"), -1);
    EXPECT_NE(html.Find(u"width=\"5\""), -1);
    EXPECT_EQ(editor.todos, 1u);
    EXPECT_EQ(editor.crypts, std::vector<CString>{u"CIPHER|h"});
}

}  // namespace
