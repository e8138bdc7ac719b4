#include "qbclient/ui/common/AppLogCopy.h"
#include "qbclient/ui/common/ClipboardGuard.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

void PutOnClipboard(UINT format, const std::string& bytes)
{
    CClipboard clipboard;
    ASSERT_TRUE(clipboard.Open(nullptr));
    ASSERT_TRUE(clipboard.SetData(format, bytes.data(), bytes.size()));
}

std::string ReadClipboard(UINT format)
{
    CClipboardSnapshot snapshot;
    EXPECT_TRUE(snapshot.Save(nullptr, false));
    CBuffer data;
    if (!snapshot.Buffers().FindCopy(format, data))
        return "<none>";
    return std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
}

class ClipboardGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CClipboard clipboard;
        ASSERT_TRUE(clipboard.Open(nullptr, true));
    }
};

TEST_F(ClipboardGuardTest, SnapshotPutsBackWhatWasThereOnlyWhenTheClipboardChanged)
{
    PutOnClipboard(CF_DIB, "dib");
    PutOnClipboard(CF_HDROP, "drop");
    CClipboardSnapshot snapshot;
    ASSERT_TRUE(snapshot.Save(nullptr, false));
    const BYTE* data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(snapshot.GetFormatData(CF_HDROP, data, size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "drop");

    const DWORD untouched = ::GetClipboardSequenceNumber();
    ASSERT_TRUE(snapshot.Restore(nullptr, true));
    EXPECT_EQ(::GetClipboardSequenceNumber(), untouched);  // nothing written

    {
        CClipboard clipboard;
        ASSERT_TRUE(clipboard.Open(nullptr, true));
        const char16_t text[] = u"paste me";
        ASSERT_TRUE(clipboard.SetData(CF_UNICODETEXT, text, sizeof(text)));
    }
    ASSERT_TRUE(snapshot.Restore(nullptr, false));
    EXPECT_EQ(ReadClipboard(CF_DIB), "dib");
    EXPECT_EQ(ReadClipboard(CF_HDROP), "drop");
    EXPECT_EQ(ReadClipboard(CF_UNICODETEXT), "<none>");
    EXPECT_FALSE(snapshot.Buffers().Contains(CF_DIB));  // dropped without keep
}

TEST_F(ClipboardGuardTest, ABitmapIsNotCopiedIntoASnapshot)
{
    {
        CClipboard clipboard;
        ASSERT_TRUE(clipboard.Open(nullptr, true));
        HDC dc = ::CreateCompatibleDC(nullptr);
        ASSERT_TRUE(::SetClipboardData(CF_BITMAP, ::CreateCompatibleBitmap(dc, 2, 2)));
        ::DeleteDC(dc);
    }
    CClipboardSnapshot snapshot;
    ASSERT_TRUE(snapshot.Save(nullptr, false));
    EXPECT_TRUE(snapshot.Buffers().Entries().empty());
}

TEST_F(ClipboardGuardTest, OpenFailsWhileAnotherThreadHoldsTheClipboard)
{
    CClipboard holder;
    ASSERT_TRUE(holder.Open(nullptr));
    bool opened = true;
    std::thread([&] {
        CClipboard other;
        opened = other.Open(nullptr);
    }).join();
    EXPECT_FALSE(opened);
    holder.Close();
    EXPECT_FALSE(holder.IsOpen());
}

TEST_F(ClipboardGuardTest, TheLogReportGoesOnTheClipboardAsUnicodeText)
{
    ASSERT_TRUE(CopyAppLogReport(nullptr, u"Header\r\n", u"line 1\r\nline 2"));
    const std::u16string expected = u"Header\r\nline 1\r\nline 2";
    const std::string bytes = ReadClipboard(CF_UNICODETEXT);
    ASSERT_EQ(bytes.size(), (expected.size() + 1) * 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), expected.size()), expected);

    CClipboard holder;
    ASSERT_TRUE(holder.Open(nullptr));
    bool copied = true;
    std::thread([&] { copied = CopyAppLogReport(nullptr, u"H", u"T"); }).join();
    EXPECT_FALSE(copied);
}

std::string DropFiles(bool wide, const std::u16string& names)
{
    DROPFILES head{sizeof(DROPFILES), {0, 0}, FALSE, wide ? TRUE : FALSE};
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof(head));
    if (wide)
        bytes.append(reinterpret_cast<const char*>(names.data()), names.size() * 2);
    else
        bytes += CString(names).ToUtf8();
    return bytes;
}

TEST(ReadDropFileListTest, ReadsWideAndNarrowListsInsideTheData)
{
    const struct {
        std::string data;
        bool result;
        std::vector<std::u16string> paths;
    } cases[] = {
        {DropFiles(true, std::u16string(u"/a/b.png\0/c d\0\0", 16)), true, {u"/a/b.png", u"/c d"}},
        {DropFiles(false, std::u16string(u"/tmp/é.txt\0\0", 12)), true, {u"/tmp/é.txt"}},
        {DropFiles(true, std::u16string(u"/x\0/cut", 7)), true, {u"/x"}},   // no final NUL
        {DropFiles(false, std::u16string(u"/x\0/cut", 7)), true, {u"/x"}},
        {DropFiles(true, u"").substr(0, 20), false, {}},                    // head only
        {DropFiles(true, u"").substr(0, 19), false, {}},
    };
    for (const auto& c : cases) {
        std::vector<CString> paths;
        EXPECT_EQ(ReadDropFileList(reinterpret_cast<const BYTE*>(c.data.data()), c.data.size(), paths), c.result);
        std::vector<std::u16string> got;
        for (const CString& path : paths)
            got.push_back(path.Str());
        EXPECT_EQ(got, c.paths);
    }
    // A list offset past the data is refused.
    std::string lying = DropFiles(true, std::u16string(u"/a\0\0", 4));
    const DWORD offset = 4000;
    std::memcpy(lying.data(), &offset, sizeof(offset));
    std::vector<CString> paths;
    EXPECT_FALSE(ReadDropFileList(reinterpret_cast<const BYTE*>(lying.data()), lying.size(), paths));
}

}  // namespace
