#include "qbclient/core/diagnostics/DebugPrint.h"

#include "platform/System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DebugPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winx::SetDebugOutputSink([this](std::u16string_view text) { sent.emplace_back(text); });
    }
    void TearDown() override { winx::SetDebugOutputSink({}); }

    std::vector<std::u16string> sent;
};

TEST_F(DebugPrintTest, ControlCharactersShowAsEscapesButTheFinalLineFeedStays)
{
    DebugPrint(u"CAttr::Dump %s\n", u"a\tb\r\nc");
    DebugPrint(u"%s", u"");
    DebugPrint(nullptr);
    DebugPrint(u"no line end\a");
    EXPECT_EQ(sent, (std::vector<std::u16string>{u"CAttr::Dump a\\tb\\r\\nc\n", u"no line end\\a"}));
}

}  // namespace
