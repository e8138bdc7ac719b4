#include "qbclient/core/lifetime/BoolRestorer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(BoolRestorerTest, PutsTheSavedValueBackOnEveryWayOut)
{
    bool busy = false;
    {
        CBoolRestorer restore(&busy);
        busy = true;
    }
    EXPECT_FALSE(busy);

    busy = true;
    try {
        CBoolRestorer restore(&busy);
        busy = false;
        throw std::runtime_error("leave early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(busy);
}

}  // namespace
