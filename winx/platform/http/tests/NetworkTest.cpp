#include "platform/Network.h"

#include <gtest/gtest.h>

TEST(NetworkTest, TheAnswerCanBeSetAndAskedAgain)
{
    DWORD flags = 0;
    winx::SetConnectedStateOverride(false);
    EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
    EXPECT_EQ(flags, INTERNET_CONNECTION_OFFLINE);
    winx::SetConnectedStateOverride(true);
    EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
    EXPECT_EQ(flags, INTERNET_CONNECTION_LAN);

    // The system's answer agrees with its flags (whatever the machine has).
    winx::SetConnectedStateOverride(std::nullopt);
    const BOOL connected = InternetGetConnectedState(&flags, 0);
    EXPECT_EQ(flags, connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE);
    EXPECT_EQ(InternetGetConnectedState(nullptr, 0), connected);
}
