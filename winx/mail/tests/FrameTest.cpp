// The library frame and its building blocks: start and stop, the allocator
// table, the formatter, the log, lists, text lists and text buffers.

#include "ImaTestSupport.h"

#include "platform/System.h"

#include <cstdlib>
#include <thread>
#include <vector>

using namespace imatest;

namespace {

void CountingFree(void* pv)
{
    static int freed = 0;
    ++freed;
    ImaMemFree(pv);
}

struct Item {
    Item* prev;
    Item* next;
    int value;
};

}  // namespace

TEST(ImaFrameTest, StartsOnceAndFillsTheAllocatorTable)
{
    EXPECT_EQ(ImaTerminate(), 1);  // before any start: nothing to do
    const IMAINIT onlyFree{nullptr, nullptr, CountingFree};
    ASSERT_EQ(ImaInitialize(&onlyFree), 1);
    EXPECT_EQ(ImaGetLastError(), IMA_OK);
    EXPECT_EQ(_imainit.pfnFree, CountingFree);
    EXPECT_EQ(_imainit.pfnAlloc, ImaMemAlloc);
    EXPECT_EQ(_imainit.pfnRealloc, ImaMemRealloc);
    EXPECT_EQ(ImaInitialize(nullptr), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_STATE);
    EXPECT_EQ(ImaTerminate(), 1);
    EXPECT_EQ(ImaGetRegisteredHeaderFieldId("From"), 0);  // registries emptied

    ASSERT_EQ(ImaInitialize(nullptr), 1);
    EXPECT_EQ(_imainit.pfnFree, ImaMemFree);
    EXPECT_EQ(ImaGetRegisteredHeaderFieldId("From"), 2);
    ImaTerminate();
}

TEST(ImaFrameTest, LastErrorIsPerThread)
{
    ImaSetLastError(IMA_ERR_SYNTAX);
    unsigned other = 99;
    std::thread([&] { other = ImaGetLastError(); }).join();
    EXPECT_EQ(other, IMA_OK);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
}

TEST(ImaFrameTest, VersionNamesTheLibrary)
{
    IMAVER version{};
    ASSERT_EQ(ImaGetVersion(&version), 1);
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 0u);
    EXPECT_EQ(version.build, 94u);
    EXPECT_STREQ(version.szBanner, "QBImaDLL 1.0.94");
    EXPECT_EQ(ImaGetVersion(nullptr), 0);
}

TEST(ImaFrameTest, FormatterCases)
{
    struct Case {
        const char* expected;
        int result;
        std::string text;
    };
    char buffer[64];
    const std::vector<Case> cases = {
        {"hello", ImaFormat(buffer, 6, "%s", "hello"), buffer},
        {"(null)", ImaFormat(buffer, 64, "%s", static_cast<const char*>(nullptr)), buffer},
        {"-0042|+7| 7|0x1f|0X1F|017|ab  |  ab", ImaFormat(buffer, 64, "%05d|%+d|% d|%#x|%#X|%#o|%-4s|%*s", -42, 7, 7,
                                                        31, 31, 15, "ab", 4, "ab"), buffer},
        {"[00ABCDEF]", ImaFormat(buffer, 64, "[%p]", reinterpret_cast<void*>(0xABCDEF)), buffer},
        {"he|%|c", ImaFormat(buffer, 64, "%.2s|%%|%c", "hello", 'c'), buffer},
        {"", ImaFormat(buffer, 1, ""), buffer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
        EXPECT_EQ(c.result, static_cast<int>(std::strlen(c.expected)));
    }
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ImaFormat(buffer, 5, "%s", "hello"), -1);
    EXPECT_EQ(std::string(buffer, 6), "hellox");  // as much as fitted, no zero
    int count = 0;
    ImaFormat(buffer, 64, "abc%n", &count);
    EXPECT_EQ(count, 3);
}

TEST(ImaFrameTest, LogGoesToTheDebuggerOutputWithNewlines)
{
    std::u16string seen;
    winx::SetDebugOutputSink([&](std::u16string_view text) { seen += text; });
    setenv("IMA-LOG", "*", 1);
    ImaLog("line %d", 1);
    const std::string longLine(3000, 'y');
    ImaLog("%s", longLine.c_str());
    ImaAssert("assert %s", "text");
    ImaLog(nullptr);  // closes the log
    unsetenv("IMA-LOG");
    ImaLog("not written");
    winx::SetDebugOutputSink(nullptr);
    const std::u16string expected = u"line 1\n" + std::u16string(3000, u'y') + u"\nassert text\n";
    EXPECT_EQ(seen, expected);
}

TEST(ImaListTest, AddDeleteAndCount)
{
    Item a{nullptr, nullptr, 1}, b{nullptr, nullptr, 2}, c{nullptr, nullptr, 3}, d{nullptr, nullptr, 4};
    Item* list = nullptr;
    EXPECT_EQ(ImaListAdd(&list, &a, 7), 0);
    EXPECT_EQ(ImaListAdd(&list, &b, -1), 1);
    EXPECT_EQ(ImaListAdd(&list, &c, 5), 2);  // past the end: appended
    EXPECT_EQ(ImaListAdd(&list, &d, 0), 0);
    EXPECT_EQ(ImaListCount(list), 4);
    std::vector<int> order;
    for (Item* item = list; item; item = item->next) {
        order.push_back(item->value);
    }
    EXPECT_EQ(order, (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(ImaListDel(&list, -1), &c);
    EXPECT_EQ(ImaListDel(&list, 9), nullptr);
    EXPECT_EQ(ImaListDel(&list, 0), &d);
    EXPECT_EQ(list, &a);
    EXPECT_EQ(a.prev, nullptr);
    Item* single = nullptr;
    ImaListAdd(&single, &d, -1);
    EXPECT_EQ(ImaListDel(&single, -1), &d);
    EXPECT_EQ(single, nullptr);
    EXPECT_EQ(d.next, nullptr);
}

TEST(ImaListTest, TextListsCompareWithoutCase)
{
    LSZ* list = nullptr;
    ASSERT_NE(ImaAddLsz(&list, "Content-Type", IMA_ZT, -1), nullptr);
    ASSERT_NE(ImaAddLsz(&list, "To", 2, -1), nullptr);
    EXPECT_EQ(ImaGetLsz(list, "content-type"), list);
    EXPECT_EQ(ImaGetLsz(list, "TO"), list->plszNext);
    EXPECT_EQ(ImaGetLsz(list, "Tone"), nullptr);
    EXPECT_EQ(ImaDelLsz(&list, 5), 0);
    EXPECT_EQ(ImaDelLsz(&list, 0), 1);
    EXPECT_STREQ(list->sz, "To");
    ImaDelLszList(&list);
    EXPECT_EQ(list, nullptr);

    EXPECT_EQ(ImaIsEqPsz("To", "to"), 1);
    EXPECT_EQ(ImaIsEqPsz("To", "Tone"), 1);
    EXPECT_EQ(ImaIsEqPsz("Tone", "To"), 0);
    EXPECT_EQ(ImaIsEqPsz("", "x"), 0);
    EXPECT_EQ(ImaIsEqPsz("", ""), 1);
    EXPECT_EQ(ImaIsEqPch("aB\0c", "Ab\0c", 4), 1);
    EXPECT_EQ(ImaIsEqPch("a", "b", 0), 1);
    EXPECT_EQ(ImaCalcHash("Ab"), ImaCalcHash("aB"));
    EXPECT_EQ(ImaCalcHash("ab"), 9u * 'a' + 'b');
}

TEST(ImaListTest, TextBuffersGrowInSteps)
{
    DSZ text{};
    ASSERT_EQ(ImaAddDsz(&text, "abc", IMA_ZT), 1);
    EXPECT_EQ(text.cchAlloc, 127u);
    EXPECT_EQ(text.cch, 3u);
    EXPECT_EQ(ImaAddDsz(&text, nullptr, 5), 1);
    ASSERT_EQ(ImaAddDszFormat(&text, "-%d-%s", 42, std::string(300, 'z').c_str()), 1);
    EXPECT_EQ(text.cch, 3u + 4 + 300);
    EXPECT_EQ(std::string(text.psz, 7), "abc-42-");
    ASSERT_EQ(ImaSetDszFormat(&text, "%s", "x"), 1);
    EXPECT_STREQ(text.psz, "x");
    EXPECT_EQ(ImaFixDsz(&text), 1);
    EXPECT_EQ(text.cchAlloc, 1u);
    EXPECT_EQ(ImaFixDsz(&text), 0);
    ImaSetDsz(&text, "", 0);
    EXPECT_EQ(ImaFixDsz(&text), 1);  // empty: released
    EXPECT_EQ(text.psz, nullptr);
    EXPECT_EQ(text.cchAlloc, 0u);
    ImaDelDsz(&text);
}

TEST(ImaListTest, TextUtilities)
{
    char text[] = " \t value \t ";
    char* p = text;
    EXPECT_EQ(ImaTrimSpaces(&p), 'v');
    EXPECT_STREQ(p, "value");
    char* copy = nullptr;
    EXPECT_STREQ(ImaAllocString(&copy, "abcdef", 3), "abc");
    EXPECT_EQ(ImaAllocString(&copy, nullptr, 0), nullptr);
    EXPECT_EQ(copy, nullptr);

    EXPECT_EQ(ImaFindCRLF("ab\r", 3), nullptr);
    const char crlf[] = "a\r\nb";
    EXPECT_EQ(ImaFindCRLF(crlf, 4), crlf + 1);
    EXPECT_EQ(ImaFindCRLF(crlf, 2), nullptr);
    EXPECT_EQ(ImaIsRfcLine("\r\n", IMA_ZT), 1);
    EXPECT_EQ(ImaIsRfcLine("\n", IMA_ZT), 0);
    EXPECT_EQ(ImaIsAscii("", 0), 1);
    EXPECT_EQ(ImaIsAscii("a\xC0", IMA_ZT), 0);
    EXPECT_EQ(ImaIsAscii(nullptr, 0), 0);
    int32_t counter = 41;
    EXPECT_EQ(ImaInterlockedIncrement(&counter), 42);
}
