#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(InkStreamTest, AMemFileResetHoldsOnlyWhatCameAfter)
{
    kx::io::MemFile file;
    EXPECT_EQ(file.write("12345", 5), 5);
    EXPECT_TRUE(file.reset());
    EXPECT_EQ(file.write("abc", 3), 3);
    EXPECT_EQ(file.content(), "abc");
}

TEST(InkStreamTest, AMemFileWritesAtItsPositionAndReadsToTheEnd)
{
    kx::io::MemFile file;
    ASSERT_EQ(file.write("hello", 5), 5);
    char buffer[8];
    EXPECT_EQ(file.read(buffer, 8), 0);  // the position is at the end
    EXPECT_EQ(file.content().size(), 5u);
}

TEST(InkStreamTest, AMemReaderRefusesWritesAndClosesOnReset)
{
    const char bytes[] = "abcdef";
    kx::io::MemReader reader(bytes, 6);
    char buffer[4];
    EXPECT_EQ(reader.read(buffer, 4), 4);
    EXPECT_EQ(reader.read(buffer, 4), 2);
    EXPECT_EQ(reader.read(buffer, 4), 0);
    EXPECT_EQ(reader.write("x", 1), -1);
    const kx::Error* error = kx::lastError();
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(kx::nameOf(error->facility), "KX::IO");
    EXPECT_EQ(error->code, 2);
    EXPECT_EQ(error->message, "cannot write to a read-only buffer");
    EXPECT_TRUE(reader.reset());
    EXPECT_FALSE(reader.reset());
    EXPECT_EQ(reader.read(buffer, 4), -1);
}

}  // namespace
