// The store connections' reports of service exceptions: for each row of the
// reporting tables, the error lines, the failure kind and the error list
// entry.

#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/api/values/ServiceExceptionReport.h"
#include "qbclient/api/values/SyncErrorRecording.h"
#include "qbclient/api/wire/TransportKind.h"

#include "qbclient/sync/base/LogExcerpt.h"
#include "qbclient/sync/base/SyncErrorList.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <thrift/TApplicationException.h>

#include <gtest/gtest.h>

using namespace quillbox::orbis;
using qbsync::ServiceStore;

namespace {

constexpr const char* kHost = "app.quillbox.com";

struct Entry {
    std::string category;
    std::string detail;
};

class ServiceExceptionReportTest : public ::testing::Test {
protected:
    // Runs a report and returns its kind; the lines and the entry it made
    // are then in `lines` and `entries`.
    int Run(const std::function<int()>& report)
    {
        log.Clear();
        qbsync::SyncErrorList().TakeAll();
        const int kind = report();
        lines = log.Errors();
        entries.clear();
        for (const auto& entry : qbsync::SyncErrorList().TakeAll())
            entries.push_back({entry.category, entry.detail});
        return kind;
    }

    standin_test::CSyncLogLines log;
    std::vector<std::string> lines;
    std::vector<Entry> entries;
};

OrbisUserException User(int code, const std::string& parameter)
{
    OrbisUserException failure;
    failure.__set_errorCode(code);
    failure.__set_parameter(parameter);
    return failure;
}

TEST_F(ServiceExceptionReportTest, UserExceptionRowsOfEachStore)
{
    const std::string generic = "OrbisUserException: errorCode=";
    const struct {
        int code;
        std::string parameter;
        std::string noteLine;  // after "* CNoteStoreClient::OrbisUserException"
        int noteKind;
        std::string userLine;  // empty: no line
        int userKind;
        std::string utilityLine;
        int utilityKind;
    } rows[] = {
        {0, "local: userStore.checkVersion",
         "* Client protocol version is incompatible with the service, please upgrade client", 11,
         "Client protocol version is incompatible with the service, please upgrade client", 11,
         generic + "0 parameter=\"local: userStore.checkVersion\"", 3},
        {3, "User.active", "* User account is deactivated, host: app.quillbox.com", 6,
         "User account is deactivated, host: app.quillbox.com", 6,
         generic + "PERMISSION_DENIED parameter=\"User.active\"", 3},
        {3, "User.tooManyFailuresTryAgainLater", "* Too many authentication attempts were made, host: app.quillbox.com",
         6, "Too many authentication attempts were made, host: app.quillbox.com", 6,
         generic + "PERMISSION_DENIED parameter=\"User.tooManyFailuresTryAgainLater\"", 3},
        {3, "Note.title", "* errorCode=PERMISSION_DENIED parameter=\"Note.title\"", 3, "", 6,
         generic + "PERMISSION_DENIED parameter=\"Note.title\"", 3},
        {5, "password", "* Missing password", 6, "Missing password", 6,
         generic + "DATA_REQUIRED parameter=\"password\"", 3},
        {6, "Notebook", "* Notebooks limit reached.", 16, generic + "LIMIT_REACHED parameter=\"Notebook\"", 3,
         generic + "LIMIT_REACHED parameter=\"Notebook\"", 3},
        {6, "Workspace", "* Workspaces limit reached.", 17, generic + "LIMIT_REACHED parameter=\"Workspace\"", 3,
         generic + "LIMIT_REACHED parameter=\"Workspace\"", 3},
        {6, "Tag", "* Tags limit reached.", 18, generic + "LIMIT_REACHED parameter=\"Tag\"", 3,
         generic + "LIMIT_REACHED parameter=\"Tag\"", 3},
        {6, "SavedSearch", "* Saved searches limit reached.", 19, generic + "LIMIT_REACHED parameter=\"SavedSearch\"",
         3, generic + "LIMIT_REACHED parameter=\"SavedSearch\"", 3},
        {6, "NoteEmailParameters.toAddresses", "* Operation denied due to user send mail limit", 20,
         generic + "LIMIT_REACHED parameter=\"NoteEmailParameters.toAddresses\"", 3,
         generic + "LIMIT_REACHED parameter=\"NoteEmailParameters.toAddresses\"", 3},
        {7, "Note", "* Operation denied due to user upload limit", 5, "Operation denied due to user upload limit", 5,
         generic + "QUOTA_REACHED parameter=\"Note\"", 3},
        {8, "clientOutdated", "* errorCode=INVALID_AUTH parameter=\"clientOutdated\"", 22,
         generic + "INVALID_AUTH parameter=\"clientOutdated\"", 22, generic + "INVALID_AUTH parameter=\"clientOutdated\"",
         22},
        {8, "username", "* errorCode=INVALID_AUTH parameter=\"username\"", 6,
         "Invalid username, host: app.quillbox.com", 6, generic + "INVALID_AUTH parameter=\"username\"", 3},
        {8, "authenticationToken", "* errorCode=INVALID_AUTH parameter=\"authenticationToken\"", 6,
         generic + "INVALID_AUTH parameter=\"authenticationToken\"", 6,
         generic + "INVALID_AUTH parameter=\"authenticationToken\"", 3},
        {9, "authenticationToken", "* Authentication token expired", 14,
         generic + "AUTH_EXPIRED parameter=\"authenticationToken\"", 3,
         generic + "AUTH_EXPIRED parameter=\"authenticationToken\"", 3},
        {9, "password", "* Password expired", 13, "Password expired, host: app.quillbox.com", 13,
         generic + "AUTH_EXPIRED parameter=\"password\"", 3},
        {27, "User.business", "* Business user account has been deactivated, host: app.quillbox.com", 6,
         "Business user account has been deactivated, host: app.quillbox.com", 6,
         "Business user account has been deactivated, host: app.quillbox.com", 6},
        {2, "clientOutdated", "* errorCode=BAD_DATA_FORMAT parameter=\"clientOutdated\"", 3,
         generic + "BAD_DATA_FORMAT parameter=\"clientOutdated\"", 3,
         generic + "BAD_DATA_FORMAT parameter=\"clientOutdated\"", 22},
        {42, "Note.content", "* errorCode=42 parameter=\"Note.content\"", 3, generic + "42 parameter=\"Note.content\"", 3,
         generic + "42 parameter=\"Note.content\"", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.code) + " " + row.parameter);
        const OrbisUserException failure = User(row.code, row.parameter);
        const std::string category = row.code == 0 ? "OrbisUserException: 0"
                                                    : "OrbisUserException: " + OrbisErrorCodeName(row.code);

        EXPECT_EQ(Run([&] { return ReportOrbisUserException(ServiceStore::NoteStore, failure, kHost); }), row.noteKind);
        EXPECT_EQ(lines, (std::vector<std::string>{"* CNoteStoreClient::OrbisUserException", row.noteLine}));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].category, category);
        EXPECT_EQ(entries[0].detail, row.parameter);

        EXPECT_EQ(Run([&] { return ReportOrbisUserException(ServiceStore::UserStore, failure, kHost); }), row.userKind);
        EXPECT_EQ(lines, row.userLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.userLine});
        EXPECT_EQ(entries.size(), 1u);

        EXPECT_EQ(Run([&] { return ReportOrbisUserException(ServiceStore::Utility, failure, kHost); }),
                  row.utilityKind);
        EXPECT_EQ(lines, std::vector<std::string>{row.utilityLine});
        EXPECT_EQ(entries.size(), 1u);
    }
}

TEST_F(ServiceExceptionReportTest, TransportKindsAndLines)
{
    using K = TransportKind;
    const struct {
        K kind;
        std::string text;
        std::string noteLine;
        int noteKind;
        int userKind;
    } rows[] = {
        {K::Unknown, "Out of memory.", "Out of memory.", 8, 3},
        {K::Unknown, "Oops", "* CNoteStoreClient::TTransportException: Oops", 3, 3},
        {K::NotOpen, "read", "* CNoteStoreClient::TTransportException: read", 3, 3},
        {K::AlreadyOpen, "open", "* CNoteStoreClient::TTransportException: open", 3, 3},
        {K::TimedOut, "Can't send HTTP request, error: INTERNET_TIMEOUT",
         "Can't send HTTP request, error: INTERNET_TIMEOUT", 7, 7},
        {K::EndOfFile, "Can't read from Internet, error: INTERNET_CONNECTION_ABORTED",
         "Can't read from Internet, error: INTERNET_CONNECTION_ABORTED", 10, 10},
        {K::Interrupted, "HTTP request failed, code: 500", "HTTP request failed, code: 500", 2, 2},
        {K::BadArgs, "Windows Internet subsystem is in offline mode", "Windows Internet subsystem is in offline mode",
         9, 9},
        {K::CorruptedData, "Received unexpected http content type: text/plain",
         "Received unexpected http content type: text/plain", 2, 2},
        {K::InternalError, "broken", "* CNoteStoreClient::TTransportException: broken", 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const COrbisTransportException failure(row.kind, row.text);
        EXPECT_EQ(Run([&] { return qbsync::ReportTTransportException(ServiceStore::NoteStore, failure); }),
                  row.noteKind);
        EXPECT_EQ(lines, std::vector<std::string>{row.noteLine});
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].category,
                  "TTransportException: " + TransportExceptionKindName(static_cast<int>(row.kind)));
        EXPECT_EQ(entries[0].detail, row.text);

        EXPECT_EQ(Run([&] { return qbsync::ReportTTransportException(ServiceStore::UserStore, failure); }),
                  row.userKind);
        const bool blank = row.text.find(' ') != std::string::npos;
        EXPECT_EQ(lines, std::vector<std::string>{blank ? row.text : "TTransportException: " + row.text});
    }
}

TEST_F(ServiceExceptionReportTest, SystemNotFoundProtocolAndOtherExceptions)
{
    OrbisSystemException system;
    system.__set_errorCode(8);
    system.__set_message("token refused");
    EXPECT_EQ(Run([&] { return ReportOrbisSystemException(ServiceStore::NoteStore, system); }), 2);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "* CNoteStoreClient::OrbisSystemException: errorCode=INVALID_AUTH message=\"token refused\""});
    EXPECT_EQ(entries[0].category, "OrbisSystemException: INVALID_AUTH");
    EXPECT_EQ(entries[0].detail, "token refused");
    EXPECT_EQ(Run([&] { return ReportOrbisSystemException(ServiceStore::UserStore, system); }), 6);
    EXPECT_EQ(lines, std::vector<std::string>{"OrbisSystemException: errorCode=INVALID_AUTH message=\"token refused\""});
    EXPECT_EQ(Run([&] { return ReportOrbisSystemException(ServiceStore::Utility, system); }), 2);

    OrbisNotFoundException notFound;
    notFound.__set_identifier("Tag.guid");
    notFound.__set_key("t1");
    EXPECT_EQ(Run([&] { return ReportOrbisNotFoundException(ServiceStore::UserStore, notFound); }), 2);
    EXPECT_EQ(lines, std::vector<std::string>{"CUserStoreClient::OrbisNotFoundException: id=\"Tag.guid\" key=\"t1\""});
    EXPECT_EQ(entries[0].category, "OrbisNotFoundException: Tag.guid");
    EXPECT_EQ(entries[0].detail, "t1");
    Run([&] { return ReportOrbisNotFoundException(ServiceStore::NoteStore, notFound); });
    EXPECT_EQ(lines,
              std::vector<std::string>{"* CNoteStoreClient::OrbisNotFoundException: id=\"Tag.guid\" key=\"t1\""});

    const apache::thrift::protocol::TProtocolException protocol(apache::thrift::protocol::TProtocolException::SIZE_LIMIT,
                                                                "too long");
    EXPECT_EQ(Run([&] { return ReportTProtocolException(ServiceStore::NoteStore, protocol); }), 2);
    EXPECT_EQ(lines, std::vector<std::string>{"* CNoteStoreClient::TProtocolException: SIZE_LIMIT"});
    EXPECT_EQ(entries[0].category, "TProtocolException: SIZE_LIMIT");
    EXPECT_EQ(entries[0].detail, "too long");
    const apache::thrift::protocol::TProtocolException seventh(
        static_cast<apache::thrift::protocol::TProtocolException::TProtocolExceptionType>(7), "odd");
    Run([&] { return ReportTProtocolException(ServiceStore::Utility, seventh); });
    EXPECT_EQ(entries[0].category, "TProtocolException: type: 7");

    const apache::thrift::TApplicationException application(apache::thrift::TApplicationException::MISSING_RESULT,
                                                            "getTag failed: unknown result");
    EXPECT_EQ(Run([&] { return ReportTException(ServiceStore::Utility, application); }), 2);
    EXPECT_EQ(lines, std::vector<std::string>{"TException: getTag failed: unknown result"});
    EXPECT_EQ(entries[0].category, "TException: ");

    // Through the general report an Orbis exception shows no fields.
    OrbisInvalidContactsException contacts;
    contacts.__set_parameter("Message.destination");
    Run([&] { return ReportTException(ServiceStore::NoteStore, contacts); });
    EXPECT_EQ(lines, std::vector<std::string>{"* CNoteStoreClient::TException: Default TException."});
}

TEST_F(ServiceExceptionReportTest, InvalidContactsListReasonsAndContacts)
{
    OrbisInvalidContactsException failure;
    failure.__set_parameter("Message.destination");
    failure.__set_reasons({0, 2, 9});
    Contact contact;
    contact.__set_name("Bob");
    contact.__set_id("bob@example.com");
    contact.__set_type(2);
    contact.__set_messagingPermit("\x01\x02secret-permit");
    failure.__set_invalidContacts({contact});
    EXPECT_EQ(Run([&] { return ReportOrbisInvalidContactsException(ServiceStore::NoteStore, failure); }), 2);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "* CNoteStoreClient::OrbisInvalidContactsException: parameter=\"Message.destination\"",
                         "* reason: BAD_ADDRESS", "* reason: NO_CONNECTION", "* reason: type: 9",
                         "* contact name=\"Bob\", id=\"bob@example.com\", type=2"}));
    EXPECT_EQ(entries[0].category, "OrbisInvalidContactsException: ");
    EXPECT_EQ(entries[0].detail, "Message.destination");
    EXPECT_FALSE(log.AnyLineContains("secret-permit"));
}

TEST_F(ServiceExceptionReportTest, ServiceErrorPageReachesLogAndListAsAShortExcerpt)
{
    const std::string page = "Received unexpected http content type: text/html\n-----------\n<html>" +
                             std::string(4000, 'p') + "</html>\n-----------\n";
    const COrbisTransportException failure(TransportKind::CorruptedData, page);
    Run([&] { return qbsync::ReportTTransportException(ServiceStore::NoteStore, failure); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].size(), qbsync::kLogExcerptBytes + 3);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    EXPECT_EQ(lines[0].rfind("Received unexpected http content type: text/html -----------", 0), 0u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_LE(entries[0].detail.size(), qbsync::kLogExcerptBytes + 3);
}

TEST_F(ServiceExceptionReportTest, MessageStoreLines)
{
    const struct {
        int code;
        std::string parameter;
        std::string line;
        int kind;
    } rows[] = {
        {27, "x", "* Business user account has been deactivated, host: app.quillbox.com", 6},
        {8, "clientOutdated", "* errorCode=INVALID_AUTH parameter=\"clientOutdated\"", 22},
        {5, "local: createMessageStoreClient.shardId (MessageStoreClient)",
         "* errorCode=DATA_REQUIRED parameter=\"local: createMessageStoreClient.shardId (MessageStoreClient)\"", 3},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Run([&] {
                      return ReportOrbisUserException(ServiceStore::MessageStore, User(row.code, row.parameter), kHost);
                  }),
                  row.kind);
        EXPECT_EQ(lines, (std::vector<std::string>{"* CMessageStoreClient::OrbisUserException", row.line}));
    }
    const COrbisTransportException outOfMemory(TransportKind::Unknown, "Out of memory.");
    EXPECT_EQ(Run([&] { return qbsync::ReportTTransportException(ServiceStore::MessageStore, outOfMemory); }), 3);
}

}  // namespace
