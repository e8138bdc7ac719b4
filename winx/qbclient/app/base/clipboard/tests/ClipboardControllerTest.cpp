#include "qbclient/app/base/clipboard/ClipboardController.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace {

TEST(ClipboardControllerTest, OnlyTheLatestTokenIsRecognised)
{
    CClipboardController controller;
    EXPECT_TRUE(controller.IsOwnershipToken(CString()));  // nothing issued yet
    EXPECT_FALSE(controller.IsOwnershipToken(u"1000000"));

    const CString first = controller.NewOwnershipToken();
    EXPECT_TRUE(controller.IsOwnershipToken(first));
    CString second = controller.NewOwnershipToken();
    while (second == first)
        second = controller.NewOwnershipToken();
    EXPECT_FALSE(controller.IsOwnershipToken(first));
    EXPECT_TRUE(controller.IsOwnershipToken(second));
    EXPECT_FALSE(controller.IsOwnershipToken(CString()));
    EXPECT_FALSE(controller.IsOwnershipToken(second + u" "));
}

TEST(ClipboardControllerTest, TokensHaveSevenDigitsAndNoLeadingZero)
{
    CClipboardController controller;
    std::set<std::u16string> seen;
    for (int n = 0; n < 500; ++n) {
        const CString token = controller.NewOwnershipToken();
        ASSERT_EQ(token.GetLength(), 7) << token.ToUtf8();
        ASSERT_NE(token[0], u'0');
        ASSERT_EQ(token.SpanIncluding(u"0123456789").GetLength(), 7);
        seen.insert(token.Str());
    }
    EXPECT_GT(seen.size(), 490u);
}

TEST(ClipboardControllerTest, ATokenIssuedOnOneThreadIsKnownOnAnother)
{
    CClipboardController* controller = CClipboardController::Instance();
    ASSERT_NE(controller, nullptr);
    CString token;
    std::thread([&] { token = controller->NewOwnershipToken(); }).join();
    EXPECT_TRUE(controller->IsOwnershipToken(token));
}

TEST(ClipboardControllerTest, OwnedDataIsRecognisedByItsBytes)
{
    CClipboardController controller;
    const BYTE copied[] = "<qb-clipboard Cookie=\"1234567\"/>";
    const BYTE forged[] = "<qb-clipboard Cookie=\"1234567\"><x/></qb-clipboard>";
    EXPECT_FALSE(controller.IsOwnedData(copied, sizeof(copied)));
    controller.RememberOwnedData(copied, sizeof(copied));
    EXPECT_TRUE(controller.IsOwnedData(copied, sizeof(copied)));
    EXPECT_FALSE(controller.IsOwnedData(forged, sizeof(forged)));
    EXPECT_FALSE(controller.IsOwnedData(copied, sizeof(copied) - 1));
}

}  // namespace
