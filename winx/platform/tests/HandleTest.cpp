#include "platform/Handle.h"

#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

bool IsOpenHandle(HANDLE handle)
{
    return WaitForSingleObject(handle, 0) != WAIT_FAILED;
}

bool IsOpenFd(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

}  // namespace

TEST(HandleTest, TheKeeperPutsTheLastErrorBackAtTheEndOfItsScope)
{
    SetLastError(ERROR_DISK_FULL);
    {
        winx::CLastErrorKeeper keep;
        SetLastError(ERROR_ACCESS_DENIED);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

TEST(HandleTest, AnOwnerClosesItsHandleOnceAndKeepsTheLastError)
{
    HANDLE raw = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        winx::CHandle first(raw);
        winx::CHandle second(std::move(first));
        EXPECT_FALSE(first.IsValid());
        EXPECT_EQ(second.Get(), raw);
        SetLastError(ERROR_DISK_FULL);
    }
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);  // the close changed nothing
    EXPECT_FALSE(IsOpenHandle(raw));
}

TEST(HandleTest, NullAndInvalidHandleValueAreBothEmpty)
{
    EXPECT_FALSE(winx::CHandle().IsValid());
    EXPECT_FALSE(winx::CHandle(INVALID_HANDLE_VALUE).IsValid());

    winx::CHandle owner(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    const HANDLE raw = owner.Release();
    EXPECT_FALSE(owner.IsValid());
    EXPECT_TRUE(IsOpenHandle(raw));  // given up, not closed
    EXPECT_TRUE(CloseHandle(raw));
}

TEST(HandleTest, AnFdOwnerClosesOnResetAndMovesOwnership)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    winx::CUniqueFd reader(ends[0]);
    {
        winx::CUniqueFd writer(ends[1]);
        winx::CUniqueFd moved(std::move(writer));
        EXPECT_FALSE(writer.IsValid());
        EXPECT_TRUE(IsOpenFd(ends[1]));
    }
    EXPECT_FALSE(IsOpenFd(ends[1]));
    reader.Reset();
    EXPECT_FALSE(IsOpenFd(ends[0]));
    EXPECT_FALSE(reader.IsValid());
}
