// The generated clients on the Orbis protocol: the exact bytes of requests
// and replies, and which declared exception a reply's fields give, for the
// different exception orders of the services' methods.

#include "qbclient/api/wire/ReplyCheckProtocol.h"
#include "qbclient/api/orbis/NoteStore.h"
#include "qbclient/api/orbis/UserStore.h"
#include "qbclient/api/orbis/Utility.h"
#include "qbclient/api/tests/ReplyOutcome.h"
#include "qbclient/api/tests/WireBytes.h"


#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace quillbox::orbis;
using orbis_test::Bytes;
using orbis_test::CScriptedTransport;
using orbis_test::CWire;
using orbis_test::Hex;
using orbis_test::Outcome;
using orbis_test::OutcomeOf;

namespace {

constexpr uint8_t kStruct = 12;
constexpr uint8_t kReply = 2;

struct Clients {
    std::shared_ptr<CScriptedTransport> transport = std::make_shared<CScriptedTransport>();
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol = CreateOrbisClientProtocol(transport);
    NoteStoreClient noteStore{protocol};
    UserStoreClient userStore{protocol};
    UtilityClient utility{protocol};
};

// A reply whose result structure holds an exception-shaped structure under
// each of `ids`: error code 5 (an i32 at 1) and a string at 2, which reads as
// any of the three exceptions.
std::string ExceptionReply(const std::string& method, const std::vector<int16_t>& ids)
{
    CWire wire;
    wire.Message(method, kReply);
    for (const int16_t id : ids) {
        wire.Field(kStruct, id).Field(8, 1).I32(5).Field(11, 2).Str("p").Stop();
    }
    return wire.Stop().Get();
}

}  // namespace

TEST(ServiceClientTest, RequestsAreWrittenByteForByte)
{
    Clients clients;
    struct Case {
        std::function<void(Clients&)> send;
        const char* golden;
    };
    const Case cases[] = {
        {[](Clients& c) { c.noteStore.send_getNotebook("T", "g1"); },
         "80 01 00 01 00 00 00 0b 67 65 74 4e 6f 74 65 62 6f 6f 6b 00 00 00 00"
         " 0b 00 01 00 00 00 01 54 0b 00 02 00 00 00 02 67 31 00"},
        {[](Clients& c) { c.noteStore.send_renameNotebook("T", "nb", "New"); },
         "80 01 00 01 00 00 00 0e 72 65 6e 61 6d 65 4e 6f 74 65 62 6f 6f 6b 00 00 00 00"
         " 0b 00 01 00 00 00 01 54 0b 00 02 00 00 00 02 6e 62 0b 00 03 00 00 00 03 4e 65 77 00"},
        {[](Clients& c) { c.noteStore.send_getPublicNotebook(7, "pub"); },
         "80 01 00 01 00 00 00 11 67 65 74 50 75 62 6c 69 63 4e 6f 74 65 62 6f 6f 6b 00 00 00 00"
         " 08 00 01 00 00 00 07 0b 00 02 00 00 00 03 70 75 62 00"},
        {[](Clients& c) { c.noteStore.send_requestAccessToNotebook("T", "nb", 2); },
         "80 01 00 01 00 00 00 17 72 65 71 75 65 73 74 41 63 63 65 73 73 54 6f 4e 6f 74 65 62 6f 6f 6b"
         " 00 00 00 00 0b 00 01 00 00 00 01 54 0b 00 02 00 00 00 02 6e 62 08 00 03 00 00 00 02 00"},
        {[](Clients& c) { c.userStore.send_getPublicUserInfo("alice"); },
         "80 01 00 01 00 00 00 11 67 65 74 50 75 62 6c 69 63 55 73 65 72 49 6e 66 6f 00 00 00 00"
         " 0b 00 01 00 00 00 05 61 6c 69 63 65 00"},
        {[](Clients& c) { c.utility.send_getWorkspaceNotebookSummary("T", "ws"); },
         "80 01 00 01 00 00 00 1b 67 65 74 57 6f 72 6b 73 70 61 63 65 4e 6f 74 65 62 6f 6f 6b 53 75 6d 6d"
         " 61 72 79 00 00 00 00 0b 00 01 00 00 00 01 54 0b 00 02 00 00 00 02 77 73 00"},
    };
    for (const Case& c : cases) {
        c.send(clients);
        EXPECT_EQ(Hex(clients.transport->TakeRequest()), Hex(Bytes(c.golden)));
    }
    EXPECT_EQ(clients.transport->Flushes(), 6);
}

TEST(ServiceClientTest, ReplyIsReadIntoTheCallersObject)
{
    Clients clients;
    clients.transport->QueueReply(Bytes(
        "80 01 00 02 00 00 00 0b 67 65 74 4e 6f 74 65 62 6f 6f 6b 00 00 00 00"
        " 0c 00 00 0b 00 01 00 00 00 02 67 31 0b 00 02 00 00 00 05 49 6e 62 6f 78 00 00"));
    Notebook notebook;
    clients.noteStore.getNotebook(notebook, "T", "g1");
    EXPECT_EQ(notebook.guid, "g1");
    EXPECT_EQ(notebook.name, "Inbox");
    EXPECT_TRUE(notebook.__isset.guid && notebook.__isset.name);
    EXPECT_FALSE(notebook.__isset.stack);
    EXPECT_EQ(clients.transport->RemainingInputBytes(), 0u);
}

TEST(ServiceClientTest, ExceptionFieldsFollowEachMethodsOwnOrder)
{
    struct Case {
        const char* method;
        std::vector<int16_t> fields;
        Outcome expected;
        std::function<void(Clients&)> call;
    };
    const auto getNotebook = [](Clients& c) {
        Notebook result;
        c.noteStore.getNotebook(result, "T", "g1");
    };
    const auto renameNotebook = [](Clients& c) { c.noteStore.renameNotebook("T", "nb", "New"); };
    const auto getPublicNotebook = [](Clients& c) {
        Notebook result;
        c.noteStore.getPublicNotebook(result, 7, "pub");
    };
    const auto requestAccess = [](Clients& c) { c.noteStore.requestAccessToNotebook("T", "nb", 2); };
    const auto getPublicUserInfo = [](Clients& c) {
        PublicUserInfo result;
        c.userStore.getPublicUserInfo(result, "alice");
    };
    const auto notebookSummary = [](Clients& c) {
        std::vector<NotebookSummary> result;
        c.utility.getWorkspaceNotebookSummary(result, "T", "ws");
    };
    const Case cases[] = {
        {"getNotebook", {2}, Outcome::System, getNotebook},
        {"getNotebook", {3}, Outcome::NotFound, getNotebook},
        {"getNotebook", {}, Outcome::UnknownResult, getNotebook},
        {"renameNotebook", {2}, Outcome::NotFound, renameNotebook},
        {"renameNotebook", {3}, Outcome::System, renameNotebook},
        {"getPublicNotebook", {1}, Outcome::System, getPublicNotebook},
        {"getPublicNotebook", {2}, Outcome::NotFound, getPublicNotebook},
        {"getPublicNotebook", {3}, Outcome::UnknownResult, getPublicNotebook},
        {"requestAccessToNotebook", {1, 2}, Outcome::System, requestAccess},
        {"requestAccessToNotebook", {2}, Outcome::User, requestAccess},
        {"requestAccessToNotebook", {4}, Outcome::Returned, requestAccess},
        {"getPublicUserInfo", {1, 3}, Outcome::NotFound, getPublicUserInfo},
        {"getPublicUserInfo", {3}, Outcome::User, getPublicUserInfo},
        {"getWorkspaceNotebookSummary", {1, 3}, Outcome::User, notebookSummary},
        {"getWorkspaceNotebookSummary", {3}, Outcome::System, notebookSummary},
    };
    for (const Case& c : cases) {
        Clients clients;
        clients.transport->QueueReply(ExceptionReply(c.method, c.fields));
        EXPECT_EQ(OutcomeOf([&] { c.call(clients); }), c.expected) << c.method << " with " << c.fields.size()
                                                                   << " fields";
        EXPECT_EQ(clients.transport->RemainingInputBytes(), 0u) << c.method;
    }
}

TEST(ServiceClientTest, ThrownExceptionCarriesTheFieldsOfTheReply)
{
    Clients clients;
    clients.transport->QueueReply(ExceptionReply("renameNotebook", {3}));
    try {
        clients.noteStore.renameNotebook("T", "nb", "New");
        FAIL() << "no exception";
    } catch (const OrbisSystemException& failure) {
        EXPECT_EQ(failure.errorCode, 5);
        EXPECT_EQ(failure.message, "p");
    }
}
