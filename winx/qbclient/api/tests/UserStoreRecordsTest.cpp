// The answers of the user store as the client reads them: a required field
// that is missing rejects the record (and the records around it), optional
// ones may be absent; and the chat thread names the message store accepts.

#include "qbclient/api/orbis/UserStore_types.h"
#include "qbclient/app/base/program/LimitsValidator.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TMemoryBuffer;

// Bytes written field by field, then read back into `Record`.
template <class Record>
void ReadWritten(const std::function<void(TBinaryProtocol&)>& write, Record& record)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    TBinaryProtocol protocol(buffer);
    write(protocol);
    record.read(&protocol);
}

void AuthenticationFields(TBinaryProtocol& out, bool withExpiration)
{
    out.writeStructBegin("AuthenticationResult");
    out.writeFieldBegin("", TType::T_I64, 1);
    out.writeI64(1767225600000);
    out.writeFieldBegin("", TType::T_STRING, 2);
    out.writeString(std::string("token"));
    if (withExpiration) {
        out.writeFieldBegin("", TType::T_I64, 3);
        out.writeI64(1767312000000);
    }
    out.writeFieldStop();
}

TEST(UserStoreRecordsTest, AnAuthenticationResultNeedsItsThreeRequiredFieldsOnly)
{
    quillbox::orbis::AuthenticationResult result;
    ReadWritten([](TBinaryProtocol& out) { AuthenticationFields(out, true); }, result);
    EXPECT_EQ(result.authenticationToken, "token");
    EXPECT_FALSE(result.__isset.user);

    try {
        ReadWritten([](TBinaryProtocol& out) { AuthenticationFields(out, false); }, result);
        FAIL() << "a result without field 3 is read";
    } catch (const TProtocolException& failure) {
        EXPECT_EQ(failure.getType(), TProtocolException::INVALID_DATA);
    }
}

TEST(UserStoreRecordsTest, AProfileWithoutItsSettingsRejectsTheWholeBootstrapInfo)
{
    quillbox::orbis::BootstrapInfo info;
    const auto write = [](TBinaryProtocol& out) {
        out.writeStructBegin("BootstrapInfo");
        out.writeFieldBegin("", TType::T_LIST, 1);
        out.writeListBegin(TType::T_STRUCT, 1);
        out.writeStructBegin("BootstrapProfile");
        out.writeFieldBegin("", TType::T_STRING, 1);
        out.writeString(std::string("Coralink"));
        out.writeFieldStop();
        out.writeFieldStop();
    };
    EXPECT_THROW(ReadWritten(write, info), TProtocolException);
}

TEST(UserStoreRecordsTest, ThreadNamesAreOneToSixtyFourCharactersWithoutOuterBlanks)
{
    EXPECT_EQ(CLimitsValidator::ValidateThreadName(CString(std::u16string(64, u'a').c_str())), LIMITS_VALID);
    EXPECT_NE(CLimitsValidator::ValidateThreadName(CString(std::u16string(65, u'a').c_str())), LIMITS_VALID);
    EXPECT_NE(CLimitsValidator::ValidateThreadName(u" team"), LIMITS_VALID);
    EXPECT_NE(CLimitsValidator::ValidateThreadName(u"team "), LIMITS_VALID);
    EXPECT_EQ(CLimitsValidator::ValidateThreadName(u"team chat"), LIMITS_VALID);
}

}  // namespace
