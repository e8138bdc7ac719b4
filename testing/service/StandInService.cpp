#include "testing/service/StandInService.h"

#include "testing/service/StandInLinked.h"
#include "testing/service/StandInSyncModel.h"

#include "qbclient/api/orbis/MessageStore.h"
#include "qbclient/api/orbis/NoteStore.h"
#include "qbclient/api/orbis/UserStore.h"
#include "qbclient/api/orbis/Utility.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <openssl/evp.h>
#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

namespace coralink::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TMessageType;
using apache::thrift::transport::TMemoryBuffer;
using namespace quillbox::orbis;

namespace {

constexpr int kInvalidAuth = 8;
constexpr int kAuthExpired = 9;
constexpr int kPermissionDenied = 3;
constexpr int kDataConflict = 10;
constexpr int kLimitReached = 6;
constexpr int kLenTooLong = 14;
constexpr size_t kNoteTitleLenMax = 255;

enum class Route { None, UserStore, NoteStore, Utility, MessageStore, Macro };

struct RouteOf {
    Route route = Route::None;
    std::string shardId;
};

RouteOf ParseRoute(const std::string& path)
{
    if (path.rfind("/third/", 0) == 0)
        return {Route::Macro, {}};
    if (path == "/orbis/user")
        return {Route::UserStore, {}};
    if (path.rfind("/orbis/note/", 0) == 0 && path.size() > 12 && path.find('/', 12) == std::string::npos)
        return {Route::NoteStore, path.substr(12)};
    if (path == "/utility")
        return {Route::Utility, {}};
    if (path.rfind("/shard/", 0) == 0) {
        const size_t slash = path.find('/', 7);
        if (slash != std::string::npos && slash > 7) {
            const std::string shard = path.substr(7, slash - 7);
            const std::string rest = path.substr(slash);
            if (rest == "/utility")
                return {Route::Utility, shard};
            if (rest == "/messagestore")
                return {Route::MessageStore, shard};
        }
    }
    return {};
}

[[noreturn]] void ThrowUser(int code, const std::string& parameter)
{
    OrbisUserException failure;
    failure.__set_errorCode(code);
    failure.__set_parameter(parameter);
    throw failure;
}

[[noreturn]] void ThrowNotFound(const std::string& identifier, const std::string& key)
{
    OrbisNotFoundException failure;
    failure.__set_identifier(identifier);
    failure.__set_key(key);
    throw failure;
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string StandInRequest::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (beast::iequals(key, name))
            return value;
    }
    return {};
}

// ---------------------------------------------------------------------------
// The state: the model, the faults and the journal, under one lock.

class CStandInService::CState {
public:
    struct TokenInfo {
        int32_t userId = 0;
        std::set<std::string> shards;  // where the token is valid
    };

    mutable std::mutex lock;
    std::map<int32_t, StandInUser> users;
    std::map<std::string, TokenInfo> tokens;
    std::set<std::string> expiredTokens;
    // Pending second-factor token -> user.
    std::map<std::string, int32_t> pendingTokens;
    std::vector<std::string> pendingTokenOrder;
    std::set<int32_t> endedMemberships;
    StandInClock clock;
    std::optional<std::pair<std::string, std::string>> consumer;
    std::string openIdAccountName;
    int sessionCounter = 0;
    int pendingCounter = 0;

    int64_t ServiceNow() const { return clock.currentTime != 0 ? clock.currentTime : NowMs(); }
    std::map<std::string, StandInSharedNotebook> sharedNotebooks;
    std::map<int32_t, std::vector<Tag>> tags;
    std::map<int32_t, int32_t> updateCounts;
    std::map<int32_t, StandInAccountSync> sync;
    std::vector<StandInChunkRequest> chunkRequests;
    std::vector<TimeZone> timeZoneAnswer;
    std::vector<TimeZoneSpec> timeZoneQueries;
    std::vector<std::pair<int32_t, std::string>> userSettings;
    std::map<std::string, std::string> noteContents;
    std::vector<Resource> resources;
    // Notes of the note download, by GUID (content and resources live in
    // noteContents and resources).
    std::map<std::string, Note> notes;
    std::vector<int64_t> expungedSharedNotebookIds;
    std::vector<StandInPublicNotebook> publicNotebooks;
    std::vector<StandInLinkedChunkRequest> linkedChunkRequests;
    std::map<int32_t, std::vector<LinkedNotebook>> createdLinkedNotebooks;

    // The share a shared-notebook token opens; null for other tokens.
    const StandInSharedNotebook* ShareOfToken(const std::string& token) const
    {
        for (const auto& [key, shared] : sharedNotebooks) {
            if (shared.authToken == token)
                return &shared;
        }
        return nullptr;
    }
    int guidCounter = 0;
    bool checkVersionAnswer = true;
    std::map<std::string, StandInMacroAnswer> macroAnswers;
    int checkVersionCount = 0;
    std::string checkVersionArguments;
    BootstrapInfo bootstrapInfo;
    std::vector<std::string> bootstrapLocales;
    AccountLimits accountLimits;
    std::vector<AccountLimitsRequest> accountLimitsRequests;
    // The upload's model: notes per user, count limits per user and kind.
    std::map<int32_t, std::vector<Note>> uploadedNotes;
    std::map<std::pair<int32_t, std::string>, int> countLimits;

    struct HttpFaultEntry {
        std::string path;
        StandInHttpFault fault;
        int times;
    };
    std::deque<HttpFaultEntry> httpFaults;
    std::map<std::string, std::deque<std::pair<std::function<void()>, int>>> exceptions;
    std::map<std::string, int> wrongReplyNames;

    std::vector<StandInRequest> requests;
    std::vector<StandInCall> calls;

    std::string NewGuid()
    {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++guidCounter);
        return text;
    }

    int32_t NextUsn(int32_t userId) { return ++updateCounts[userId]; }

    SyncState SyncStateOf(int32_t userId)
    {
        const StandInAccountSync& account = sync[userId];
        SyncState state;
        state.__set_currentTime(ServiceNow());
        state.__set_fullSyncBefore(account.fullSyncBefore);
        state.__set_updateCount(updateCounts[userId]);
        state.__set_uploaded(account.uploaded);
        state.__set_currentDevicesUsed(account.currentDevicesUsed);
        if (account.userMaxMessageEventId != 0)
            state.__set_userMaxMessageEventId(account.userMaxMessageEventId);
        return state;
    }

    std::optional<HttpFaultEntry> TakeHttpFault(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = httpFaults.begin(); it != httpFaults.end(); ++it) {
            if (!it->path.empty() && it->path != path)
                continue;
            HttpFaultEntry entry = *it;
            if (--it->times <= 0)
                httpFaults.erase(it);
            return entry;
        }
        return std::nullopt;
    }

    bool TakeWrongReplyName(const std::string& method)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = wrongReplyNames.find(method);
        if (it == wrongReplyNames.end())
            return false;
        if (--it->second <= 0)
            wrongReplyNames.erase(it);
        return true;
    }
};

// ---------------------------------------------------------------------------
// One request's calls: every method records itself, runs an injected
// exception, then checks its token and shard.

class CCallContext {
public:
    CCallContext(CStandInService::CState& state, RouteOf route, std::string path)
        : m_state(state), m_route(std::move(route)), m_path(std::move(path))
    {
    }

    // Records the call and applies injected exceptions. Returns the user the
    // token belongs to (0 without a token check).
    // `anyShard`: the token is valid on every shard (a recipient's own
    // token asking for a shared notebook's).
    int32_t Enter(const std::string& method, const std::string* token, bool anyShard = false)
    {
        std::function<void()> thrower;
        int32_t userId = 0;
        {
            std::lock_guard<std::mutex> guard(m_state.lock);
            m_state.calls.push_back({method, token ? *token : std::string(), m_route.shardId, m_path});
            auto it = m_state.exceptions.find(method);
            if (it != m_state.exceptions.end() && !it->second.empty()) {
                thrower = it->second.front().first;
                if (--it->second.front().second <= 0)
                    it->second.pop_front();
            }
            if (!thrower && token) {
                if (m_state.expiredTokens.count(*token))
                    ThrowUser(kAuthExpired, "authenticationToken");
                const auto found = m_state.tokens.find(*token);
                if (found == m_state.tokens.end())
                    ThrowUser(kInvalidAuth, "authenticationToken");
                if (!anyShard && !m_route.shardId.empty() && !found->second.shards.count(m_route.shardId))
                    ThrowUser(kPermissionDenied, "authenticationToken");
                userId = found->second.userId;
            }
        }
        if (thrower)
            thrower();
        return userId;
    }

    CStandInService::CState& State() { return m_state; }
    const RouteOf& Route() const { return m_route; }

private:
    CStandInService::CState& m_state;
    RouteOf m_route;
    std::string m_path;
};

class CUserStoreHandler : public UserStoreNull {
public:
    explicit CUserStoreHandler(CCallContext& context) : m_context(context) {}

    bool checkVersion(const std::string& clientName, const int16_t major, const int16_t minor) override
    {
        m_context.Enter("checkVersion", nullptr);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        ++m_context.State().checkVersionCount;
        m_context.State().checkVersionArguments =
            clientName + " " + std::to_string(major) + " " + std::to_string(minor);
        return m_context.State().checkVersionAnswer;
    }

    void authenticateLongSessionV2(AuthenticationResult& result, const AuthenticationParameters& parameters) override
    {
        m_context.Enter("authenticateLongSessionV2", nullptr);
        auto& state = m_context.State();
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.consumer) {
            if (parameters.consumerKey != state.consumer->first)
                ThrowUser(kInvalidAuth, "consumerKey");
            if (parameters.consumerSecret != state.consumer->second)
                ThrowUser(kInvalidAuth, "consumerSecret");
        }
        if (parameters.__isset.openIdCredential) {
            for (const auto& [id, user] : state.users) {
                if (!user.openIdToken.empty() && user.openIdToken == parameters.openIdCredential.tokenPayload) {
                    FillResult(result, user, user.authToken);
                    return;
                }
            }
            // An identity of no account: the service names the account that
            // the identity's e-mail belongs to (24), or has none (25).
            if (!state.openIdAccountName.empty())
                ThrowUser(24, state.openIdAccountName);
            ThrowUser(25, std::string());
        }
        for (const auto& [id, user] : state.users) {
            if (user.username != parameters.usernameOrEmail)
                continue;
            if (parameters.__isset.ssoLoginToken) {
                if (user.ssoToken.empty() || parameters.ssoLoginToken != user.ssoToken)
                    ThrowUser(kInvalidAuth, "ssoUserInvalid");
            } else if (!parameters.__isset.password || parameters.password != user.password) {
                ThrowUser(kInvalidAuth, "password");
            }
            if (!user.twoFactorCode.empty() && parameters.supportsTwoFactor) {
                const std::string pending = "P" + std::to_string(++state.pendingCounter) + ":" + user.username;
                state.pendingTokens[pending] = user.id;
                state.pendingTokenOrder.push_back(pending);
                FillResult(result, user, pending);
                result.__set_secondFactorRequired(true);
                result.__set_secondFactorDeliveryHint(user.twoFactorHint);
                return;
            }
            FillResult(result, user, user.authToken);
            return;
        }
        ThrowUser(kInvalidAuth, "username");
    }

    void completeTwoFactorAuthentication(AuthenticationResult& result, const std::string& pending,
                                         const std::string& code, const std::string&, const std::string&) override
    {
        m_context.Enter("completeTwoFactorAuthentication", nullptr);
        auto& state = m_context.State();
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.expiredTokens.count(pending))
            ThrowUser(kAuthExpired, "authenticationToken");
        const auto found = state.pendingTokens.find(pending);
        if (found == state.pendingTokens.end())
            ThrowUser(kInvalidAuth, "authenticationToken");
        const StandInUser& user = state.users.at(found->second);
        if (code != user.twoFactorCode)
            ThrowUser(kInvalidAuth, "oneTimeCode");
        state.pendingTokens.erase(found);
        FillResult(result, user, user.authToken);
    }

    void getClLoginInfo(LoginInfo& result, const GetLoginInfoRequest& request) override
    {
        m_context.Enter("getClLoginInfo", nullptr);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        for (const auto& [id, user] : m_context.State().users) {
            if (user.username == request.usernameOrEmail) {
                result.__set_field1(user.loginStatus);
                return;
            }
        }
        result.__set_field1(1);
    }

    void getCLBootstrapInfo(BootstrapInfo& result, const std::string& locale) override
    {
        m_context.Enter("getCLBootstrapInfo", nullptr);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        m_context.State().bootstrapLocales.push_back(locale);
        result = m_context.State().bootstrapInfo;
    }

    void getAccountLimitsV2(AccountLimits& result, const AccountLimitsRequest& request) override
    {
        m_context.Enter("getAccountLimitsV2", nullptr);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        m_context.State().accountLimitsRequests.push_back(request);
        result = m_context.State().accountLimits;
    }

    void revokeLongSession(const std::string& token) override
    {
        m_context.Enter("revokeLongSession", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        m_context.State().tokens.erase(token);
    }

    void buildAuthenticationResultByAuthToken(AuthenticationResult& result, const std::string& token) override
    {
        m_context.Enter("buildAuthenticationResultByAuthToken", nullptr);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        for (const auto& [id, user] : m_context.State().users) {
            if (token == user.authToken || (!user.weChatToken.empty() && token == user.weChatToken)) {
                FillResult(result, user, token);
                return;
            }
        }
        ThrowUser(kInvalidAuth, "authenticationToken");
    }

    void authenticateToBusiness(AuthenticationResult& result, const std::string& token) override
    {
        const int32_t userId = m_context.Enter("authenticateToBusiness", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        auto& state = m_context.State();
        const StandInUser& user = state.users.at(userId);
        if (user.businessId == 0)
            ThrowUser(kPermissionDenied, "User.businessId");
        if (state.endedMemberships.count(userId))
            ThrowUser(kPermissionDenied, "Business");
        FillResult(result, user, user.businessAuthToken);
        result.__set_currentTime(state.ServiceNow());
        result.__set_expiration(state.ServiceNow() + state.clock.businessTokenLifetimeMs);
        result.user.__set_shardId(user.businessShardId);
        result.user.__set_username(user.username + "@business");
    }

    void createSessionAuthenticationToken(std::string& result, const std::string& token) override
    {
        m_context.Enter("createSessionAuthenticationToken", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = "S" + std::to_string(++m_context.State().sessionCounter) + "=" + token;
    }

    void getUser(User& result, const std::string& token) override
    {
        const int32_t userId = m_context.Enter("getUser", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = MakeUser(m_context.State().users.at(userId));
    }

    void getPublicUserInfo(PublicUserInfo& result, const std::string& username) override
    {
        m_context.Enter("getPublicUserInfo", nullptr);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        for (const auto& [id, user] : m_context.State().users) {
            if (user.username == username) {
                result.__set_userId(user.id);
                result.__set_shardId(user.shardId);
                return;
            }
        }
        ThrowNotFound("User.username", username);
    }

    static User MakeUser(const StandInUser& user)
    {
        User record;
        record.__set_id(user.id);
        record.__set_username(user.username);
        record.__set_shardId(user.shardId);
        record.__set_active(true);
        if (user.businessId != 0) {
            BusinessUserInfo info;
            info.__set_businessId(user.businessId);
            info.__set_businessName(user.businessName);
            info.__set_role(user.businessRole);
            record.__set_businessUserInfo(info);
        }
        return record;
    }

private:
    static void FillResult(AuthenticationResult& result, const StandInUser& user, const std::string& token)
    {
        result.__set_currentTime(NowMs());
        result.__set_authenticationToken(token);
        result.__set_expiration(NowMs() + 365LL * 24 * 3600 * 1000);
        result.__set_user(MakeUser(user));
        UserUrls urls;
        urls.__set_noteStoreUrl("/orbis/note/" + user.shardId);
        urls.__set_userStoreUrl("/orbis/user");
        urls.__set_utilityUrl("/shard/" + user.shardId + "/utility");
        result.__set_urls(urls);
    }

    CCallContext& m_context;
};

class CNoteStoreHandler : public NoteStoreNull {
public:
    explicit CNoteStoreHandler(CCallContext& context) : m_context(context) {}

    void getSyncState(SyncState& result, const std::string& token) override
    {
        const int32_t userId = m_context.Enter("getSyncState", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = m_context.State().SyncStateOf(userId);
    }

    void getSyncStateWithMetrics(SyncState& result, const std::string& token, const ClientUsageMetrics&) override
    {
        const int32_t userId = m_context.Enter("getSyncStateWithMetrics", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = m_context.State().SyncStateOf(userId);
    }

    void getFilteredSyncChunk(SyncChunk& result, const std::string& token, const int32_t afterUSN,
                              const int32_t maxEntries, const SyncChunkFilter& filter) override
    {
        const int32_t userId = m_context.Enter("getFilteredSyncChunk", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        auto& state = m_context.State();
        state.chunkRequests.push_back({afterUSN, maxEntries, filter});
        BuildSyncChunk(state.sync[userId], state.tags[userId], state.updateCounts[userId], afterUSN, maxEntries,
                       filter, result);
        if (const StandInSharedNotebook* share = state.ShareOfToken(token); share && !share->notebookGuid.empty())
            RestrictChunkToNotebook(share->notebookGuid, state.sync[userId].notes, result);
        result.__set_currentTime(state.ServiceNow());
    }

    void findTimeZones(std::vector<TimeZone>& result, const std::string& token, const TimeZoneSpec& spec,
                       const int32_t maxTimeZones) override
    {
        m_context.Enter("findTimeZones", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        m_context.State().timeZoneQueries.push_back(spec);
        result = m_context.State().timeZoneAnswer;
        if (maxTimeZones >= 0 && result.size() > static_cast<size_t>(maxTimeZones))
            result.resize(static_cast<size_t>(maxTimeZones));
    }

    void updateUserSetting(const std::string& token, const int32_t setting, const std::string& value) override
    {
        m_context.Enter("updateUserSetting", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        m_context.State().userSettings.emplace_back(setting, value);
    }

    void listNotebooks(std::vector<Notebook>& result, const std::string& token) override
    {
        const int32_t userId = m_context.Enter("listNotebooks", &token);
        {
            std::lock_guard<std::mutex> guard(m_context.State().lock);
            result = m_context.State().sync[userId].notebooks;
            if (!result.empty())
                return;
        }
        Notebook notebook;
        notebook.__set_guid("00000000-0000-4000-8000-00000000b001");
        notebook.__set_name("First notebook");
        result.assign(1, notebook);
    }

    void getNotebook(Notebook& result, const std::string& token, const std::string& guid) override
    {
        const int32_t userId = m_context.Enter("getNotebook", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        for (const Notebook& notebook : m_context.State().sync[userId].notebooks) {
            if (notebook.guid == guid) {
                result = notebook;
                return;
            }
        }
        ThrowNotFound("Notebook.guid", guid);
    }

    void createNotebook(Notebook& result, const std::string& token, const Notebook& notebook) override
    {
        const int32_t userId = m_context.Enter("createNotebook", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = CreateContainer(userId, m_context.State().sync[userId].notebooks, notebook, "Notebook");
    }

    void listTags(std::vector<Tag>& result, const std::string& token) override
    {
        const int32_t userId = m_context.Enter("listTags", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = m_context.State().tags[userId];
    }

    void getTag(Tag& result, const std::string& token, const std::string& guid) override
    {
        const int32_t userId = m_context.Enter("getTag", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = *FindTag(userId, guid);
    }

    void createTag(Tag& result, const std::string& token, const Tag& tag) override
    {
        const int32_t userId = m_context.Enter("createTag", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = CreateContainer(userId, m_context.State().tags[userId], tag, "Tag");
    }

    int32_t updateTag(const std::string& token, const Tag& tag) override
    {
        const int32_t userId = m_context.Enter("updateTag", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        return UpdateContainer(userId, m_context.State().tags[userId], tag, "Tag");
    }

    int32_t expungeTag(const std::string& token, const std::string& guid) override
    {
        const int32_t userId = m_context.Enter("expungeTag", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        FindTag(userId, guid);
        std::erase_if(m_context.State().tags[userId], [&](const Tag& tag) { return tag.guid == guid; });
        return m_context.State().NextUsn(userId);
    }

    void getResourceByHash(Resource& result, const std::string& token, const std::string& noteGuid,
                           const std::string& contentHash, const bool withData, const bool withRecognition,
                           const bool withAlternateData) override
    {
        m_context.Enter("getResourceByHash", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        for (const Resource& resource : m_context.State().resources) {
            if (resource.noteGuid != noteGuid || resource.data.bodyHash != contentHash)
                continue;
            result = StrippedResource(resource, withData, withRecognition, true, withAlternateData);
            return;
        }
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string key;
        for (unsigned char byte : contentHash) {
            key.push_back(kDigits[byte >> 4]);
            key.push_back(kDigits[byte & 0x0F]);
        }
        ThrowNotFound("Resource", key);
    }

    void getResourceData(std::string& result, const std::string& token, const std::string& guid) override
    {
        m_context.Enter("getResourceData", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = FindResource(guid).data.body;
    }

    void getResourceRecognition(std::string& result, const std::string& token, const std::string& guid) override
    {
        m_context.Enter("getResourceRecognition", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = FindResource(guid).recognition.body;
    }

    void getResourceAlternateData(std::string& result, const std::string& token, const std::string& guid) override
    {
        m_context.Enter("getResourceAlternateData", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = FindResource(guid).alternateData.body;
    }

    void getResourceAttributes(ResourceAttributes& result, const std::string& token, const std::string& guid) override
    {
        m_context.Enter("getResourceAttributes", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = FindResource(guid).attributes;
    }

    void getNoteContent(std::string& result, const std::string& token, const std::string& guid) override
    {
        m_context.Enter("getNoteContent", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        const auto found = m_context.State().noteContents.find(guid);
        if (found == m_context.State().noteContents.end())
            ThrowNotFound("Note.guid", guid);
        result = found->second;
    }

    // ---- the note download: whole notes, enhanced content, resources ----

    void getNoteWithResultSpec(Note& result, const std::string& token, const std::string& guid,
                               const NoteResultSpec& spec) override
    {
        m_context.Enter("getNoteWithResultSpec", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        const auto found = m_context.State().notes.find(guid);
        if (found == m_context.State().notes.end())
            ThrowNotFound("Note.guid", guid);
        result = found->second;
        if (spec.includeContent) {
            result.__set_content(m_context.State().noteContents[guid]);
        } else {
            result.content.clear();
            result.__isset.content = false;
        }
        for (Resource& resource : result.resources) {
            resource = StrippedResource(FindResource(resource.guid), spec.includeResourcesData,
                                        spec.includeResourcesRecognition, true, spec.includeResourcesAlternateData);
        }
    }

    void getEnhancedNoteContent(EnhancedNoteContent& result, const std::string& token,
                                const EnhancedNoteContentSpec& spec) override
    {
        m_context.Enter("getEnhancedNoteContent", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        const auto found = m_context.State().notes.find(spec.guid);
        if (found == m_context.State().notes.end())
            ThrowNotFound("Note.guid", spec.guid);
        if (spec.includeContent)
            result.__set_content(m_context.State().noteContents[spec.guid]);
        if (spec.includeRteContent && found->second.__isset.rteContent)
            result.__set_rteContent(found->second.rteContent);
    }

    void getResource(Resource& result, const std::string& token, const std::string& guid, const bool withData,
                     const bool withRecognition, const bool withAttributes, const bool withAlternateData) override
    {
        m_context.Enter("getResource", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = StrippedResource(FindResource(guid), withData, withRecognition, withAttributes, withAlternateData);
    }

    void getPublicNotebook(Notebook& result, const int32_t userId, const std::string& publicUri) override
    {
        m_context.Enter("getPublicNotebook", nullptr);
        if (PublishedNotebook(userId, publicUri, result))
            return;
        result.__set_guid("00000000-0000-4000-8000-00000000c001");
        result.__set_name("Public " + publicUri + " of " + std::to_string(userId));
    }

    int32_t expungeSharedNotebooks(const std::string& token, const std::vector<int64_t>& ids) override
    {
        const int32_t userId = m_context.Enter("expungeSharedNotebooks", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        auto& expunged = m_context.State().expungedSharedNotebookIds;
        expunged.insert(expunged.end(), ids.begin(), ids.end());
        return m_context.State().NextUsn(userId);
    }

    void listLinkedNotebooks(std::vector<LinkedNotebook>& result, const std::string& token) override
    {
        const int32_t userId = m_context.Enter("listLinkedNotebooks", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result.clear();
        for (const auto& [key, shared] : m_context.State().sharedNotebooks) {
            LinkedNotebook linked;
            linked.__set_shardId(shared.shardId);
            linked.__set_sharedNotebookGlobalId(shared.shareKey);
            result.push_back(linked);
        }
        const auto& created = m_context.State().createdLinkedNotebooks[userId];
        result.insert(result.end(), created.begin(), created.end());
    }

    void authenticateToSharedNotebook(AuthenticationResult& result, const std::string& shareKey,
                                      const std::string& token) override
    {
        m_context.Enter("authenticateToSharedNotebook", &token, true);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        const auto found = m_context.State().sharedNotebooks.find(shareKey);
        if (found == m_context.State().sharedNotebooks.end())
            ThrowNotFound("SharedNotebook.id", shareKey);
        if (found->second.shardId != m_context.Route().shardId)
            ThrowUser(kPermissionDenied, "SharedNotebook.shardId");
        result.__set_currentTime(NowMs());
        result.__set_authenticationToken(found->second.authToken);
        result.__set_expiration(NowMs() + 3600 * 1000);
        // The owner's record comes with a share of a known owner.
        if (found->second.ownerId != 0)
            result.__set_user(CUserStoreHandler::MakeUser(m_context.State().users[found->second.ownerId]));
    }

    // ---- the upload's calls ----

    int32_t updateNotebook(const std::string& token, const Notebook& notebook) override
    {
        const int32_t userId = m_context.Enter("updateNotebook", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        return UpdateContainer(userId, m_context.State().sync[userId].notebooks, notebook, "Notebook");
    }

    void listSearches(std::vector<SavedSearch>& result, const std::string& token) override
    {
        const int32_t userId = m_context.Enter("listSearches", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = m_context.State().sync[userId].searches;
    }

    void createSearch(SavedSearch& result, const std::string& token, const SavedSearch& search) override
    {
        const int32_t userId = m_context.Enter("createSearch", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = CreateContainer(userId, m_context.State().sync[userId].searches, search, "SavedSearch");
    }

    int32_t updateSearch(const std::string& token, const SavedSearch& search) override
    {
        const int32_t userId = m_context.Enter("updateSearch", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        return UpdateContainer(userId, m_context.State().sync[userId].searches, search, "SavedSearch");
    }

    void createNote(Note& result, const std::string& token, const Note& note) override
    {
        const int32_t userId = m_context.Enter("createNote", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        CheckNote(userId, note, [](const NotebookRestrictions& restrictions) { return restrictions.noCreateNotes; });
        Note created = note;
        created.__set_guid(m_context.State().NewGuid());
        created.__set_updateSequenceNum(m_context.State().NextUsn(userId));
        StampResources(userId, created);
        m_context.State().uploadedNotes[userId].push_back(created);
        result = created;
    }

    void updateNote(Note& result, const std::string& token, const Note& note) override
    {
        const int32_t userId = m_context.Enter("updateNote", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        std::vector<Note>& notes = m_context.State().uploadedNotes[userId];
        const auto stored = std::find_if(notes.begin(), notes.end(), [&](const Note& other) { return other.guid == note.guid; });
        if (stored == notes.end())
            ThrowNotFound("Note.guid", note.guid);
        CheckNote(userId, note, [](const NotebookRestrictions& restrictions) { return restrictions.noUpdateNotes; });
        Note updated = note;
        if (!updated.__isset.notebookGuid)
            updated.__set_notebookGuid(stored->notebookGuid);
        updated.__set_updateSequenceNum(m_context.State().NextUsn(userId));
        StampResources(userId, updated);
        *stored = updated;
        result = updated;
    }

private:
    // The resource as the service answers it: the bodies not asked for
    // left out, their sizes and hashes kept.
    static Resource StrippedResource(const Resource& stored, bool withData, bool withRecognition, bool withAttributes,
                                     bool withAlternateData)
    {
        Resource result = stored;
        const auto strip = [](Data& data, bool keep) {
            if (!keep) {
                data.body.clear();
                data.__isset.body = false;
            }
        };
        strip(result.data, withData);
        strip(result.recognition, withRecognition);
        strip(result.alternateData, withAlternateData);
        if (!withAttributes) {
            result.attributes = ResourceAttributes();
            result.__isset.attributes = false;
        }
        return result;
    }

    // The caller holds the state's lock.
    const Resource& FindResource(const std::string& guid)
    {
        for (const Resource& resource : m_context.State().resources) {
            if (resource.guid == guid)
                return resource;
        }
        ThrowNotFound("Resource.guid", guid);
    }

    // ---- the upload's rules (the caller holds the state's lock) ----

    static bool SameName(const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }

    // A new notebook, tag or saved search: LIMIT_REACHED "<Kind>" at the
    // user's limit, DATA_CONFLICT "<Kind>.name" on a name taken.
    template <class Item>
    Item CreateContainer(int32_t userId, std::vector<Item>& items, const Item& item, const std::string& kind)
    {
        const auto limit = m_context.State().countLimits.find({userId, kind});
        if (limit != m_context.State().countLimits.end() && items.size() >= static_cast<size_t>(limit->second))
            ThrowUser(kLimitReached, kind);
        if (std::any_of(items.begin(), items.end(), [&](const Item& other) { return SameName(other.name, item.name); }))
            ThrowUser(kDataConflict, kind + ".name");
        Item created = item;
        created.__set_guid(m_context.State().NewGuid());
        created.__set_updateSequenceNum(m_context.State().NextUsn(userId));
        items.push_back(created);
        return created;
    }

    template <class Item>
    int32_t UpdateContainer(int32_t userId, std::vector<Item>& items, const Item& item, const std::string& kind)
    {
        const auto stored = std::find_if(items.begin(), items.end(), [&](const Item& other) { return other.guid == item.guid; });
        if (stored == items.end())
            ThrowNotFound(kind + ".guid", item.guid);
        if (std::any_of(items.begin(), items.end(), [&](const Item& other) {
                return other.guid != item.guid && SameName(other.name, item.name);
            }))
            ThrowUser(kDataConflict, kind + ".name");
        *stored = item;
        stored->__set_updateSequenceNum(m_context.State().NextUsn(userId));
        return stored->updateSequenceNum;
    }

    // LEN_TOO_LONG "Note.title" past the title limit; PERMISSION_DENIED
    // "Note.notebookGuid" when the notebook's restrictions forbid it.
    template <class Forbidden>
    void CheckNote(int32_t userId, const Note& note, Forbidden forbidden)
    {
        if (note.title.size() > kNoteTitleLenMax)
            ThrowUser(kLenTooLong, "Note.title");
        for (const Notebook& notebook : m_context.State().sync[userId].notebooks) {
            if (notebook.guid == note.notebookGuid && notebook.__isset.restrictions && forbidden(notebook.restrictions))
                ThrowUser(kPermissionDenied, "Note.notebookGuid");
        }
    }

    // Resources new to the service get their GUID and a USN of their own.
    void StampResources(int32_t userId, Note& note)
    {
        for (Resource& resource : note.resources) {
            resource.__set_noteGuid(note.guid);
            if (resource.guid.empty()) {
                resource.__set_guid(m_context.State().NewGuid());
                resource.__set_updateSequenceNum(m_context.State().NextUsn(userId));
            }
        }
    }

    Tag* FindTag(int32_t userId, const std::string& guid)
    {
        for (Tag& tag : m_context.State().tags[userId]) {
            if (tag.guid == guid)
                return &tag;
        }
        ThrowNotFound("Tag.guid", guid);
    }

    // ---- linked notebooks (their rules in StandInLinked.h) ----

    void getLinkedNotebookSyncState(SyncState& result, const std::string& token,
                                    const LinkedNotebook& linked) override
    {
        m_context.Enter("getLinkedNotebookSyncState", &token, true);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = m_context.State().SyncStateOf(OwnerOfLinked(linked).first);
    }

    void getLinkedNotebookSyncChunk(SyncChunk& result, const std::string& token, const LinkedNotebook& linked,
                                    const int32_t afterUSN, const int32_t maxEntries, const bool fullSyncOnly) override
    {
        m_context.Enter("getLinkedNotebookSyncChunk", &token, true);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        auto& state = m_context.State();
        state.linkedChunkRequests.push_back(
            {linked.uri, linked.sharedNotebookGlobalId, afterUSN, maxEntries, fullSyncOnly});
        const auto [ownerId, notebookGuid] = OwnerOfLinked(linked);
        BuildSyncChunk(state.sync[ownerId], state.tags[ownerId], state.updateCounts[ownerId], afterUSN, maxEntries,
                       LinkedNotebookChunkFilter(), result);
        RestrictChunkToNotebook(notebookGuid, state.sync[ownerId].notes, result);
        result.__set_currentTime(state.ServiceNow());
    }

    void getSharedNotebookByAuth(SharedNotebook& result, const std::string& token) override
    {
        m_context.Enter("getSharedNotebookByAuth", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        const StandInSharedNotebook* share = m_context.State().ShareOfToken(token);
        if (!share)
            ThrowNotFound("SharedNotebook.id", token);
        const auto& users = m_context.State().users;
        const auto owner = users.find(share->ownerId);
        result = SharedNotebookRecord(*share, owner != users.end() ? owner->second : StandInUser());
    }

    void getNotebookShares(ShareRelationships& result, const std::string& token, const std::string&) override
    {
        m_context.Enter("getNotebookShares", &token);
        result = ShareRelationships();
    }

    void createLinkedNotebook(LinkedNotebook& result, const std::string& token, const LinkedNotebook& linked) override
    {
        const int32_t userId = m_context.Enter("createLinkedNotebook", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = linked;
        result.__set_guid(m_context.State().NewGuid());
        result.__set_updateSequenceNum(m_context.State().NextUsn(userId));
        m_context.State().createdLinkedNotebooks[userId].push_back(result);
    }

    // The owner and notebook a linked notebook record reaches: a share by
    // its global id, else a published notebook by its URI.
    std::pair<int32_t, std::string> OwnerOfLinked(const LinkedNotebook& linked)
    {
        const auto& state = m_context.State();
        for (const auto& [key, shared] : state.sharedNotebooks) {
            if (shared.ownerId != 0 && key == linked.sharedNotebookGlobalId)
                return {shared.ownerId, shared.notebookGuid};
        }
        for (const StandInPublicNotebook& published : state.publicNotebooks) {
            if (!linked.uri.empty() && published.uri == linked.uri)
                return {published.ownerId, published.notebookGuid};
        }
        ThrowNotFound("LinkedNotebook.uri", linked.uri);
    }

    bool PublishedNotebook(int32_t userId, const std::string& uri, Notebook& result)
    {
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        auto& state = m_context.State();
        for (const StandInPublicNotebook& published : state.publicNotebooks) {
            if (published.ownerId != userId || published.uri != uri)
                continue;
            for (const Notebook& notebook : state.sync[userId].notebooks) {
                if (notebook.guid == published.notebookGuid) {
                    result = notebook;
                    return true;
                }
            }
        }
        return false;
    }

    CCallContext& m_context;
};

class CUtilityHandler : public UtilityNull {
public:
    explicit CUtilityHandler(CCallContext& context) : m_context(context) {}

    void createNote(Note& result, const std::string& token, const Note& note, const ResourcesCreateRequest&) override
    {
        const int32_t userId = m_context.Enter("createNote", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        result = note;
        result.__set_guid(m_context.State().NewGuid());
        result.__set_updateSequenceNum(m_context.State().NextUsn(userId));
    }

    void associateOpenIDWithUser(const std::string& token, const OpenIdCredential& credential) override
    {
        const int32_t userId = m_context.Enter("associateOpenIDWithUser", &token);
        std::lock_guard<std::mutex> guard(m_context.State().lock);
        StandInUser& user = m_context.State().users.at(userId);
        if (!user.openIdToken.empty())
            ThrowUser(26, user.username);
        user.openIdToken = credential.tokenPayload;
    }

    void getCrossPromotionInfo(CrossPromotionInfo&, const std::string& token) override
    {
        m_context.Enter("getCrossPromotionInfo", &token);
    }

    void leaveWorkspace(const std::string& token, const std::string&) override
    {
        m_context.Enter("leaveWorkspace", &token);
    }

    // The workspace's GUID text is in the request body the log keeps.
    void sendWorkspaceViewedEvent(const std::string& token, const std::string&) override
    {
        m_context.Enter("sendWorkspaceViewedEvent", &token);
    }

private:
    CCallContext& m_context;
};

class CMessageStoreHandler : public MessageStoreNull {
public:
    explicit CMessageStoreHandler(CCallContext& context) : m_context(context) {}

    void getMessageSyncChunk(MessageSyncChunk& result, const std::string& token, const MessageSyncFilter&) override
    {
        m_context.Enter("getMessageSyncChunk", &token);
        result.__set_chunkHighEventId(0);
        result.__set_serviceHighEventId(0);
    }

private:
    CCallContext& m_context;
};

namespace {

// The method names of the calls in a body (as far as they can be read).
std::vector<std::string> MethodNamesOf(const std::string& body)
{
    std::vector<std::string> names;
    auto buffer = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(body.data())),
                                                  static_cast<uint32_t>(body.size()));
    TBinaryProtocol protocol(buffer);
    try {
        while (buffer->available_read() > 0) {
            std::string name;
            TMessageType type;
            int32_t seqid = 0;
            protocol.readMessageBegin(name, type, seqid);
            protocol.skip(apache::thrift::protocol::T_STRUCT);
            protocol.readMessageEnd();
            names.push_back(name);
        }
    } catch (const std::exception&) {
    }
    return names;
}

// The reply of one message with another method name.
std::string RenameReply(const std::string& reply)
{
    // Strict header: version and type (4), name length (4), name, seqid.
    if (reply.size() < 8)
        return reply;
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.data());
    const uint32_t length = (uint32_t(bytes[4]) << 24) | (uint32_t(bytes[5]) << 16) | (uint32_t(bytes[6]) << 8) | bytes[7];
    if (reply.size() < 8 + length)
        return reply;
    std::string name = reply.substr(8, length) + "Other";
    std::string renamed = reply.substr(0, 4);
    const uint32_t newLength = static_cast<uint32_t>(name.size());
    renamed += static_cast<char>(newLength >> 24);
    renamed += static_cast<char>(newLength >> 16);
    renamed += static_cast<char>(newLength >> 8);
    renamed += static_cast<char>(newLength);
    renamed += name;
    renamed += reply.substr(8 + length);
    return renamed;
}

std::unique_ptr<apache::thrift::TProcessor> ProcessorFor(Route route, CCallContext& context,
                                                          std::shared_ptr<void>& handlerHolder)
{
    switch (route) {
    case Route::UserStore: {
        auto handler = std::make_shared<CUserStoreHandler>(context);
        handlerHolder = handler;
        return std::make_unique<UserStoreProcessor>(handler);
    }
    case Route::NoteStore: {
        auto handler = std::make_shared<CNoteStoreHandler>(context);
        handlerHolder = handler;
        return std::make_unique<NoteStoreProcessor>(handler);
    }
    case Route::Utility: {
        auto handler = std::make_shared<CUtilityHandler>(context);
        handlerHolder = handler;
        return std::make_unique<UtilityProcessor>(handler);
    }
    case Route::MessageStore: {
        auto handler = std::make_shared<CMessageStoreHandler>(context);
        handlerHolder = handler;
        return std::make_unique<MessageStoreProcessor>(handler);
    }
    case Route::None:
    case Route::Macro:
        break;
    }
    return nullptr;
}

// Runs every call of the body; the replies concatenated.
std::string ProcessBody(CStandInService::CState& state, const RouteOf& route, const std::string& path,
                        const std::string& body, const std::vector<std::string>& methods)
{
    CCallContext context(state, route, path);
    std::shared_ptr<void> handler;
    const std::unique_ptr<apache::thrift::TProcessor> processor = ProcessorFor(route.route, context, handler);
    auto input = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(body.data())),
                                                 static_cast<uint32_t>(body.size()));
    auto inputProtocol = std::make_shared<TBinaryProtocol>(input);
    std::string replies;
    for (size_t index = 0; input->available_read() > 0; ++index) {
        auto output = std::make_shared<TMemoryBuffer>();
        auto outputProtocol = std::make_shared<TBinaryProtocol>(output);
        try {
            if (!processor->process(inputProtocol, outputProtocol, nullptr))
                break;
        } catch (const std::exception&) {
            break;
        }
        std::string reply = output->getBufferAsString();
        if (index < methods.size() && state.TakeWrongReplyName(methods[index]))
            reply = RenameReply(reply);
        replies += reply;
    }
    return replies;
}

void SendAll(int socket, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

std::string StandardReason(int status)
{
    return std::string(http::obsolete_reason(static_cast<http::status>(status)));
}

std::string StatusLine(int status, const std::string& reason)
{
    return "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " " + reason) + "\r\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// The service

CStandInService::CStandInService() : m_state(std::make_unique<CState>()) {}

CStandInService::~CStandInService()
{
    Stop();
}

bool CStandInService::Start()
{
    return Start(0);
}

bool CStandInService::Start(std::uint16_t port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    // A port given by hand can be taken again right after an earlier run.
    const int reuse = 1;
    if (port != 0)
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_stopping = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CStandInService::Stop()
{
    if (m_listener < 0)
        return;
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_threadsLock);
        for (const int socket : m_openSockets)
            ::shutdown(socket, SHUT_RDWR);
        threads.swap(m_connectionThreads);
    }
    for (std::thread& thread : threads)
        thread.join();
    ::close(m_listener);
    m_listener = -1;
}

void CStandInService::AcceptLoop()
{
    while (!m_stopping) {
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (m_stopping || (errno != EINTR && errno != ECONNABORTED))
                return;
            continue;
        }
        const std::uint64_t connectionId = ++m_connections;
        std::lock_guard<std::mutex> guard(m_threadsLock);
        m_openSockets.insert(socket);
        m_connectionThreads.emplace_back([this, socket, connectionId] { Serve(socket, connectionId); });
    }
}

struct CStandInService::ParsedRequest {
    http::request<http::string_body> message;
};

class CStandInService::CTlsContext {
public:
    CTlsContext() : context(asio::ssl::context::tls_server) {}
    asio::ssl::context context;
};

namespace {

template <class Stream>
bool ReadRequest(Stream& stream, beast::flat_buffer& buffer, CStandInService::ParsedRequest& request)
{
    beast::error_code error;
    http::request_parser<http::string_body> parser;
    parser.body_limit(512u * 1024 * 1024);
    http::read(stream, buffer, parser, error);
    if (error)
        return false;
    request.message = parser.release();
    return true;
}

}  // namespace

void CStandInService::Serve(int socket, std::uint64_t connectionId)
{
    asio::io_context io;
    asio::ip::tcp::socket tcp(io);
    beast::error_code error;
    tcp.assign(asio::ip::tcp::v4(), socket, error);
    beast::flat_buffer buffer;
    if (!error && m_tls) {
        asio::ssl::stream<asio::ip::tcp::socket&> tls(tcp, m_tls->context);
        tls.handshake(asio::ssl::stream_base::server, error);
        if (!error)
            ServeRequests(
                socket, connectionId, [&](ParsedRequest& request) { return ReadRequest(tls, buffer, request); },
                [&](const std::string& bytes) {
                    beast::error_code ignored;
                    asio::write(tls, asio::buffer(bytes), ignored);
                });
    } else if (!error) {
        ServeRequests(
            socket, connectionId, [&](ParsedRequest& request) { return ReadRequest(tcp, buffer, request); },
            [socket](const std::string& bytes) { SendAll(socket, bytes); });
    }
    {
        std::lock_guard<std::mutex> guard(m_threadsLock);
        m_openSockets.erase(socket);
    }
    tcp.close(error);
}

namespace {

// The GUID of a huge-resource download, "<web API prefix>res/<guid>" (the
// prefix "/shard/<shard>/"); none for any other path.
std::optional<std::string> ResourceDownloadGuid(const std::string& path)
{
    const std::string marker = "/res/";
    const size_t at = path.rfind(marker);
    if (path.rfind("/shard/", 0) != 0 || at == std::string::npos)
        return std::nullopt;
    const std::string guid = path.substr(at + marker.size());
    if (guid.empty() || guid.find('/') != std::string::npos)
        return std::nullopt;
    return guid;
}

// The answer of a huge-resource download: the data body to a request whose
// "Auth" header carries a known token.
void AnswerResourceDownload(CStandInService::CState& state, const std::string& guid, const StandInRequest& request,
                            int& status, std::string& reason, std::string& contentType, std::string& body)
{
    std::lock_guard<std::mutex> guard(state.lock);
    const std::string token = request.Header("Auth");
    contentType = "text/plain";
    if (token.empty() || state.tokens.find(token) == state.tokens.end()) {
        status = 401;
        reason = "Unauthorized";
        body = "no valid Auth header";
        return;
    }
    for (const Resource& resource : state.resources) {
        if (resource.guid == guid && resource.data.__isset.body) {
            contentType = resource.mime.empty() ? "application/octet-stream" : resource.mime;
            body = resource.data.body;
            return;
        }
    }
    status = 404;
    reason = "Not Found";
    body = "no such resource";
}

}  // namespace

void CStandInService::ServeRequests(int socket, std::uint64_t connectionId,
                                    const std::function<bool(ParsedRequest&)>& read,
                                    const std::function<void(const std::string&)>& send)
{
    while (!m_stopping) {
        ParsedRequest parsed;
        if (!read(parsed))
            break;
        const http::request<http::string_body>& request = parsed.message;

        StandInRequest record;
        record.connectionId = connectionId;
        record.path = std::string(request.target());
        for (const auto& field : request)
            record.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        record.body = request.body();
        record.methods = MethodNamesOf(record.body);
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            m_state->requests.push_back(record);
        }

        const RouteOf route = ParseRoute(record.path);
        const std::optional<CState::HttpFaultEntry> fault = m_state->TakeHttpFault(record.path);
        if (fault && fault->fault.kind == StandInHttpFault::Kind::Reset) {
            // An abortive close: the client sees the connection reset.
            linger hard{1, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }

        int status = 200;
        std::string reason = "OK";
        std::string contentType = "application/x-thrift";
        std::string body;
        const std::optional<std::string> resourceGuid = ResourceDownloadGuid(record.path);
        if (resourceGuid && request.method() == http::verb::get) {
            AnswerResourceDownload(*m_state, *resourceGuid, record, status, reason, contentType, body);
        } else if (route.route == Route::None || request.method() != http::verb::post) {
            status = 404;
            reason = "Not Found";
            contentType = "text/plain";
            body = "no such service";
        } else if (route.route == Route::Macro) {
            std::lock_guard<std::mutex> guard(m_state->lock);
            const auto answer = m_state->macroAnswers.find(record.path);
            if (answer == m_state->macroAnswers.end()) {
                status = 404;
                reason = "Not Found";
                contentType = "text/plain";
                body = "no such service";
            } else {
                status = answer->second.status;
                reason = StandardReason(status);
                contentType = answer->second.contentType;
                body = answer->second.body;
            }
        } else if (!(fault && fault->fault.kind == StandInHttpFault::Kind::Answer && fault->fault.body)) {
            body = ProcessBody(*m_state, route, record.path, record.body, record.methods);
        }
        if (fault && fault->fault.kind == StandInHttpFault::Kind::Answer) {
            status = fault->fault.status;
            reason = fault->fault.reason;
            contentType = fault->fault.contentType;
            if (fault->fault.body)
                body = *fault->fault.body;
        }

        std::string head = StatusLine(status, reason);
        if (!contentType.empty())
            head += "Content-Type: " + contentType + "\r\n";
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        if (fault && fault->fault.kind == StandInHttpFault::Kind::Answer) {
            for (const auto& [name, value] : fault->fault.headers)
                head += name + ": " + value + "\r\n";
        }
        const bool keepAlive = request.keep_alive();
        head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (fault && fault->fault.kind == StandInHttpFault::Kind::CutBody) {
            send(head + body.substr(0, std::min(fault->fault.cutAfter, body.size())));
            ::shutdown(socket, SHUT_WR);
            break;
        }
        send(head + body);
        if (!keepAlive)
            break;
    }
}

bool CStandInService::StartTls(const TestCertificate& certificate)
{
    auto tls = std::make_unique<CTlsContext>();
    beast::error_code error;
    tls->context.use_certificate_chain(asio::buffer(certificate.certificatePem), error);
    if (!error)
        tls->context.use_private_key(asio::buffer(certificate.privateKeyPem), asio::ssl::context::pem, error);
    if (error)
        return false;
    m_tls = std::move(tls);
    return Start();
}

void CStandInService::SetMacroAnswer(const std::string& path, const StandInMacroAnswer& answer)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->macroAnswers[path] = answer;
}

// ---------------------------------------------------------------------------
// Model, faults and journal

void CStandInService::AddUser(const StandInUser& user)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->users[user.id] = user;
    CState::TokenInfo account{user.id, {user.shardId}};
    // The account's own token is also accepted on its business's shard.
    if (!user.businessShardId.empty())
        account.shards.insert(user.businessShardId);
    m_state->tokens[user.authToken] = account;
    if (!user.businessAuthToken.empty())
        m_state->tokens[user.businessAuthToken] = CState::TokenInfo{user.id, {user.businessShardId}};
}

void CStandInService::AddSharedNotebook(const StandInSharedNotebook& notebook)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->sharedNotebooks[notebook.shareKey] = notebook;
    m_state->tokens[notebook.authToken] = CState::TokenInfo{notebook.ownerId, {notebook.shardId}};
}

void CStandInService::AddNoteContent(const std::string& guid, const std::string& content)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->noteContents[guid] = content;
}

void CStandInService::AddNote(const Note& note, const std::string& content)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->noteContents[note.guid] = content;
    Note stored = note;
    for (Resource& resource : stored.resources) {
        auto known = std::find_if(m_state->resources.begin(), m_state->resources.end(),
                                  [&](const Resource& r) { return r.guid == resource.guid; });
        if (known != m_state->resources.end())
            *known = resource;
        else
            m_state->resources.push_back(resource);
    }
    m_state->notes[note.guid] = stored;
}

void CStandInService::AddResource(const Resource& resource)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    for (Resource& known : m_state->resources) {
        if (known.guid == resource.guid) {
            known = resource;
            return;
        }
    }
    m_state->resources.push_back(resource);
}

void CStandInService::ExpireToken(const std::string& token)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->expiredTokens.insert(token);
}

bool CStandInService::IsTokenValid(const std::string& token) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->tokens.count(token) != 0 && m_state->expiredTokens.count(token) == 0;
}

void CStandInService::SetClock(const StandInClock& clock)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->clock = clock;
}

void CStandInService::RequireConsumer(const std::string& key, const std::string& secret)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->consumer = std::make_pair(key, secret);
}

void CStandInService::SetOpenIdAccountName(const std::string& accountName)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->openIdAccountName = accountName;
}

void CStandInService::EndBusinessMembership(int32_t userId)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->endedMemberships.insert(userId);
}

std::vector<std::string> CStandInService::PendingSecondFactorTokens() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->pendingTokenOrder;
}

void CStandInService::SetCheckVersionAnswer(bool accepted)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->checkVersionAnswer = accepted;
}

int CStandInService::CheckVersionCount() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->checkVersionCount;
}

std::string CStandInService::LastCheckVersionArguments() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->checkVersionArguments;
}

std::vector<Tag> CStandInService::TagsOf(int32_t userId) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    const auto found = m_state->tags.find(userId);
    return found == m_state->tags.end() ? std::vector<Tag>() : found->second;
}

std::vector<int64_t> CStandInService::ExpungedSharedNotebookIds() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->expungedSharedNotebookIds;
}

void CStandInService::InjectHttpFault(const std::string& path, const StandInHttpFault& fault, int times)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->httpFaults.push_back({path, fault, times});
}

void CStandInService::InjectException(const std::string& method, std::function<void()> thrower, int times)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->exceptions[method].emplace_back(std::move(thrower), times);
}

void CStandInService::InjectWrongReplyName(const std::string& method, int times)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->wrongReplyNames[method] += times;
}

std::vector<StandInRequest> CStandInService::Requests() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->requests;
}

std::vector<StandInCall> CStandInService::Calls() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->calls;
}

std::vector<StandInCall> CStandInService::CallsOf(const std::string& method) const
{
    std::vector<StandInCall> matching;
    for (const StandInCall& call : Calls()) {
        if (call.method == method)
            matching.push_back(call);
    }
    return matching;
}

void CStandInService::SetBootstrapInfo(const BootstrapInfo& info)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->bootstrapInfo = info;
}

std::vector<std::string> CStandInService::BootstrapLocales() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->bootstrapLocales;
}

void CStandInService::SetAccountLimits(const AccountLimits& limits)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->accountLimits = limits;
}

std::vector<AccountLimitsRequest> CStandInService::AccountLimitsRequests() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->accountLimitsRequests;
}

// ---------------------------------------------------------------------------
// The account's sync model.

namespace {

// The 16 bytes of the MD5 digest of `bytes`, as the service's hashes are.
std::string Md5Digest(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// The item of that GUID replaced by `item` at the next USN, or `item` added.
template <class Item>
std::string PutVersion(CStandInService::CState& state, int32_t userId, std::vector<Item>& items, Item item)
{
    if (item.guid.empty())
        item.__set_guid(state.NewGuid());
    item.__set_updateSequenceNum(state.NextUsn(userId));
    const auto found = std::find_if(items.begin(), items.end(), [&](const Item& other) { return other.guid == item.guid; });
    if (found != items.end())
        *found = item;
    else
        items.push_back(item);
    return item.guid;
}

}  // namespace

std::string CStandInService::PutNotebook(int32_t userId, Notebook notebook)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return PutVersion(*m_state, userId, m_state->sync[userId].notebooks, std::move(notebook));
}

std::string CStandInService::PutTag(int32_t userId, Tag tag)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return PutVersion(*m_state, userId, m_state->tags[userId], std::move(tag));
}

std::string CStandInService::PutNote(int32_t userId, Note note, const std::string& content)
{
    note.__set_contentHash(Md5Digest(content));
    note.__set_contentLength(static_cast<int32_t>(content.size()));
    std::string guid;
    Note metadata;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        guid = PutVersion(*m_state, userId, m_state->sync[userId].notes, std::move(note));
        metadata = *std::find_if(m_state->sync[userId].notes.begin(), m_state->sync[userId].notes.end(),
                                 [&](const Note& stored) { return stored.guid == guid; });
    }
    AddNote(metadata, content);
    return guid;
}

std::string CStandInService::PutSearch(int32_t userId, SavedSearch search)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return PutVersion(*m_state, userId, m_state->sync[userId].searches, std::move(search));
}

void CStandInService::PutPreference(int32_t userId, const std::string& name, const std::vector<std::string>& values)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    quillbox::orbis::Preferences& preferences = m_state->sync[userId].preferences;
    preferences.preferences[name] = values;
    preferences.__isset.preferences = true;
    preferences.__set_updateSequenceNum(m_state->NextUsn(userId));
}

void CStandInService::ExpungeItem(int32_t userId, const std::string& guid)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    StandInAccountSync& account = m_state->sync[userId];
    const auto hasGuid = [&](const auto& item) { return item.guid == guid; };
    StandInExpunge expunge;
    if (std::erase_if(account.notebooks, hasGuid) != 0)
        expunge.kind = StandInExpunge::Kind::Notebook;
    else if (std::erase_if(m_state->tags[userId], hasGuid) != 0)
        expunge.kind = StandInExpunge::Kind::Tag;
    else if (std::erase_if(account.searches, hasGuid) != 0)
        expunge.kind = StandInExpunge::Kind::Search;
    else
        return;
    expunge.guid = guid;
    expunge.usn = m_state->NextUsn(userId);
    account.expunged.push_back(expunge);
}

void CStandInService::SetFullSyncBefore(int32_t userId, int64_t milliseconds)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->sync[userId].fullSyncBefore = milliseconds;
}

void CStandInService::SetUploaded(int32_t userId, int64_t bytes, int32_t devicesUsed)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->sync[userId].uploaded = bytes;
    m_state->sync[userId].currentDevicesUsed = devicesUsed;
}

void CStandInService::SetUserMaxMessageEventId(int32_t userId, int64_t eventId)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->sync[userId].userMaxMessageEventId = eventId;
}

SyncState CStandInService::SyncStateOf(int32_t userId) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->SyncStateOf(userId);
}

std::vector<Notebook> CStandInService::NotebooksOf(int32_t userId) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->sync[userId].notebooks;
}

std::vector<SavedSearch> CStandInService::SearchesOf(int32_t userId) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->sync[userId].searches;
}

std::vector<StandInChunkRequest> CStandInService::ChunkRequests() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->chunkRequests;
}

void CStandInService::SetTimeZoneAnswer(const std::vector<TimeZone>& zones)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->timeZoneAnswer = zones;
}

std::vector<TimeZoneSpec> CStandInService::TimeZoneQueries() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->timeZoneQueries;
}

std::vector<std::pair<int32_t, std::string>> CStandInService::UserSettings() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->userSettings;
}

// ---- the upload's model ----

std::vector<Note> CStandInService::NotesOf(int32_t userId) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    const auto found = m_state->uploadedNotes.find(userId);
    return found == m_state->uploadedNotes.end() ? std::vector<Note>() : found->second;
}

void CStandInService::SetCountLimit(int32_t userId, const std::string& kind, int limit)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->countLimits[{userId, kind}] = limit;
}

// ---- linked notebooks ----

void CStandInService::AddPublicNotebook(const StandInPublicNotebook& notebook)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->publicNotebooks.push_back(notebook);
}

std::vector<StandInLinkedChunkRequest> CStandInService::LinkedChunkRequests() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->linkedChunkRequests;
}

void CStandInService::PutLinkedNotebook(int32_t userId, const LinkedNotebook& linked)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->createdLinkedNotebooks[userId].push_back(linked);
}

std::vector<LinkedNotebook> CStandInService::CreatedLinkedNotebooks(int32_t userId) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    const auto found = m_state->createdLinkedNotebooks.find(userId);
    return found == m_state->createdLinkedNotebooks.end() ? std::vector<LinkedNotebook>() : found->second;
}

}  // namespace coralink::testing
