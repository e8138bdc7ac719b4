#pragma once
// Runs a test body that shuts the process's program-wide objects down (the
// at-exit list) in a child process, so that tests run after it in the same
// process still find them. The child's failures are printed and fail the
// test through its exit code.

#include <gtest/gtest.h>

#include <cstdlib>

namespace coralink::testing {

template <class Body>
void ExpectInChildProcess(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace coralink::testing
