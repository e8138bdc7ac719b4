#pragma once
// The local stand-in of the Orbis service for tests: an HTTP/1.1 keep-alive
// server on 127.0.0.1 (a free port), routing by path to the generated
// processors of the four stores:
//
//   /orbis/user                    UserStore
//   /orbis/note/<shard>            NoteStore
//   /shard/<shard>/utility         Utility
//   /utility                       Utility (no shard)
//   /shard/<shard>/messagestore    MessageStore
//   /third/...                     the macro service's JSON queries: the
//                                  answer set for the path (SetMacroAnswer),
//                                  else 404
//
// A POST body may hold several calls (a batch); the processor runs until
// the body is used up and all replies go back in one body, as
// "application/x-thrift". Every call checks its token (unknown:
// OrbisUserException INVALID_AUTH "authenticationToken"; expired:
// AUTH_EXPIRED) and the shard it reached (a token used on a shard where it
// is not valid: PERMISSION_DENIED "authenticationToken").
//
// State lives in memory: users with their tokens and shards, business
// membership, shared notebooks, tags, notebooks, note contents and one
// update counter per user. Tests read a journal of every request (path,
// headers, body, TCP connection, Thrift method names) and of every call
// (method, token, shard), and inject faults: HTTP answers (status, reason,
// content type, body), a connection reset, a cut body, a wrong reply name,
// and chosen exceptions thrown by a method.

#include "testing/TestCertificateAuthority.h"

#include "qbclient/api/orbis/Types_types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace coralink::testing {

struct StandInUser {
    int32_t id = 0;
    std::string username;
    std::string password;
    std::string shardId;
    // The long-session token the account signs in with.
    std::string authToken;
    // Set for a member of a business.
    int32_t businessId = 0;
    std::string businessName;
    std::string businessShardId;
    std::string businessAuthToken;
    int32_t businessRole = 1;
    // How the login signs in (getClLoginInfo): 5 password, 6 single sign-on.
    int32_t loginStatus = 5;
    // Set: a sign-in answers "second factor required" with a pending
    // token, and completeTwoFactorAuthentication wants this code.
    std::string twoFactorCode;
    std::string twoFactorHint;
    // Other ways in: a single-sign-on token, an OpenID token payload, a
    // token of the WeChat page.
    std::string ssoToken;
    std::string openIdToken;
    std::string weChatToken;
};

// The clock of the business token answers: currentTime is the service's
// now (0: the real clock), expiration lies `businessTokenLifetimeMs` after it.
struct StandInClock {
    int64_t currentTime = 0;
    int64_t businessTokenLifetimeMs = 24LL * 3600 * 1000;
};

// A notebook another account shares, reached through its share key.
struct StandInSharedNotebook {
    std::string shareKey;
    std::string shardId;     // where it lives
    std::string authToken;   // what authenticateToSharedNotebook gives
    int64_t sharedNotebookId = 0;
    // The owner and the owner's notebook shared: the token opens that
    // notebook of the owner's account (its chunks hold nothing else). 0: an
    // owner the model does not hold.
    int32_t ownerId = 0;
    std::string notebookGuid;
};

// A notebook its owner published, reached by the owner's id and its URI.
struct StandInPublicNotebook {
    int32_t ownerId = 0;
    std::string uri;
    std::string notebookGuid;
};

// One getLinkedNotebookSyncChunk request as the service received it.
struct StandInLinkedChunkRequest {
    std::string uri;
    std::string sharedNotebookGlobalId;
    int32_t afterUSN = 0;
    int32_t maxEntries = 0;
    bool fullSyncOnly = false;
};

struct StandInRequest {
    std::uint64_t connectionId = 0;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The Thrift method names of the calls in the body, in order.
    std::vector<std::string> methods;

    std::string Header(const std::string& name) const;
};

struct StandInCall {
    std::string method;
    std::string token;
    std::string shardId;  // of the path; empty for the user store and /utility
    std::string path;
};

// An answer that replaces the service's for a request.
struct StandInHttpFault {
    enum class Kind {
        Answer,    // status, reason, content type and body as given
        Reset,     // the connection is reset (RST) instead of an answer
        CutBody,   // the service's answer, its body cut after `cutAfter` bytes, then the connection closes
    };
    Kind kind = Kind::Answer;
    int status = 200;
    std::string reason = "OK";
    std::string contentType = "application/x-thrift";
    // Empty for an Answer: the service's own reply body.
    std::optional<std::string> body;
    // More header lines of an Answer ("Location" of a redirect).
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t cutAfter = 0;
};

// The answer of a macro-service path.
struct StandInMacroAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

// One getFilteredSyncChunk request as the service received it.
struct StandInChunkRequest {
    int32_t afterUSN = 0;
    int32_t maxEntries = 0;
    quillbox::orbis::SyncChunkFilter filter;
};

class CStandInService {
public:
    CStandInService();
    ~CStandInService();
    CStandInService(const CStandInService&) = delete;
    CStandInService& operator=(const CStandInService&) = delete;

    // Listens on 127.0.0.1 on a free port; false when that failed.
    bool Start();
    // The same with TLS: every connection is served under `certificate`
    // (see TestCertificateAuthority.h and HttpTestTrust.h for the client's
    // side). False when the certificate or the port cannot be used.
    bool StartTls(const TestCertificate& certificate);
    // Listens on that port of 127.0.0.1 (0: a free one).
    bool Start(std::uint16_t port);
    void Stop();
    std::uint16_t Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1"; }

    // ---- the model ----
    void AddUser(const StandInUser& user);
    void AddSharedNotebook(const StandInSharedNotebook& notebook);
    void AddNoteContent(const std::string& guid, const std::string& content);
    // A resource of a note, found by getResourceByHash through its note GUID
    // and data.bodyHash (an unknown hash: OrbisNotFoundException "Resource"
    // with the hash in lower-case hexadecimal) and by the other resource
    // calls through its GUID. The bodies are answered as given; a resource
    // of a known GUID replaces the earlier one.
    void AddResource(const quillbox::orbis::Resource& resource);
    // A note for the note download (getNoteWithResultSpec,
    // getEnhancedNoteContent): its content, and its resources with their
    // bodies, as AddNoteContent and AddResource keep them.
    void AddNote(const quillbox::orbis::Note& note, const std::string& content);
    void ExpireToken(const std::string& token);
    // Whether the token is still accepted (a revoked one is not).
    bool IsTokenValid(const std::string& token) const;
    void SetClock(const StandInClock& clock);
    // What a POST to a "/third/" path answers from now on.
    void SetMacroAnswer(const std::string& path, const StandInMacroAnswer& answer);
    // Set: authenticateLongSessionV2 refuses other consumer credentials
    // (INVALID_AUTH "consumerKey" / "consumerSecret").
    void RequireConsumer(const std::string& key, const std::string& secret);
    // The account an unknown OpenID identity is said to belong to
    // (authenticateLongSessionV2: code 24 naming it); empty: no account
    // (code 25).
    void SetOpenIdAccountName(const std::string& accountName);
    // The membership of the user in its business ends
    // (authenticateToBusiness: PERMISSION_DENIED "Business").
    void EndBusinessMembership(int32_t userId);
    // The pending second-factor tokens handed out, oldest first.
    std::vector<std::string> PendingSecondFactorTokens() const;
    // The answer of checkVersion (true by default) and how often it was asked.
    void SetCheckVersionAnswer(bool accepted);
    int CheckVersionCount() const;
    // The arguments of the last checkVersion: client name, major, minor.
    std::string LastCheckVersionArguments() const;
    std::vector<quillbox::orbis::Tag> TagsOf(int32_t userId) const;
    // The answer of getCLBootstrapInfo (no profiles by default) and the
    // locales it was asked with, oldest first.
    void SetBootstrapInfo(const quillbox::orbis::BootstrapInfo& info);
    std::vector<std::string> BootstrapLocales() const;
    // The answer of getAccountLimitsV2 (no field set by default) and the
    // requests it was asked with, oldest first.
    void SetAccountLimits(const quillbox::orbis::AccountLimits& limits);
    std::vector<quillbox::orbis::AccountLimitsRequest> AccountLimitsRequests() const;
    std::vector<int64_t> ExpungedSharedNotebookIds() const;

    // ---- the account's sync model (its rules in README.md) ----
    // Stores the item as its newest version at the user's next USN (a new
    // GUID when it has none; an item of the same GUID is replaced). The GUID.
    std::string PutNotebook(int32_t userId, quillbox::orbis::Notebook notebook);
    std::string PutTag(int32_t userId, quillbox::orbis::Tag tag);
    std::string PutSearch(int32_t userId, quillbox::orbis::SavedSearch search);
    // A note with its content and its resources' bodies, as AddNote keeps
    // them; the chunks carry it at its USN as metadata: no content, its
    // resources' data, recognition and alternate data by size and hash.
    // Fills contentHash and contentLength.
    std::string PutNote(int32_t userId, quillbox::orbis::Note note, const std::string& content);
    // Sets one preference; the preferences take the next USN.
    void PutPreference(int32_t userId, const std::string& name, const std::vector<std::string>& values);
    // Removes the notebook, tag or saved search of that GUID and records
    // its expunge at the user's next USN.
    void ExpungeItem(int32_t userId, const std::string& guid);
    void SetFullSyncBefore(int32_t userId, int64_t milliseconds);
    void SetUploaded(int32_t userId, int64_t bytes, int32_t devicesUsed);
    // The newest message event of the user (0: not in the sync state).
    void SetUserMaxMessageEventId(int32_t userId, int64_t eventId);
    // What getSyncState answers now.
    quillbox::orbis::SyncState SyncStateOf(int32_t userId) const;
    std::vector<quillbox::orbis::Notebook> NotebooksOf(int32_t userId) const;
    std::vector<quillbox::orbis::SavedSearch> SearchesOf(int32_t userId) const;
    std::vector<StandInChunkRequest> ChunkRequests() const;
    // What findTimeZones answers (empty by default) and what it was asked.
    void SetTimeZoneAnswer(const std::vector<quillbox::orbis::TimeZone>& zones);
    std::vector<quillbox::orbis::TimeZoneSpec> TimeZoneQueries() const;
    // The updateUserSetting calls: setting number and value, in order.
    std::vector<std::pair<int32_t, std::string>> UserSettings() const;

    // ---- the upload's model ----
    // The notes created and updated through the note store, in creation
    // order, each as its latest version.
    std::vector<quillbox::orbis::Note> NotesOf(int32_t userId) const;
    // The most notebooks, tags or saved searches ("Notebook", "Tag",
    // "SavedSearch") the user may have: a create beyond it is refused with
    // LIMIT_REACHED and the kind as parameter.
    void SetCountLimit(int32_t userId, const std::string& kind, int limit);

    // ---- linked notebooks (StandInLinked.cpp) ----
    void AddPublicNotebook(const StandInPublicNotebook& notebook);
    std::vector<StandInLinkedChunkRequest> LinkedChunkRequests() const;
    // A linked notebook of the user's account, as if the user had joined it.
    void PutLinkedNotebook(int32_t userId, const quillbox::orbis::LinkedNotebook& linked);
    // The linked notebooks the user created (joined), in order; listed by
    // listLinkedNotebooks after those of the shares.
    std::vector<quillbox::orbis::LinkedNotebook> CreatedLinkedNotebooks(int32_t userId) const;

    // ---- faults; each applies to the next `times` matching requests/calls ----
    // Requests whose path is `path` (any path when empty).
    void InjectHttpFault(const std::string& path, const StandInHttpFault& fault, int times = 1);
    // The method throws what `thrower` throws instead of answering.
    void InjectException(const std::string& method, std::function<void()> thrower, int times = 1);
    // The reply of the method carries another method name.
    void InjectWrongReplyName(const std::string& method, int times = 1);

    // ---- the journal ----
    std::vector<StandInRequest> Requests() const;
    std::vector<StandInCall> Calls() const;
    std::vector<StandInCall> CallsOf(const std::string& method) const;
    // The TCP connections accepted so far.
    std::uint64_t ConnectionCount() const { return m_connections.load(); }

    class CState;
    struct ParsedRequest;
    class CTlsContext;

private:
    void AcceptLoop();
    void Serve(int socket, std::uint64_t connectionId);
    // The request loop of one connection over its way of reading a request
    // (false: the connection ended) and of sending bytes.
    void ServeRequests(int socket, std::uint64_t connectionId,
                       const std::function<bool(ParsedRequest&)>& read,
                       const std::function<void(const std::string&)>& send);
    std::unique_ptr<CTlsContext> m_tls;

    std::unique_ptr<CState> m_state;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_connections{0};
    std::thread m_acceptThread;
    std::mutex m_threadsLock;
    std::vector<std::thread> m_connectionThreads;
    std::set<int> m_openSockets;
};

}  // namespace coralink::testing
