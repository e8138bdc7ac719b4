#include "qbclient/store/values/Attr.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "platform/Unicode.h"

#include "qbclient/store/tests/StoreTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using storetest::CDebugCapture;

namespace {

std::vector<BYTE> BytesOf(CAttr& attr)
{
    const BYTE* data = attr.GetData();
    return data ? std::vector<BYTE>(data, data + attr.GetSize()) : std::vector<BYTE>();
}

std::string Hex(const AttrDigest& digest)
{
    CString text;
    Md5DigestToHex(digest.data(), text);
    return winx::Utf16ToUtf8(text.View());
}

// The item a value belongs to, as far as the value needs to know it.
struct COwner final : IAttrOwner {
    COwner(CBase* store, UINT uid) : store(store), uid(uid) {}
    CBase* GetStore() const override { return store; }
    UINT GetUid() const override { return uid; }
    CBase* store;
    UINT uid;
};

TEST(AttrTest, TheTypeBitsChooseTheClass)
{
    struct Case {
        UINT afl;
        bool (*isClass)(CAttr*);
    };
    const Case cases[] = {
        {0x50, [](CAttr* a) { return dynamic_cast<CLinkAttr*>(a) != nullptr; }},
        {0x10001, [](CAttr* a) { return dynamic_cast<CUIntAttr*>(a) != nullptr; }},
        {atText, [](CAttr* a) { return dynamic_cast<CTextAttr*>(a) != nullptr; }},
        {atDate, [](CAttr* a) { return dynamic_cast<CDateAttr*>(a) != nullptr; }},
        {atBlob, [](CAttr* a) { return dynamic_cast<CBlobAttr*>(a) != nullptr; }},
        {atGuid, [](CAttr* a) { return dynamic_cast<CGuidAttr*>(a) != nullptr; }},
        {atLong, [](CAttr* a) { return dynamic_cast<CLongAttr*>(a) != nullptr; }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CAttr> attr = CreateAttr(9, c.afl, 4, nullptr, 0);
        ASSERT_TRUE(attr) << c.afl;
        EXPECT_TRUE(c.isClass(attr.get())) << c.afl;
        EXPECT_EQ(attr->GetAid(), 9u);
        EXPECT_EQ(attr->GetAfl(), c.afl);
        EXPECT_EQ(attr->GetCsn(), 4u);
        EXPECT_EQ(attr->GetStatus(), asCreated);
        EXPECT_EQ(attr->GetOwner(), nullptr);
    }
    for (UINT type = 7; type <= 15; ++type) {
        CBaseLastError::SetError(0);
        EXPECT_FALSE(CreateAttr(9, type, 0, nullptr, 0));
        EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::INVALID_ATTR_TYPE));
    }
    const BYTE byte = 1;
    EXPECT_EQ(CreateAttr(9, atBlob, 0, &byte, 0)->GetSize(), 0u);
    EXPECT_EQ(CLinkAttr(3, 0x57, 0).GetAfl(), 0x50u);
}

TEST(AttrTest, EachTypeReadsItsLittleEndianLayout)
{
    const BYTE uintBytes[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(CreateAttr(1, atUInt, 0, uintBytes, 4)->GetUInt(), 0x12345678u);
    EXPECT_EQ(CreateAttr(1, atUInt, 0, uintBytes, 2)->GetUInt(), 0u);

    const BYTE longBytes[] = {1, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(CreateAttr(1, atLong, 0, longBytes, 8)->GetLong(), static_cast<LONGLONG>(0x8000000000000001ull));
    EXPECT_EQ(CreateAttr(1, atLong, 0, longBytes, 7)->GetLong(), 0);

    const double day = 738000.25;  // a day number and a quarter day
    BYTE dateBytes[8];
    std::memcpy(dateBytes, &day, 8);
    EXPECT_EQ(CreateAttr(1, atDate, 0, dateBytes, 8)->GetDate(), day);
    EXPECT_EQ(CreateAttr(1, atDate, 0, dateBytes, 7)->GetDate(), 0.0);

    const BYTE guidBytes[] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const GUID guid = CreateAttr(1, atGuid, 0, guidBytes, 16)->GetGuid();
    EXPECT_EQ(guid.Data1, 0x00112233u);
    EXPECT_EQ(guid.Data2, 0x4455);
    EXPECT_EQ(guid.Data3, 0x6677);
    EXPECT_EQ(guid.Data4[0], 0x88);
    EXPECT_EQ(guid.Data4[7], 0xFF);
    EXPECT_TRUE(CreateAttr(1, atGuid, 0, guidBytes, 15)->GetGuid() == GUID_NULL);

    const BYTE blobBytes[] = {0, 1, 2, 0};
    std::unique_ptr<CAttr> blob = CreateAttr(1, atBlob, 0, blobBytes, 4);
    EXPECT_EQ(BytesOf(*blob), std::vector<BYTE>(blobBytes, blobBytes + 4));
}

TEST(AttrTest, TextIsUtf8WithOneNulByte)
{
    std::unique_ptr<CAttr> text = CreateAttr(2, atText, 0, nullptr, 0);
    text->SetText(u"");
    EXPECT_EQ(BytesOf(*text), (std::vector<BYTE>{0}));
    EXPECT_EQ(Hex(text->GetMD5()), "d41d8cd98f00b204e9800998ecf8427e");  // the digest of no bytes
    std::string narrow = "x";
    text->GetTextA(narrow);
    EXPECT_EQ(narrow, "");

    text->SetText(u"ab");
    EXPECT_EQ(BytesOf(*text), (std::vector<BYTE>{0x61, 0x62, 0}));
    EXPECT_EQ(Hex(text->GetMD5()), "187ef4436122d1cc2f40dc2b92f0eba0");  // MD5 of "ab"
    const AttrDigest digest = text->GetMD5();
    EXPECT_TRUE(text->MatchesMD5(digest.data()));

    text->SetText(u"\u00E9\U0001F600");
    EXPECT_EQ(BytesOf(*text), (std::vector<BYTE>{0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0}));
    CString wide = u"old";
    text->GetText(wide);
    EXPECT_TRUE(wide.Str() == u"\u00E9\U0001F600");

    text->SetTextA("caf\xC3\xA9");
    EXPECT_EQ(text->GetSize(), 6u);
    text->SetTextA(nullptr);
    EXPECT_EQ(BytesOf(*text), (std::vector<BYTE>{0}));

    // Trailing NULs are never part of the text; invalid UTF-8 reads as U+FFFD.
    const BYTE stored[] = {'h', 0xFF, 'i', 0, 0, 0};
    std::unique_ptr<CAttr> padded = CreateAttr(2, atText, 0, stored, sizeof(stored));
    padded->GetTextA(narrow);
    EXPECT_EQ(narrow, "h\xFFi");
    padded->GetText(wide);
    EXPECT_TRUE(wide.Str() == u"h\uFFFDi");
    CBuffer buffer;
    padded->GetTextW(buffer);
    EXPECT_TRUE(std::u16string(reinterpret_cast<const char16_t*>(buffer.GetData()), buffer.GetSize() / 2) ==
                u"h\uFFFDi");
    EXPECT_EQ(Hex(padded->GetMD5()), Hex(CreateAttr(2, atText, 0, stored, 3)->GetMD5()));
    // Other types digest every byte.
    EXPECT_NE(Hex(CreateAttr(2, atBlob, 0, stored, sizeof(stored))->GetMD5()),
              Hex(CreateAttr(2, atBlob, 0, stored, 3)->GetMD5()));
}

TEST(AttrTest, CompareOrdersKeysUnsigned)
{
    std::unique_ptr<CAttr> attr = CreateAttr(5, 0x10002, 0, nullptr, 0);
    EXPECT_EQ(attr->Compare(5, 0x20002), -1);
    EXPECT_EQ(attr->Compare(4, 0xFFFFFFFF), 1);
    EXPECT_EQ(attr->Compare(5, 0x10002), 0);
    EXPECT_EQ(attr->Compare(0xFFFFFFFF, 0), -1);
    EXPECT_EQ(CreateAttr(5, 0x80000002, 0, nullptr, 0)->Compare(5, 0x10002), 1);
}

TEST(AttrTest, ReciprocalAflSwapsTheLinkDirections)
{
    EXPECT_EQ(ReciprocalAfl(0x50), 0xA0u);
    EXPECT_EQ(ReciprocalAfl(0xA0), 0x50u);
    EXPECT_EQ(ReciprocalAfl(0x90), 0x60u);
    EXPECT_EQ(ReciprocalAfl(0x10050), 0x100A0u);
    EXPECT_EQ(ReciprocalAfl(0x1F50), 0x1FA0u);
}

TEST(AttrTest, StatusChangesFollowTheSaveRules)
{
    std::unique_ptr<CAttr> attr = CreateAttr(1, atUInt, 0, nullptr, 0);
    attr->SetStatus(asUpdated);
    EXPECT_EQ(attr->GetStatus(), asCreated);
    attr->SetBytes("\1\0\0\0", 4);
    EXPECT_EQ(attr->GetStatus(), asCreated);
    attr->SetStatus(asLoaded);
    attr->SetStatus(asUpdated);
    EXPECT_EQ(attr->GetStatus(), asUpdated);
    for (const int status : {asLoaded, asMemOnly, asInvalid}) {
        attr->SetStatus(status);
        CBuffer taken;
        taken.SetBytes("\2\0\0\0", 4);
        attr->TakeBuffer(taken);
        EXPECT_EQ(attr->GetStatus(), asUpdated);
        EXPECT_TRUE(taken.IsEmpty());
        EXPECT_EQ(attr->GetUInt(), 2u);
    }
    EXPECT_TRUE(StatusName(asMemOnly) == u"asMemOnly");
    EXPECT_TRUE(StatusName(7) == u"attrStatus:7");
}

TEST(AttrTest, LinkValuesAreSortedUidArrays)
{
    CLinkAttr link(3, 0x50, 0);
    EXPECT_TRUE(link.IsEmpty());
    for (const UINT uid : {7u, 3u, 5u}) {
        EXPECT_TRUE(link.AddUid(uid));
    }
    EXPECT_EQ(BytesOf(link), (std::vector<BYTE>{3, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0}));
    CBaseLastError::SetError(0);
    EXPECT_FALSE(link.AddUid(5));
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::LINK_ALREADY_EXISTS));
    EXPECT_EQ(link.GetSize(), 12u);
    EXPECT_EQ(link.GetCount(), 3u);
    EXPECT_EQ(link.FindUid(7), 2);
    EXPECT_EQ(link.FindUid(4), -1);
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::LINK_NOT_FOUND));
    EXPECT_TRUE(link.HasUid(3));
    EXPECT_FALSE(link.HasUid(4));
    EXPECT_TRUE(link.RemoveAt(link.FindUid(3)));
    EXPECT_FALSE(link.RemoveAt(2));
    EXPECT_FALSE(link.RemoveAt(-1));
    EXPECT_FALSE(link.RemoveUid(3));
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::LINK_NOT_FOUND));
    EXPECT_TRUE(link.RemoveUid(7));
    EXPECT_EQ(BytesOf(link), (std::vector<BYTE>{5, 0, 0, 0}));

    // A long run of inserts, in any order, stays sorted; a partial trailing
    // uid counts for nothing.
    CBuffer uids;
    for (UINT i = 0; i < 1000; ++i) {
        ASSERT_TRUE(UidArrayInsert(uids, (i * 7919) % 1000 + 1));
    }
    ASSERT_EQ(uids.GetSize(), 4000u);
    for (UINT position = 0; position < 1000; ++position) {
        UINT uid;
        std::memcpy(&uid, uids.GetData() + position * 4, 4);
        ASSERT_EQ(uid, position + 1);
    }
    const BYTE ragged[] = {2, 0, 0, 0, 9};
    std::unique_ptr<CAttr> raggedLink = CreateAttr(1, 0x50, 0, ragged, sizeof(ragged));
    EXPECT_EQ(static_cast<CLinkAttr*>(raggedLink.get())->GetCount(), 1u);
}

TEST(AttrTest, DumpWritesOneEscapedLinePerValue)
{
    CDebugCapture capture;
    const BYTE uintBytes[] = {0x2A, 0, 0, 0};
    CreateAttr(5, 0x10001, 0, uintBytes, 4)->Dump();
    std::unique_ptr<CAttr> text = CreateAttr(6, atText, 0, nullptr, 0);
    text->SetText(u"a\tb\nc");
    text->SetStatus(asLoaded);
    text->Dump();
    CLinkAttr link(7, 0x50, 0);
    link.AddUid(9);
    link.AddUid(2);
    link.Dump();
    const double notADate = -5;
    CreateAttr(8, atDate, 0, &notADate, 8)->Dump();
    const BYTE longBytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    CreateAttr(9, atLong, 0, longBytes, 8)->Dump();
    CreateAttr(10, atBlob, 0, longBytes, 3)->Dump();
    CreateAttr(11, atGuid, 0, nullptr, 0)->Dump();

    const std::string output =
        std::regex_replace(winx::Utf16ToUtf8(capture.Text()), std::regex("Dump\\([0-9A-F]{8}\\)"), "Dump(ADDR)");
    EXPECT_EQ(output,
              "CAttr::Dump(ADDR) UINT aid=5 afl=00010001 42 asCreated\n"
              "CAttr::Dump(ADDR) TEXT aid=6 afl=00000002 \"a\\tb\\nc\" asLoaded\n"
              "CAttr::Dump(ADDR) LINK aid=7 afl=00000050 FLINK MULTI 2 9 asCreated\n"
              "CAttr::Dump(ADDR) DATE aid=8 afl=00000003 -5.000000 (INVALID DATE) asCreated\n"
              "CAttr::Dump(ADDR) LONG aid=9 afl=00000006 18446744073709551615 asCreated\n"
              "CAttr::Dump(ADDR) BLOB aid=10 afl=00000004 cb=3 asCreated\n"
              "CAttr::Dump(ADDR) GUID aid=11 afl=00000005 {00000000-0000-0000-0000-000000000000} asCreated\n");
}

class AttrStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.Open(storetest::StorePath(FileName()), BASE_OPEN_CREATE));
        CSQLiteConnectionRef connection(m_base);
        ASSERT_TRUE(m_base.InsertItem(connection, kItem, GUID_NULL, 1, 0));
    }
    void TearDown() override { EXPECT_TRUE(m_base.Close()); }

    static std::string FileName()
    {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".lnb";
    }

    bool Store(CAttr& value)
    {
        CSQLiteConnectionRef connection(m_base);
        return m_base.InsertAttr(connection, kItem, value, 3);
    }

    static constexpr UINT kItem = 7;
    CBase m_base;
};

TEST_F(AttrStoreTest, AnEmptyValueIsStoredAsAnEmptyBlobNotNull)
{
    std::unique_ptr<CAttr> empty = CreateAttr(20, atBlob, 0, nullptr, 0);
    ASSERT_TRUE(Store(*empty));
    EXPECT_EQ(storetest::RunSqliteTool(storetest::FilePath(FileName()),
                                       "SELECT typeof(data), length(data) FROM attrs WHERE aid = 20"),
              "blob|0\n");
}

TEST_F(AttrStoreTest, ALazyValueReadsItsBytesOnFirstUse)
{
    std::unique_ptr<CAttr> stored = CreateAttr(21, atText, 0, nullptr, 0);
    stored->SetText(u"stored text");
    ASSERT_TRUE(Store(*stored));

    COwner owner(&m_base, kItem);
    std::unique_ptr<CAttr> lazy = CreateAttr(21, atText, 0, nullptr, 0);
    lazy->SetOwner(&owner);
    lazy->SetStatus(asLoaded);
    CString text;
    lazy->GetText(text);
    EXPECT_TRUE(text == u"stored text");
    EXPECT_EQ(lazy->GetStatus(), asLoaded);
    EXPECT_TRUE(lazy->ItemExists());
}

TEST_F(AttrStoreTest, ALargeLazyValueReadsEveryByteAndTheSmallerOnesOfItsItemStayApart)
{
    // Above a mebibyte the bytes come straight from the file; the row of the
    // next key must not be read in their place.
    std::vector<BYTE> bytes((1u << 20) + 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 31 + i / 4093);
    std::unique_ptr<CAttr> large = CreateAttr(22, atBlob, 0, bytes.data(), static_cast<UINT>(bytes.size()));
    std::unique_ptr<CAttr> small = CreateAttr(22, atBlob | 0x10000, 0, bytes.data(), 5);
    ASSERT_TRUE(Store(*large));
    ASSERT_TRUE(Store(*small));

    COwner owner(&m_base, kItem);
    for (const auto& [afl, size] : {std::pair<UINT, size_t>{atBlob, bytes.size()}, {atBlob | 0x10000, 5}}) {
        std::unique_ptr<CAttr> lazy = CreateAttr(22, afl, 0, nullptr, 0);
        lazy->SetOwner(&owner);
        lazy->SetStatus(asLoaded);
        ASSERT_EQ(lazy->GetSize(), size) << afl;
        EXPECT_EQ(std::memcmp(lazy->GetData(), bytes.data(), size), 0) << afl;
        EXPECT_EQ(lazy->GetStatus(), asLoaded);
    }
}

TEST_F(AttrStoreTest, ALazyValueOfADeletedItemStaysEmptyAndLoaded)
{
    COwner gone(&m_base, 99);
    std::unique_ptr<CAttr> lazy = CreateAttr(21, atText, 0, nullptr, 0);
    lazy->SetOwner(&gone);
    lazy->SetStatus(asLoaded);
    CBaseLastError::SetError(0);
    EXPECT_EQ(lazy->GetData(), nullptr);
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::ITEM_NOT_FOUND));
    EXPECT_EQ(lazy->GetSize(), 0u);
    EXPECT_FALSE(lazy->EnsureLoaded());
    // Not asUpdated: the item's save must not write the empty bytes over
    // whatever the store holds.
    EXPECT_EQ(lazy->GetStatus(), asLoaded);
    EXPECT_FALSE(lazy->ItemExists());
}

}  // namespace
