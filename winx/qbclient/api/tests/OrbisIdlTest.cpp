// The interface description itself: every service has its methods once each,
// in interface order, and the generated processors dispatch every one; the
// structures are declared once each. A few known rows are checked as
// written.

#include "qbclient/api/orbis/CommunicationEngine.h"
#include "qbclient/api/orbis/MessageStore.h"
#include "qbclient/api/orbis/NoteStore.h"
#include "qbclient/api/orbis/UserStore.h"
#include "qbclient/api/orbis/Utility.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace quillbox::orbis;

namespace {

std::string ReadIdl(const std::string& name)
{
    std::ifstream in(std::string(CORALINK_ORBIS_IDL_DIR) + "/" + name + ".thrift");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The method names of `service` in the order written.
std::vector<std::string> MethodsOf(const std::string& file, const std::string& service)
{
    const std::string idl = ReadIdl(file);
    const size_t begin = idl.find("service " + service + " {");
    const size_t end = idl.find("\n}", begin);
    if (begin == std::string::npos || end == std::string::npos) {
        return {};
    }
    std::istringstream block(idl.substr(begin, end - begin));
    static const std::regex method(R"(^  (?:oneway )?[^\s(]+ (\w+)\()");
    std::vector<std::string> names;
    std::string line;
    std::smatch match;
    while (std::getline(block, line)) {
        if (std::regex_search(line, match, method)) {
            names.push_back(match[1]);
        }
    }
    return names;
}

// Calls every name on the generated processor of the service, with a handler
// that does nothing: each must be answered with a reply of its own name, not
// with an "unknown method" exception.
template <class Processor, class NullHandler>
void ExpectDispatched(const std::vector<std::string>& names)
{
    using apache::thrift::protocol::TBinaryProtocol;
    using apache::thrift::transport::TMemoryBuffer;
    Processor processor(std::make_shared<NullHandler>());
    for (const std::string& name : names) {
        auto input = std::make_shared<TMemoryBuffer>();
        auto output = std::make_shared<TMemoryBuffer>();
        auto in = std::make_shared<TBinaryProtocol>(input);
        auto out = std::make_shared<TBinaryProtocol>(output);
        in->writeMessageBegin(name, apache::thrift::protocol::T_CALL, 0);
        in->writeStructBegin("args");
        in->writeFieldStop();
        in->writeStructEnd();
        in->writeMessageEnd();
        processor.process(in, out, nullptr);

        std::string replyName;
        apache::thrift::protocol::TMessageType kind{};
        int32_t seqid = 0;
        out->readMessageBegin(replyName, kind, seqid);
        EXPECT_EQ(replyName, name);
        EXPECT_EQ(kind, apache::thrift::protocol::T_REPLY) << name;
    }
}

}  // namespace

TEST(OrbisIdlTest, ServicesHaveTheirMethodsOnceInInterfaceOrder)
{
    struct Case {
        const char* file;
        const char* service;
        size_t count;
        std::vector<std::pair<size_t, const char*>> knownSlots;
    };
    const Case cases[] = {
        {"NoteStore", "NoteStore", 136,
         {{1, "getSyncState"}, {10, "getNotebook"}, {74, "getPublicNotebook"}, {105, "requestAccessToNotebook"},
          {120, "renameNotebook"}, {122, "getLinkedAccountSyncState"}, {136, "copyResourceForPelago"}}},
        {"MessageStore", "MessageStore", 20, {{1, "sendMessage"}, {15, "getMessageSyncChunk"},
                                              {20, "getAttachmentMessagesReceived"}}},
        {"UserStore", "UserStore", 35, {{1, "checkVersion"}, {8, "authenticateLongSessionV2"}, {30, "getClLoginInfo"},
                                        {35, "bindWithThirdPartyByAuthToken"}}},
        {"Utility", "Utility", 88, {{1, "fileSupportTicket"}, {38, "getWorkspace"}, {74, "checkEnabledFeatures"},
                                    {86, "createNoteInCoSpace"}, {87, "getCrossPromotionInfo"},
                                    {88, "sendMarketingEmail"}}},
        {"CommunicationEngine", "CommunicationEngine", 2, {{1, "getMessages"}, {2, "syncMessages"}}},
        {"CommEngineV2", "SharedAPIV2", 8, {{1, "processServerResponse"}, {8, "htmlFetched"}}},
        {"CommEngineV2", "MainAppV2", 8, {{1, "syncMessages"}, {8, "fetchHtml"}}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = MethodsOf(c.file, c.service);
        ASSERT_EQ(names.size(), c.count) << c.service;
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), c.count) << c.service;
        for (const auto& [slot, name] : c.knownSlots) {
            EXPECT_EQ(names[slot - 1], name) << c.service << " slot " << slot;
        }
    }
    ExpectDispatched<NoteStoreProcessor, NoteStoreNull>(MethodsOf("NoteStore", "NoteStore"));
    ExpectDispatched<MessageStoreProcessor, MessageStoreNull>(MethodsOf("MessageStore", "MessageStore"));
    ExpectDispatched<UserStoreProcessor, UserStoreNull>(MethodsOf("UserStore", "UserStore"));
    ExpectDispatched<UtilityProcessor, UtilityNull>(MethodsOf("Utility", "Utility"));
    ExpectDispatched<CommunicationEngineProcessor, CommunicationEngineNull>(MethodsOf("CommunicationEngine", "CommunicationEngine"));
}

TEST(OrbisIdlTest, StructuresAreDeclaredOnceWithTheirKnownRows)
{
    static const std::regex declaration(R"((?:^|\n)(?:struct|exception) (\w+) \{)");
    std::vector<std::string> names;
    for (const char* file : {"Errors", "Types"}) {
        const std::string idl = ReadIdl(file);
        for (std::sregex_iterator it(idl.begin(), idl.end(), declaration), end; it != end; ++it) {
            names.push_back((*it)[1]);
        }
    }
    EXPECT_EQ(names.size(), 235u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    const std::string types = ReadIdl("Types");
    for (const char* row : {"  20: optional Quota quota\n", "  1: required i64 freshQuota,", "  3: i64 maxServiceUpdated\n",
                            "  1: optional i8 rating,", "  1: required list<BootstrapProfile> profiles\n",
                            "  2: optional set<BusinessInviteInfo> field2,", "  6: optional binary messagingPermit,"}) {
        const bool found = types.find(row) != std::string::npos || ReadIdl("Errors").find(row) != std::string::npos;
        EXPECT_TRUE(found) << row;
    }
}
