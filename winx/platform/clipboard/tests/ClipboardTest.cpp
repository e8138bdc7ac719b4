#include "platform/Clipboard.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

HGLOBAL Block(const void* bytes, size_t size)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(::GlobalLock(block), bytes, size);
    ::GlobalUnlock(block);
    return block;
}

HGLOBAL TextBlock(std::u16string_view text)
{
    std::u16string withNul(text);
    withNul.push_back(u'\0');
    return Block(withNul.data(), withNul.size() * sizeof(char16_t));
}

std::string Bytes(HANDLE block)
{
    const auto* data = static_cast<const char*>(::GlobalLock(block));
    std::string bytes(data, ::GlobalSize(block));
    ::GlobalUnlock(block);
    return bytes;
}

// Opens the clipboard for the test and leaves it empty; closes it at the end.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ASSERT_TRUE(::EmptyClipboard());
        ASSERT_TRUE(::CloseClipboard());
    }
    void TearDown() override
    {
        while (::CloseClipboard()) {
        }
    }
};

TEST_F(ClipboardTest, SetDataIsReadBackWhileOpenAndOwnedByTheEmptyingWindow)
{
    const auto owner = reinterpret_cast<HWND>(0x1234);
    const DWORD before = ::GetClipboardSequenceNumber();
    ASSERT_TRUE(::OpenClipboard(owner));
    EXPECT_EQ(::GetOpenClipboardWindow(), owner);
    ASSERT_TRUE(::EmptyClipboard());
    HGLOBAL block = Block("abc", 3);
    EXPECT_EQ(::SetClipboardData(CF_DIB, block), block);
    EXPECT_EQ(::GetClipboardSequenceNumber(), before + 2);  // empty and set
    EXPECT_EQ(::GetClipboardOwner(), owner);
    EXPECT_EQ(Bytes(::GetClipboardData(CF_DIB)), "abc");
    EXPECT_EQ(::GetClipboardData(CF_HDROP), nullptr);
    ASSERT_TRUE(::CloseClipboard());

    // Reading needs the clipboard open; asking what it holds does not.
    EXPECT_EQ(::GetClipboardData(CF_DIB), nullptr);
    EXPECT_EQ(::GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(::CountClipboardFormats(), 1);
    EXPECT_FALSE(::CloseClipboard());
    EXPECT_EQ(::GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(::EmptyClipboard());
}

TEST_F(ClipboardTest, AnotherThreadCannotOpenWhileOneHoldsIt)
{
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_TRUE(::OpenClipboard(nullptr));  // the holder may open it again
    BOOL opened = TRUE;
    DWORD error = 0;
    std::thread([&] {
        opened = ::OpenClipboard(nullptr);
        error = ::GetLastError();
    }).join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    ASSERT_TRUE(::CloseClipboard());
    std::thread([&] {
        opened = ::OpenClipboard(nullptr);
        ::CloseClipboard();
    }).join();
    EXPECT_TRUE(opened);
}

TEST_F(ClipboardTest, SettingAFormatAgainReplacesAndFreesItsData)
{
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HGLOBAL first = Block("one", 3);
    ASSERT_TRUE(::SetClipboardData(CF_DIB, first));
    ASSERT_TRUE(::SetClipboardData(CF_DIB, Block("two", 3)));
    EXPECT_EQ(::GlobalLock(first), nullptr);
    EXPECT_EQ(Bytes(::GetClipboardData(CF_DIB)), "two");
    EXPECT_EQ(::CountClipboardFormats(), 1);
}

TEST_F(ClipboardTest, RefusesWhatItCannotKeep)
{
    ASSERT_TRUE(::OpenClipboard(nullptr));
    const struct {
        UINT format;
        HANDLE data;
    } cases[] = {
        {CF_DIB, nullptr},                              // delayed rendering
        {0, Block("x", 1)},                             // no format
        {CF_ENHMETAFILE, Block("x", 1)},                // a handle format
        {CF_DIB, reinterpret_cast<HANDLE>(0x7777)},     // not a global block
    };
    for (const auto& c : cases) {
        EXPECT_EQ(::SetClipboardData(c.format, c.data), nullptr) << c.format;
        EXPECT_EQ(::GetLastError(), ERROR_INVALID_PARAMETER);
        if (c.data && c.data != reinterpret_cast<HANDLE>(0x7777))
            ::GlobalFree(c.data);
    }
    EXPECT_EQ(::CountClipboardFormats(), 0);
}

TEST_F(ClipboardTest, TextFormatsStandForEachOtherAfterTheRealOnes)
{
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ASSERT_TRUE(::SetClipboardData(CF_UNICODETEXT, TextBlock(u"Grüße")));
    ASSERT_TRUE(::SetClipboardData(CF_DIB, Block("d", 1)));
    std::vector<UINT> order;
    for (UINT format = ::EnumClipboardFormats(0); format != 0; format = ::EnumClipboardFormats(format))
        order.push_back(format);
    EXPECT_EQ(::GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(order, (std::vector<UINT>{CF_UNICODETEXT, CF_DIB, CF_TEXT, CF_OEMTEXT}));
    EXPECT_EQ(Bytes(::GetClipboardData(CF_TEXT)), std::string("Gr\xC3\xBC\xC3\x9F" "e") + '\0');

    // 8-bit text alone offers Unicode text; a real format wins over a made one.
    ASSERT_TRUE(::EmptyClipboard());
    ASSERT_TRUE(::SetClipboardData(CF_TEXT, Block("hi\0junk", 7)));
    EXPECT_EQ(Bytes(::GetClipboardData(CF_UNICODETEXT)), std::string("h\0i\0\0\0", 6));
    ASSERT_TRUE(::SetClipboardData(CF_UNICODETEXT, TextBlock(u"own")));
    EXPECT_EQ(Bytes(::GetClipboardData(CF_UNICODETEXT)), std::string("o\0w\0n\0\0\0", 8));
    EXPECT_EQ(::CountClipboardFormats(), 3);  // text, Unicode text, OEM text
}

TEST_F(ClipboardTest, RegisteredFormatsHaveTheirNames)
{
    const UINT format = ::RegisterClipboardFormatW(u"Clipboard Test Format");
    ASSERT_NE(format, 0u);
    char16_t name[64] = {};
    EXPECT_EQ(::GetClipboardFormatNameW(format, name, 64), 21);
    EXPECT_EQ(std::u16string(name), u"Clipboard Test Format");
    EXPECT_EQ(::GetClipboardFormatNameW(format, name, 5), 4);
    EXPECT_EQ(std::u16string(name), u"Clip");
    EXPECT_EQ(::GetClipboardFormatNameW(CF_TEXT, name, 64), 0);
    EXPECT_EQ(::GetClipboardFormatNameW(0xFFFE, name, 64), 0);
}

// A bridge that records what the store told it and, when asked, brings in
// content "from another program".
class CRecordingBridge : public winx::IClipboardBridge {
public:
    CRecordingBridge() { winx::SetClipboardBridge(this); }
    ~CRecordingBridge() { winx::SetClipboardBridge(nullptr); }

    void OnClipboardChanged(DWORD sequenceNumber) override
    {
        changes.push_back(sequenceNumber);
        offered = winx::ReadClipboardForBridge();
    }
    void OnClipboardOpening() override
    {
        ++openings;
        if (!bringIn)
            return;
        bringIn = false;
        winx::SetClipboardFromOutside({CF_UNICODETEXT, CF_DIB}, [this](UINT format, std::vector<BYTE>& bytes) {
            rendered.push_back(format);
            if (format != CF_UNICODETEXT)
                return false;
            const char16_t text[] = u"outside";
            bytes.assign(reinterpret_cast<const BYTE*>(text), reinterpret_cast<const BYTE*>(text) + sizeof(text));
            return true;
        });
    }

    std::vector<DWORD> changes;
    std::vector<winx::ClipboardFormatData> offered;
    std::vector<UINT> rendered;
    int openings = 0;
    bool bringIn = false;
};

TEST_F(ClipboardTest, TheBridgeIsToldOfChangesAndGetsTheContent)
{
    CRecordingBridge bridge;
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ASSERT_TRUE(::CloseClipboard());
    EXPECT_TRUE(bridge.changes.empty());  // nothing changed

    ASSERT_TRUE(::OpenClipboard(nullptr));
    ASSERT_TRUE(::EmptyClipboard());
    ASSERT_TRUE(::SetClipboardData(CF_UNICODETEXT, TextBlock(u"é")));
    ASSERT_TRUE(::CloseClipboard());
    ASSERT_EQ(bridge.changes, std::vector<DWORD>{::GetClipboardSequenceNumber()});
    ASSERT_EQ(bridge.offered.size(), 3u);  // Unicode text, then the 8-bit forms
    EXPECT_EQ(bridge.offered[0].format, CF_UNICODETEXT);
    EXPECT_EQ(bridge.offered[1].format, CF_TEXT);
    EXPECT_EQ(std::string(bridge.offered[1].bytes.begin(), bridge.offered[1].bytes.end()), std::string("\xC3\xA9") + '\0');
    EXPECT_EQ(bridge.openings, 2);
}

TEST_F(ClipboardTest, OutsideContentIsRenderedWhenFirstRead)
{
    CRecordingBridge bridge;
    bridge.bringIn = true;
    const DWORD before = ::GetClipboardSequenceNumber();
    ASSERT_TRUE(::OpenClipboard(reinterpret_cast<HWND>(0x99)));
    EXPECT_GT(::GetClipboardSequenceNumber(), before);
    EXPECT_EQ(::GetClipboardOwner(), nullptr);
    EXPECT_TRUE(bridge.rendered.empty());
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_TEXT));  // made from the text

    EXPECT_EQ(Bytes(::GetClipboardData(CF_TEXT)), std::string("outside") + '\0');
    EXPECT_NE(::GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_EQ(::GetClipboardData(CF_DIB), nullptr);  // the other program failed
    EXPECT_EQ(bridge.rendered, (std::vector<UINT>{CF_UNICODETEXT, CF_DIB}));

    // While this thread holds the clipboard, outside content is refused.
    EXPECT_FALSE(winx::SetClipboardFromOutside({CF_DIB}, {}));
    EXPECT_EQ(::GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(::CloseClipboard());
    EXPECT_TRUE(bridge.changes.empty());  // content from outside is not offered back
}

TEST_F(ClipboardTest, OleClipboardRoundTrip)
{
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ASSERT_TRUE(::SetClipboardData(CF_DIB, Block("pixels", 6)));
    ASSERT_TRUE(::CloseClipboard());

    CComPtr<IDataObject> copy;
    ASSERT_EQ(::OleGetClipboard(&copy), S_OK);
    FORMATETC dib{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC asStream{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    EXPECT_EQ(copy->QueryGetData(&dib), S_OK);
    EXPECT_EQ(copy->QueryGetData(&asStream), DV_E_FORMATETC);

    ASSERT_EQ(::OleSetClipboard(nullptr), S_OK);  // empties
    EXPECT_EQ(::CountClipboardFormats(), 0);
    ASSERT_EQ(::OleSetClipboard(copy), S_OK);
    EXPECT_EQ(::OleIsCurrentClipboard(copy), S_OK);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_EQ(Bytes(::GetClipboardData(CF_DIB)), "pixels");
    ASSERT_TRUE(::SetClipboardData(CF_HDROP, Block("x", 1)));
    ASSERT_TRUE(::CloseClipboard());
    EXPECT_EQ(::OleIsCurrentClipboard(copy), S_FALSE);

    STGMEDIUM medium{};
    ASSERT_EQ(copy->GetData(&dib, &medium), S_OK);
    EXPECT_EQ(Bytes(medium.hGlobal), "pixels");
    ReleaseStgMedium(&medium);
    EXPECT_EQ(medium.hGlobal, nullptr);

    CComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(copy->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC got[2]{};
    ULONG fetched = 0;
    EXPECT_EQ(formats->Next(2, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].cfFormat, CF_DIB);
    EXPECT_EQ(copy->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
}

}  // namespace
