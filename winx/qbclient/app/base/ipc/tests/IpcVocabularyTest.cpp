#include "qbclient/app/base/ipc/IpcVocabulary.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The program-wide objects of the test process registered the vocabulary in
// its fresh session, the clipboard formats first.
TEST(IpcVocabularyTest, EveryNameIsRegisteredInTableOrder)
{
    EXPECT_EQ(ClipboardFormatNames().size(), 24u);
    EXPECT_EQ(CopyDataIdNames().size(), 11u);
    EXPECT_EQ(ProgramMessageNames().size(), 18u);
    EXPECT_EQ(OwnedMessageNames().size(), 5u);

    std::set<UINT> numbers;
    UINT expected = winx::kFirstSessionAtom;
    for (const auto& entry : ClipboardFormatNames()) {
        SCOPED_TRACE(CString(entry.name).ToUtf8());
        EXPECT_EQ(*entry.format, expected++);
        EXPECT_EQ(RegisterClipboardFormatW(entry.name), *entry.format);
        numbers.insert(*entry.format);
    }
    for (const auto& table : {CopyDataIdNames(), ProgramMessageNames(), OwnedMessageNames()}) {
        for (const auto& entry : table) {
            SCOPED_TRACE(CString(entry.name).ToUtf8());
            EXPECT_EQ(*entry.number, expected++);
            numbers.insert(*entry.number);
        }
    }
    EXPECT_EQ(numbers.size(), 24u + 11u + 18u + 5u);
}

TEST(IpcVocabularyTest, VariablesHoldTheNumbersOfTheirNames)
{
    struct Case {
        const char16_t* name;
        UINT number;
    } cases[] = {
        {u"QB_COMMAND", QB_COMMAND},
        {u"TaskbarButtonCreated", WM_TASKBARBUTTONCREATED},
        {u"QBM_RELOADACCOUNTS", QBM_RELOADACCOUNTS},
        {u"QBM_REMOVEBUTTON", QBM_REMOVEBUTTON},
        {u"QBCD_PROCESSCMDLINE", QBCD_PROCESSCMDLINE},
        {u"QBCD_EXECQUERY", QBCD_EXECQUERY},
        {u"QB Notes", CF_QB_NOTES},
        {u"QB Task Todolist", CF_QB_TASK_TODOLIST},
        {u"UniformResourceLocatorW", CF_URLW},
        {u"QB MindMap Contents", CF_QB_MINDMAP_CONTENTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        EXPECT_NE(c.number, 0u);
        // Messages and formats share one table, as a peer process sees it.
        EXPECT_EQ(RegisterWindowMessageW(c.name), c.number);
    }
    EXPECT_NE(RegisterClipboardFormatW(u"QBCD_PROCESSCMDLIN"), QBCD_PROCESSCMDLINE);
}

}  // namespace
