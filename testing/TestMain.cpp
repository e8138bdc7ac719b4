// The main of every test program: each test process runs in its own fresh
// CORALINK_HOME, made before anything reads a folder or the registry.
//
// Test programs that link the application base also get the program-wide
// objects (registry store, options, application object with its log), built
// in that home and torn down at the end. The two calls are weak so that the
// test programs of lower libraries, which do not have them, still link.

#include "testing/TempHome.h"

#include <gtest/gtest.h>

void InitProgramStatics() __attribute__((weak));
void TermProgramStatics() __attribute__((weak));

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    coralink::testing::CTempHome home;
    // Listing the tests (test discovery) needs no program-wide objects.
    const bool withStatics = InitProgramStatics && !GTEST_FLAG_GET(list_tests);
    if (withStatics)
        InitProgramStatics();
    const int result = RUN_ALL_TESTS();
    if (withStatics && TermProgramStatics)
        TermProgramStatics();
    return result;
}
