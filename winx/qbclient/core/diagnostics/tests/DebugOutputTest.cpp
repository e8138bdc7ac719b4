#include "qbclient/core/diagnostics/DebugOutput.h"

#include "platform/System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DebugOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winx::SetDebugOutputSink([this](std::u16string_view text) { sent.emplace_back(text); });
    }
    void TearDown() override { winx::SetDebugOutputSink({}); }

    std::vector<std::u16string> sent;
};

TEST_F(DebugOutputTest, FormatsAndSendsNonEmptyTexts)
{
    DebugPrintf(u"%s has %d notes\n", u"Inbox", 12);
    DebugPrintf(u"");
    DebugPrintf(nullptr);
    DebugPrintf(u"%s", u"");
    DebugOutput(u"plain");
    DebugOutput(u"");
    DebugOutput(nullptr);
    EXPECT_EQ(sent, (std::vector<std::u16string>{u"Inbox has 12 notes\n", u"plain"}));
}

}  // namespace
