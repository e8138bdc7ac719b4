#include "qbclient/api/values/OrbisExceptions.h"

#include <thrift/TApplicationException.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace quillbox::orbis;

TEST(OrbisExceptionsTest, TextsCarryNoneOfTheFields)
{
    OrbisUserException user;
    user.__set_errorCode(9);
    user.__set_parameter("authenticationToken=S=s1:U=secret");
    OrbisInvalidContactsException contacts;
    Contact contact;
    contact.__set_name("Ann Lee");
    contact.__set_messagingPermit("\x01permit");
    contacts.__set_invalidContacts({contact});

    EXPECT_EQ(ExceptionText(user), "Default TException.");
    EXPECT_EQ(ExceptionText(contacts), "Default TException.");
    EXPECT_EQ(std::string(user.what()).find("secret"), std::string::npos);
    EXPECT_EQ(std::string(contacts.what()).find("Ann"), std::string::npos);

    std::ostringstream out;
    out << user << ' ' << contacts;
    EXPECT_EQ(out.str(), "OrbisUserException OrbisInvalidContactsException");

    const apache::thrift::TApplicationException other(apache::thrift::TApplicationException::MISSING_RESULT,
                                                      "getSyncState failed: unknown result");
    EXPECT_EQ(ExceptionText(other), "getSyncState failed: unknown result");
}

TEST(OrbisExceptionsTest, ErrorCodeAndReasonNames)
{
    EXPECT_EQ(OrbisErrorCodeName(1), "UNKNOWN");
    EXPECT_EQ(OrbisErrorCodeName(11), "QBML_VALIDATION");
    EXPECT_EQ(OrbisErrorCodeName(20), "BUSINESS_SECURITY_LOGIN_REQUIRED");
    EXPECT_EQ(OrbisErrorCodeName(21), "21");
    EXPECT_EQ(OrbisErrorCodeName(0), "0");
    EXPECT_EQ(InvalidContactReasonName(2), "NO_CONNECTION");
    EXPECT_EQ(InvalidContactReasonName(7), "type: 7");
}
