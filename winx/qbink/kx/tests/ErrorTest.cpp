#include "qbink/kx/Error.h"
#include "qbink/kx/RecordArray.h"
#include "qbink/kx/TextFormat.h"
#include "qbink/kx/ThreadSlots.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(InkErrorTest, TheLastOfTwoFailuresIsKept)
{
    const int32_t facility = kx::facilityId(kx::kInkIoFacility);
    kx::raise(facility, 3, "first");
    kx::raise(facility, 7, "second");
    const kx::Error* error = kx::lastError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->facility, facility);
    EXPECT_EQ(error->code, 7);
    EXPECT_EQ(error->message, "second");
    EXPECT_STREQ(kx::nameOf(error->facility), "InkIOError");
}

TEST(InkErrorTest, AFailureOnAnotherThreadLeavesThisThreadsError)
{
    kx::raiseIn(kx::kInkIoFacility, 2, "mine");
    std::string seenThere;
    std::thread other([&] {
        if (kx::lastError() == nullptr)
            seenThere = "none";
        kx::raiseOutOfMemory();
        seenThere += std::string(" then ") + kx::lastError()->message;
    });
    other.join();
    EXPECT_EQ(seenThere, "none then out of memory");
    EXPECT_EQ(kx::lastError()->message, "mine");
}

TEST(InkErrorTest, OutOfMemoryIsOneSharedRecordOfTheCoreFacility)
{
    kx::raiseOutOfMemory();
    const kx::Error* first = kx::lastError();
    kx::raiseIn(kx::kIoFacility, 2, "other");
    kx::raiseOutOfMemory();
    EXPECT_EQ(kx::lastError(), first);
    EXPECT_STREQ(kx::nameOf(first->facility), "KX::Core");
    EXPECT_EQ(first->code, 1);
    EXPECT_EQ(first->message, "out of memory");
}

TEST(InkErrorTest, ANameKeepsItsIdAndIdZeroHasNoName)
{
    const int32_t core = kx::registerName("KX::Core");
    EXPECT_EQ(kx::registerName("KX::Core"), core);
    EXPECT_EQ(kx::registerStaticName("KX::Core"), core);
    const int32_t added = kx::registerName("Test::Facility");
    EXPECT_GT(added, core);
    EXPECT_STREQ(kx::nameOf(added), "Test::Facility");
    EXPECT_EQ(kx::nameOf(0), nullptr);
}

TEST(ThreadSlotsTest, CleanupsRunWhenTheThreadEndsAndDisposeRunsOne)
{
    const uint32_t key = kx::ThreadSlots::newKey();
    EXPECT_GT(kx::ThreadSlots::newKey(), key);
    int cleaned = 0;
    static int* counter;
    counter = &cleaned;
    const auto cleanup = [](void*) { ++*counter; };
    std::thread other([&] {
        static int value;
        EXPECT_EQ(kx::ThreadSlots::set(key, &value, cleanup), nullptr);
        EXPECT_EQ(kx::ThreadSlots::get(key), &value);
    });
    other.join();
    EXPECT_EQ(cleaned, 1);

    static int a, b;
    EXPECT_EQ(kx::ThreadSlots::get(key), nullptr);
    EXPECT_EQ(kx::ThreadSlots::set(key, &a, cleanup), nullptr);
    EXPECT_EQ(kx::ThreadSlots::set(key, &b, cleanup), &a);  // no cleanup for a replaced value
    EXPECT_EQ(cleaned, 1);
    ASSERT_NE(kx::ThreadSlots::slot(key), nullptr);
    EXPECT_EQ(*kx::ThreadSlots::slot(key), &b);
    kx::ThreadSlots::dispose(key);
    EXPECT_EQ(cleaned, 2);
    EXPECT_EQ(kx::ThreadSlots::slot(key), nullptr);
}

TEST(RecordArrayTest, GrowsByItsStep)
{
    kx::RecordArray array;
    ASSERT_TRUE(array.create(sizeof(int), 3));
    EXPECT_EQ(array.capacityElements(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array.append(&i), i);
    EXPECT_EQ(array.capacityElements(), 3);
    const int fourth = 4;
    EXPECT_EQ(array.append(&fourth), 3);
    EXPECT_EQ(array.capacityElements(), 6);
    EXPECT_EQ(array.header()->capacity, 16 + 6 * int(sizeof(int)));
}

TEST(RecordArrayTest, InsertsAndRemovesInPlace)
{
    kx::RecordArrayOf<int> array;
    ASSERT_TRUE(array.create(0));  // step 0 is taken as 1
    for (int v : {1, 2, 4})
        array.append(v);
    EXPECT_EQ(array.insert(3, 2), 2);
    EXPECT_EQ(array.insert(9, 5), -1);
    array.removeRange(0, 2);
    ASSERT_EQ(array.count(), 2);
    EXPECT_EQ(array[0], 3);
    EXPECT_EQ(array[1], 4);
    array.remove(7);  // outside: nothing
    array.setCount(1);
    EXPECT_EQ(array.count(), 1);
    array.clear();
    EXPECT_EQ(array.count(), 0);
}

TEST(TextFormatTest, ALongTextComesWhole)
{
    const std::string part(150, 'x');
    EXPECT_EQ(kx::format("%s-%s-%d", part.c_str(), part.c_str(), 42), part + "-" + part + "-42");
    EXPECT_EQ(kx::format("%s", ""), "");
}

}  // namespace
