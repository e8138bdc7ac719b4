#include "qbclient/app/base/program/EditorHostCommands.h"

#include <gtest/gtest.h>

TEST(EditorHostCommandsTest, AnswersForItsCommandRanges)
{
    struct Case {
        UINT id;
        bool handled;
    };
    const Case cases[] = {
        {32039, false}, {32040, true},  {32050, true},  {32051, false}, {32055, true},  {32056, false},
        {32057, false}, {32059, false}, {32060, true},  {32068, true},  {32069, false}, {32499, false},
        {32500, true},  {32608, true},  {32609, false}, {0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEditorHostCommand(c.id), c.handled) << c.id;
}
