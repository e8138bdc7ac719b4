#include "qbclient/api/wire/TransportKind.h"

#include <gtest/gtest.h>

using apache::thrift::transport::TTransportException;

TEST(TransportKindTest, RuntimeKindsAreRenumbered)
{
    const std::pair<TTransportException::TTransportExceptionType, int> cases[] = {
        {TTransportException::UNKNOWN, 0},      {TTransportException::NOT_OPEN, 1},
        {TTransportException::TIMED_OUT, 3},    {TTransportException::END_OF_FILE, 4},
        {TTransportException::INTERRUPTED, 5},  {TTransportException::BAD_ARGS, 6},
        {TTransportException::CORRUPTED_DATA, 7}, {TTransportException::INTERNAL_ERROR, 8},
        {TTransportException::CLIENT_DISCONNECT, 4},
    };
    for (const auto& [runtime, ours] : cases) {
        EXPECT_EQ(static_cast<int>(TransportKindOf(TTransportException(runtime, "x"))), ours) << runtime;
    }
}

TEST(TransportKindTest, OwnExceptionCarriesItsKindThroughTheBase)
{
    try {
        throw COrbisTransportException(TransportKind::AlreadyOpen, "open");
    } catch (const TTransportException& failure) {
        EXPECT_EQ(TransportKindOf(failure), TransportKind::AlreadyOpen);
        EXPECT_STREQ(failure.what(), "open");
    }
}

TEST(TransportKindTest, KindNames)
{
    EXPECT_EQ(TransportExceptionKindName(2), "ALREADY_OPEN");
    EXPECT_EQ(TransportExceptionKindName(8), "INTERNAL_ERROR");
    EXPECT_EQ(TransportExceptionKindName(9), "type: 9");
    EXPECT_EQ(ProtocolExceptionKindName(3), "SIZE_LIMIT");
    EXPECT_EQ(ProtocolExceptionKindName(6), "type: 6");
    EXPECT_EQ(ProtocolExceptionKindName(-1), "type: -1");
}
