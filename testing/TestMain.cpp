// The main of every test program: each test process runs in its own fresh
// CORALINK_HOME, made before anything reads a folder or the registry.

#include "testing/TempHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    coralink::testing::CTempHome home;
    return RUN_ALL_TESTS();
}
