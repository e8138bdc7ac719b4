#include "qbclient/markup/pdf/PDFFilter.h"

#include "../../clipboard/tests/ClipboardFixtures.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/store/search/NoteTextBuilder.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr char kSpecPdf[] = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
constexpr char16_t kFilterKey[] = u"Software\\Halvora Tamsu\\Coralink\\PdfFilter";
constexpr char16_t kKey[] = u"0123456789abcdef0123456789abcdef";

CBuffer ReadPdf(size_t keep = std::string::npos)
{
    std::ifstream file(kSpecPdf, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string bytes = content.str().substr(0, keep);
    CBuffer buffer;
    buffer.SetBytes(bytes.data(), static_cast<UINT>(bytes.size()));
    return buffer;
}

winx::CRegKey FilterKey()
{
    winx::CRegKey key;
    key.Create(HKEY_CURRENT_USER, kFilterKey);
    return key;
}

bool HasValue(const char16_t* name)
{
    winx::CRegKey key;
    DWORD type = 0;
    std::vector<BYTE> data;
    return key.Open(HKEY_CURRENT_USER, kFilterKey, KEY_READ) == ERROR_SUCCESS &&
           key.QueryValue(name, type, data) == ERROR_SUCCESS;
}

class PDFFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kFilterKey);
        if (ReadPdf().IsEmpty())
            GTEST_SKIP() << kSpecPdf << " is missing (Debian package shared-mime-info)";
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kFilterKey); }
};

TEST_F(PDFFilterTest, ExtractsOnceThenServesTheCache)
{
    CPDFFilter filter;
    CString text = u"before|";
    ASSERT_TRUE(filter.GetText(nullptr, ReadPdf(), kKey, text));
    EXPECT_TRUE(text.Find(u"before|") == 0);
    EXPECT_NE(text.Find(u"Shared MIME-info Database"), -1);
    EXPECT_FALSE(HasValue(u"Running0"));  // cleared after the extraction

    // Filtering is now switched off and the key is gone: only the cache can
    // answer, and it does so without writing to the registry.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kFilterKey);
    FilterKey().SetDWORDValue(u"IgnoreAll", 1);
    CString again;
    ASSERT_TRUE(filter.GetText(nullptr, ReadPdf(), kKey, again));
    EXPECT_EQ(again, text.Mid(7));
    EXPECT_FALSE(HasValue(u"Running0"));
    EXPECT_FALSE(HasValue(u"Next"));

    CString other;
    EXPECT_FALSE(filter.GetText(nullptr, ReadPdf(), u"ffffffffffffffffffffffffffffffff", other));
}

TEST_F(PDFFilterTest, ACutOrEmptyDocumentFailsCleanly)
{
    CPDFFilter filter;
    CString text;
    EXPECT_FALSE(filter.GetText(nullptr, ReadPdf(20000), kKey, text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(filter.IsCached(kKey));
    EXPECT_FALSE(HasValue(u"Running0"));
    EXPECT_FALSE(HasValue(u"Next"));  // a failure is not blacklisted

    ::RegDeleteTreeW(HKEY_CURRENT_USER, kFilterKey);
    EXPECT_FALSE(filter.GetText(nullptr, CBuffer(), kKey, text));
    winx::CRegKey key;
    EXPECT_NE(key.Open(HKEY_CURRENT_USER, kFilterKey, KEY_READ), ERROR_SUCCESS);  // nothing written
}

TEST_F(PDFFilterTest, ADocumentLeftRunningByAnEarlierRunIsBlacklisted)
{
    // Another document was being filtered when the last run ended.
    FilterKey().SetStringValue(u"Running0", u"deaddeaddeaddeaddeaddeaddeaddead");
    FilterKey().SetDWORDValue(u"Next", 3);
    {
        CPDFFilter filter;
        CString text;
        EXPECT_TRUE(filter.GetText(nullptr, ReadPdf(), kKey, text));
    }
    CString listed;
    EXPECT_EQ(FilterKey().QueryStringValue(u"Blacklist3", listed), ERROR_SUCCESS);
    EXPECT_EQ(listed, u"deaddeaddeaddeaddeaddeaddeaddead");
    DWORD next = 0;
    FilterKey().QueryDWORDValue(u"Next", next);
    EXPECT_EQ(next, 4u);

    // This very document ended the last run: it is refused at once, and the
    // next run knows it from the list.
    FilterKey().SetStringValue(u"Running0", kKey);
    CPDFFilter filter;
    CString text;
    EXPECT_FALSE(filter.GetText(nullptr, ReadPdf(), kKey, text));
    EXPECT_FALSE(HasValue(u"Running0"));
    CPDFFilter nextRun;
    EXPECT_FALSE(nextRun.GetText(nullptr, ReadPdf(), kKey, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(PDFFilterCacheTest, OldestTextsLeaveWhenTheBudgetIsPassed)
{
    CPDFFilter filter;
    const CString thirtyMiB(std::u16string(15 * 1024 * 1024, u'a'));
    const CString twentyMiB(std::u16string(10 * 1024 * 1024, u'b'));
    filter.AddToCache(u"first", thirtyMiB);
    filter.AddToCache(u"small", u"x");
    filter.AddToCache(u"second", twentyMiB);
    EXPECT_FALSE(filter.IsCached(u"first"));
    EXPECT_TRUE(filter.IsCached(u"small"));  // once the oldest went, the new text fitted
    EXPECT_TRUE(filter.IsCached(u"second"));
    filter.AddToCache(u"huge", CString(std::u16string(CPDFFilter::kCacheBytes / 2 + 1, u'c')));
    EXPECT_FALSE(filter.IsCached(u"huge"));  // larger than the whole budget
    EXPECT_TRUE(filter.IsCached(u"second"));
}

using PDFFilterNoteTextTest = CClipboardDatabaseTest;

TEST_F(PDFFilterNoteTextTest, TheRegisteredFilterGivesTheWordsOfPdfResources)
{
    const CBuffer pdf = ReadPdf();
    if (pdf.IsEmpty())
        GTEST_SKIP() << kSpecPdf << " is missing";
    const UINT resource = StoreResource(std::string(reinterpret_cast<const char*>(pdf.GetData()), pdf.GetSize()),
                                        u"application/pdf", u"spec.pdf");
    ASSERT_NE(resource, 0u);
    RegisterPdfTextFilter();
    CString text;
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CNoteTextBuilder(m_base).AppendResourceText(tran, resource, text);
    }
    SetPdfTextFilter(nullptr);
    EXPECT_NE(text.Find(u"Shared MIME-info Database"), -1);
}

}  // namespace
