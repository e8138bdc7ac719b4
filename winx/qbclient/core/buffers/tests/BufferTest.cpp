#include "qbclient/core/buffers/Buffer.h"

#include "qbclient/core/buffers/BufferCallbacks.h"
#include "qbclient/core/resources/ResString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

constexpr UINT kRefused = 0xFFFFFFFF;

// Records what buffers tell the allocation observer, and the capacity the
// watched buffer had at that moment (to see that the call comes first).
class CRecordingCallbacks : public IBufferCallbacks {
public:
    struct Call {
        bool failed;
        UINT newCapacity;
        UINT capacityAtCall;
    };

    void Watch(const CBuffer* buffer) { m_watched = buffer; }
    void OnAllocate(UINT newCapacity) override { Record(false, newCapacity); }
    void OnAllocateFailed(UINT newCapacity) override { Record(true, newCapacity); }

    std::vector<Call> calls;

private:
    void Record(bool failed, UINT newCapacity)
    {
        calls.push_back({failed, newCapacity, m_watched ? m_watched->GetCapacity() : 0});
    }

    const CBuffer* m_watched = nullptr;
};

// The characters of a wide-text buffer, plus the one right after its size
// (where the terminator belongs).
std::u16string TextWithTerminator(const CBuffer& buffer)
{
    std::u16string text(buffer.GetSize() / 2 + 1, u'?');
    std::memcpy(text.data(), buffer.GetData(), text.size() * sizeof(char16_t));
    return text;
}

std::u16string TextOf(const CBuffer& buffer)
{
    std::u16string text = TextWithTerminator(buffer);
    text.pop_back();
    return text;
}

CBuffer WideText(std::u16string_view text)
{
    CBuffer buffer;
    buffer.SetString(std::u16string(text).c_str());
    return buffer;
}

class BufferTest : public ::testing::Test {
protected:
    void SetUp() override { SetBufferCallbacks(m_callbacks); }
    void TearDown() override { SetBufferCallbacks({}); }

    std::vector<CRecordingCallbacks::Call>& Calls() { return m_callbacks->calls; }

    std::shared_ptr<CRecordingCallbacks> m_callbacks = std::make_shared<CRecordingCallbacks>();
};

TEST_F(BufferTest, GrowthFollowsTheStepRule)
{
    struct Row {
        UINT initialGrow;  // 0: a fresh buffer
        UINT filled;
        UINT appended;
        UINT expectedCapacity;
    };
    const Row rows[] = {
        {0, 0, 1, 32},          // 0 + max(1 + 4, 32)
        {0, 0, 100, 104},       // n + 4 beats the step
        {124, 128, 1, 160},     // capacity 128: size + 32
        {125, 129, 1, 193},     // capacity 129: size + max(n + 4, 129 / 4 + 32)
        {125, 129, 100, 233},
        {996, 1000, 1, 1282},   // a quarter of the capacity plus 32
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "capacity from " << row.initialGrow << ", append " << row.appended);
        CBuffer buffer;
        if (row.initialGrow) {
            ASSERT_TRUE(buffer.Grow(row.initialGrow));
            ASSERT_NE(buffer.GetWritePointer(row.filled), nullptr);
        }
        Calls().clear();

        const std::vector<BYTE> bytes(row.appended, 0x5A);
        ASSERT_TRUE(buffer.Append(bytes.data(), row.appended));

        EXPECT_EQ(buffer.GetCapacity(), row.expectedCapacity);
        EXPECT_EQ(buffer.GetSize(), row.filled + row.appended);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_FALSE(Calls()[0].failed);
        EXPECT_EQ(Calls()[0].newCapacity, row.expectedCapacity);
    }
}

TEST_F(BufferTest, GrowStartsFromTheSizeAndMayShrinkTheBlock)
{
    CBuffer buffer;
    ASSERT_TRUE(buffer.Grow(996));
    ASSERT_EQ(buffer.GetCapacity(), 1000u);
    ASSERT_TRUE(buffer.Append("0123456789", 10));

    ASSERT_TRUE(buffer.Grow(10));

    EXPECT_EQ(buffer.GetCapacity(), 292u);  // 10 + max(10 + 4, 1000 / 4 + 32)
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), "0123456789");
}

TEST_F(BufferTest, ZeroBytesChangeNothing)
{
    CBuffer empty;
    EXPECT_TRUE(empty.Append("x", 0));
    EXPECT_EQ(empty.GetWritePointer(0), nullptr);  // the end of data that was never allocated
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_TRUE(Calls().empty());

    CBuffer buffer;
    ASSERT_TRUE(buffer.Append("abc", 3));
    EXPECT_TRUE(buffer.Append("x", 0));
    EXPECT_EQ(buffer.GetWritePointer(0), buffer.GetData() + 3);
    EXPECT_EQ(buffer.GetSize(), 3u);
}

TEST_F(BufferTest, BytesSurviveGrowth)
{
    CBuffer buffer;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        const std::string piece = std::to_string(i) + ",";
        ASSERT_TRUE(buffer.Append(piece.data(), static_cast<UINT>(piece.size())));
        expected += piece;
    }
    BYTE* room = buffer.GetWritePointer(2);
    ASSERT_EQ(room, buffer.GetData() + expected.size());
    room[0] = '!';
    room[1] = '!';
    expected += "!!";

    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), expected);
    EXPECT_LE(buffer.GetSize(), buffer.GetCapacity());
}

TEST_F(BufferTest, AppendsItsOwnBytesAcrossAReallocation)
{
    CBuffer buffer;
    ASSERT_TRUE(buffer.Append("0123456789", 10));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(buffer.Append(buffer.GetData(), buffer.GetSize()));

    ASSERT_EQ(buffer.GetSize(), 640u);
    for (UINT at = 0; at < buffer.GetSize(); ++at)
        ASSERT_EQ(buffer.GetData()[at], '0' + at % 10) << "at " << at;
}

TEST_F(BufferTest, SetSizeStaysWithinTheCapacity)
{
    CBuffer buffer;
    ASSERT_TRUE(buffer.Append("abcdef", 6));

    EXPECT_TRUE(buffer.SetSize(2));
    EXPECT_EQ(buffer.GetSize(), 2u);
    EXPECT_FALSE(buffer.SetSize(buffer.GetCapacity() + 1));
    EXPECT_EQ(buffer.GetSize(), 2u);
}

TEST_F(BufferTest, CopiesOwnTheirBytesAndMovesEmptyTheSource)
{
    CBuffer original;
    ASSERT_TRUE(original.Append("payload", 7));

    CBuffer copy(original);
    CBuffer assigned;
    ASSERT_TRUE(assigned.Append("older and longer", 16));
    assigned = original;
    assigned = *&assigned;

    for (const CBuffer* buffer : {&copy, &assigned}) {
        EXPECT_NE(buffer->GetData(), original.GetData());
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize()), "payload");
    }

    const BYTE* block = original.GetData();
    CBuffer moved(std::move(original));
    EXPECT_EQ(moved.GetData(), block);
    EXPECT_EQ(moved.GetSize(), 7u);
    EXPECT_EQ(original.GetData(), nullptr);  // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_EQ(original.GetSize(), 0u);
    EXPECT_EQ(original.GetCapacity(), 0u);
}

TEST_F(BufferTest, SetBytesReplacesTheContents)
{
    CBuffer buffer;
    ASSERT_TRUE(buffer.Append("old contents", 12));

    EXPECT_TRUE(buffer.SetBytes("new", 3));
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), "new");
    EXPECT_TRUE(buffer.SetBytes(nullptr, 0));
    EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST_F(BufferTest, SetStringKeepsTheTerminatorAfterTheSize)
{
    CBuffer buffer;
    buffer.SetString(u"ab");
    EXPECT_EQ(buffer.GetSize(), 4u);
    EXPECT_EQ(TextWithTerminator(buffer), u"ab\0"sv);

    buffer.SetString(nullptr);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(TextWithTerminator(buffer), u"\0"sv);

    CBuffer never;
    never.SetString(nullptr);
    EXPECT_EQ(never.GetData(), nullptr);
    EXPECT_EQ(never.GetSize(), 0u);
}

TEST_F(BufferTest, AppendFormatAppendsTerminatedText)
{
    CBuffer buffer = WideText(u"n=");

    EXPECT_EQ(buffer.AppendFormat(u"%d, %s, %S", 42, u"wide", "narrow"), 16);
    EXPECT_EQ(TextWithTerminator(buffer), u"n=42, wide, narrow\0"sv);
    EXPECT_EQ(buffer.GetSize(), 36u);
}

TEST_F(BufferTest, AppendFormatGrowsUntilTheTextFits)
{
    const std::u16string longText(5000, u'w');
    CBuffer buffer;

    EXPECT_EQ(buffer.AppendFormat(u"<%s>", longText.c_str()), 5002);

    EXPECT_EQ(TextWithTerminator(buffer), u"<" + longText + u">" + u'\0');
    EXPECT_GT(Calls().size(), 2u);  // the first room is for twice the format only
}

TEST_F(BufferTest, AppendFormatOfNullFormatFails)
{
    CBuffer buffer = WideText(u"kept");

    EXPECT_EQ(buffer.AppendFormat(nullptr), -1);
    EXPECT_EQ(TextWithTerminator(buffer), u"kept\0"sv);
}

TEST_F(BufferTest, ReplaceAllReplacesLeftToRight)
{
    struct Row {
        std::u16string_view text;
        const char16_t* find;
        const char16_t* replacement;
        int expectedCount;
        std::u16string_view expectedText;
    };
    const Row rows[] = {
        {u"aaa", u"a", u"aa", 3, u"aaaaaa"},          // inserted text is not searched again
        {u"aaa", u"aa", u"b", 1, u"ba"},              // occurrences do not overlap
        {u"a.b.c", u".", u"::", 2, u"a::b::c"},
        {u"abcabc", u"bc", u"", 2, u"aa"},
        {u"abcabc", u"abc", nullptr, 2, u""},
        {u"abc", u"x", u"y", 0, u"abc"},
        {u"abc", u"", u"y", 0, u"abc"},
        {u"abc", nullptr, u"y", 0, u"abc"},
        {u"ab", u"abc", u"y", 0, u"ab"},              // longer than the text
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        CBuffer buffer = WideText(row.text);

        EXPECT_EQ(buffer.ReplaceAll(row.find, row.replacement), row.expectedCount);

        EXPECT_EQ(TextWithTerminator(buffer), std::u16string(row.expectedText) + u'\0');
    }
}

TEST_F(BufferTest, ReplaceAllTakesFindAndReplacementFromTheBufferItself)
{
    const std::u16string text = u"x" + std::u16string(13, u'y');
    CBuffer buffer = WideText(text);
    const auto* chars = reinterpret_cast<const char16_t*>(buffer.GetData());

    // The whole text replaces its own first character: the buffer grows (and
    // may move) while the replacement is being read.
    EXPECT_EQ(buffer.ReplaceAll(u"x", chars), 1);
    EXPECT_EQ(TextOf(buffer), text + text.substr(1));
}

TEST_F(BufferTest, EscapeControlCharsShowsThemAsEscapes)
{
    struct Row {
        std::u16string_view text;
        std::u16string_view expected;
    };
    const Row rows[] = {
        {u"x\ty\n", u"x\\ty\n"},                      // a final line feed stays real
        {u"a\nb", u"a\\nb"},
        {u"line\n\n", u"line\\n\n"},
        {u"\a\b\f\r\v", u"\\a\\b\\f\\r\\v"},
        {u"\n", u"\n"},
        {u"plain", u"plain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        CBuffer buffer = WideText(row.text);

        buffer.EscapeControlChars();

        EXPECT_EQ(TextWithTerminator(buffer), std::u16string(row.expected) + u'\0');
    }

    CBuffer empty;
    empty.EscapeControlChars();
    EXPECT_EQ(empty.GetData(), nullptr);
}

TEST_F(BufferTest, LoadMultiStringResourceBuildsAFilterList)
{
    constexpr UINT kFilterId = 61990;
    constexpr UINT kMissingId = 61991;
    RegisterResString(kFilterId, u"Text files\n*.txt\n");

    CBuffer buffer;
    ASSERT_TRUE(buffer.LoadMultiStringResource(kFilterId));
    EXPECT_EQ(TextWithTerminator(buffer), u"Text files\0*.txt\0\0\0"sv);
    EXPECT_EQ(buffer.GetSize(), 18u * 2);

    ASSERT_TRUE(buffer.LoadMultiStringResource(kMissingId));
    EXPECT_EQ(TextWithTerminator(buffer), u"\0\0"sv);
    EXPECT_EQ(buffer.GetSize(), 2u);
}

TEST_F(BufferTest, ObserverHearsOfALargeGrowthBeforeIt)
{
    constexpr UINT kLarge = 104857600;  // the first size the application logs
    CBuffer buffer;
    m_callbacks->Watch(&buffer);

    ASSERT_NE(buffer.GetWritePointer(kLarge), nullptr);

    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_FALSE(Calls()[0].failed);
    EXPECT_EQ(Calls()[0].newCapacity, kLarge + 4);
    EXPECT_EQ(Calls()[0].capacityAtCall, 0u);
    EXPECT_EQ(buffer.GetCapacity(), kLarge + 4);
}

TEST_F(BufferTest, ObserverIsHeldWeakly)
{
    std::weak_ptr<CRecordingCallbacks> watcher = m_callbacks;
    m_callbacks.reset();
    EXPECT_TRUE(watcher.expired());
    EXPECT_EQ(GetBufferCallbacks(), nullptr);

    CBuffer buffer;
    EXPECT_TRUE(buffer.Append("still grows", 11));
}

// Sums that would pass 32 bits used to wrap around into a block too small
// for what was then written. They now fail like a failed allocation.
TEST_F(BufferTest, SizeSumsThatWouldWrapAreRefused)
{
    struct Row {
        const char* name;
        std::function<bool(CBuffer&)> refuses;
    };
    const std::u16string hugeReplacement(2200000, u'b');  // 1000 x 2 x 2199999 + 2 bytes > 4 GiB
    const Row rows[] = {
        {"append", [](CBuffer& b) { return !b.Append(b.GetData(), 0xFFFFFFFF - 50); }},
        {"write pointer", [](CBuffer& b) { return b.GetWritePointer(0xFFFFFFF0) == nullptr; }},
        {"reserve", [](CBuffer& b) { return !b.Reserve(0xFFFFFFFF - 10); }},
        {"grow", [](CBuffer& b) { return !b.Grow(0xFFFFFFFE); }},
        {"replace all", [&](CBuffer& b) { return b.ReplaceAll(u"a", hugeReplacement.c_str()) == 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CBuffer buffer = WideText(std::u16string(1000, u'a'));
        const std::u16string before = TextWithTerminator(buffer);
        const BYTE* block = buffer.GetData();
        const UINT capacity = buffer.GetCapacity();
        Calls().clear();

        EXPECT_TRUE(row.refuses(buffer));

        EXPECT_EQ(buffer.GetData(), block);
        EXPECT_EQ(buffer.GetCapacity(), capacity);
        EXPECT_EQ(TextWithTerminator(buffer), before);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_TRUE(Calls()[0].failed);
        EXPECT_EQ(Calls()[0].newCapacity, kRefused);
    }
}

TEST_F(BufferTest, GlobalMemoryFreesAndUnlocks)
{
    CGlobalMemory memory;
    EXPECT_EQ(memory.Lock(), nullptr);
    EXPECT_FALSE(memory.IsLocked());

    ASSERT_TRUE(memory.Allocate(16));
    auto* bytes = static_cast<BYTE*>(memory.Lock());
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(memory.IsLocked());
    EXPECT_EQ(memory.GetSize(), 16u);
    EXPECT_EQ(std::count(bytes, bytes + 16, 0), 16);

    CGlobalMemory taken(std::move(memory));
    EXPECT_TRUE(memory.IsNull());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(taken.IsLocked());

    taken.Free();
    EXPECT_TRUE(taken.IsNull());
    EXPECT_FALSE(taken.IsLocked());
    EXPECT_EQ(taken.GetSize(), 0u);
}

}  // namespace
