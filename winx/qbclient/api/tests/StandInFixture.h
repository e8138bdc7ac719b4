#pragma once
// What the tests of the service connections share: the stand-in service
// with one account (shard s1, business on shard b1, a notebook shared from
// shard s2), a token provider with the account's fixed tokens, a note
// database of fixed facts, and the sync log's lines collected.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/wire/TransportPool.h"

#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/sync/base/SyncAnalyticsLog.h"
#include "qbclient/sync/base/NoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "testing/service/StandInService.h"

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace standin_test {

inline constexpr const char* kAccountToken = "S=s1:U=1:token-of-the-account";
inline constexpr const char* kBusinessToken = "S=b1:U=1:token-of-the-business";
inline constexpr const char* kSharedToken = "S=s2:token-of-the-shared-notebook";
inline constexpr const char* kShareKey = "share-key-of-the-notebook";
inline constexpr UINT kLinkedNotebookUid = 77;

// Collects the sync log's lines, without their time and id prefix.
class CSyncLogLines : public qbsync::ISyncLogCallback {
public:
    CSyncLogLines() { qbsync::GetSyncLog()->SetCallback(this); }
    ~CSyncLogLines() { qbsync::GetSyncLog()->SetCallback(nullptr); }

    void Log(int level, const char16_t* text) override { SetStatusAndLog(0, level, text); }
    void SetStatusAndLog(int, int level, const char16_t* text) override
    {
        std::string line = CString(text).ToUtf8();
        // "hh:mm:ss.mmm [LEVEL  ] [pid] [tid] n% message"
        const size_t percent = line.find("% ");
        if (percent != std::string::npos)
            line = line.substr(percent + 2);
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back({level, line});
    }
    void SetStatus(int) override {}
    void SetProgress(std::uintptr_t, unsigned, unsigned) override {}
    void Dump(const char16_t*, const char16_t*) override {}
    int GetLogLevel() override { return qbsync::SYNC_LOG_DEBUG; }

    std::vector<std::string> Lines(int level) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> lines;
        for (const auto& [lineLevel, text] : m_lines) {
            if (lineLevel == level)
                lines.push_back(text);
        }
        return lines;
    }
    std::vector<std::string> Errors() const { return Lines(qbsync::SYNC_LOG_ERROR); }
    bool HasLine(int level, const std::string& text) const
    {
        const auto lines = Lines(level);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    bool AnyLineContains(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const auto& line) { return line.second.find(text) != std::string::npos; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<int, std::string>> m_lines;
};

// The account layer's part, with fixed tokens and records.
class CFixedTokenProvider : public qbsync::IAuthTokenProvider {
public:
    std::string accountToken = kAccountToken;
    std::string businessToken = kBusinessToken;
    quillbox::orbis::User accountUser;
    quillbox::orbis::User businessUser;
    bool authenticated = true;
    int lastAuthErrorKind = 0;

    CFixedTokenProvider()
    {
        accountUser.__set_id(1);
        accountUser.__set_username("alice");
        accountUser.__set_shardId("s1");
        businessUser.__set_id(1);
        businessUser.__set_username("alice@business");
        businessUser.__set_shardId("b1");
    }

    std::string GetAuthToken() const override { return accountToken; }
    std::string GetAccountAuthToken() const override { return accountToken; }
    std::string GetBusinessAuthToken() const override { return businessToken; }
    void GetAccountUser(quillbox::orbis::User& user) const override { user = accountUser; }
    void GetBusinessUser(quillbox::orbis::User& user) const override { user = businessUser; }
    int GetLastAuthErrorKind() const override { return lastAuthErrorKind; }
    CString GetAccountDescription() const override { return u"alice"; }
    bool EnsureAuthenticated(qbsync::INoteDatabase*) override { return authenticated; }
    bool EnsureBusinessAuthenticated(qbsync::INoteDatabase*) override { return authenticated; }
    bool AuthenticateToSharedNotebook(qbsync::INoteDatabase*, UINT, quillbox::orbis::AuthenticationResult& result,
                                      qbsync::CNoteStoreClient* client) override
    {
        if (client) {
            client->authenticateToSharedNotebook(result, kShareKey);
            return true;
        }
        qbsync::CNoteStoreClient own;
        own.CreateNoteStoreClient("s2", false);
        own.authenticateToSharedNotebook(result, kShareKey);
        return true;
    }
};

// The facts of the note database the connections read.
class CFixedNoteDatabase : public qbsync::INoteDatabase {
public:
    CString businessName = u"Acme";
    UINT businessId = 5;
    std::map<UINT, CString> linkedShards{{kLinkedNotebookUid, u"s2"}};
    std::vector<UINT> businessNotebooks;

    CString GetBusinessName() override { return businessName; }
    UINT GetBusinessId() override { return businessId; }
    CString GetItemNameString(UINT uid, bool) override { return uid == kLinkedNotebookUid ? u"Recipes" : u""; }
    CString GetLinkedNotebookUserName(UINT) override { return u"bob"; }
    CString GetLinkedNotebookShardId(UINT uid) override
    {
        const auto found = linkedShards.find(uid);
        return found == linkedShards.end() ? CString() : found->second;
    }
    bool IsBusinessNotebook(UINT uid) override
    {
        return std::find(businessNotebooks.begin(), businessNotebooks.end(), uid) != businessNotebooks.end();
    }
    bool GetAttachmentShardId(const GUID&, CString& shardId) override
    {
        shardId = u"s2";
        return true;
    }
    CString GetSyncUserName() override { return u"alice"; }
};

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        coralink::testing::StandInUser alice;
        alice.id = 1;
        alice.username = "alice";
        alice.password = "correct horse";
        alice.shardId = "s1";
        alice.authToken = kAccountToken;
        alice.businessId = 5;
        alice.businessName = "Acme";
        alice.businessShardId = "b1";
        alice.businessAuthToken = kBusinessToken;
        service.AddUser(alice);
        service.AddSharedNotebook({kShareKey, "s2", kSharedToken, 42, 0, {}});
        qbsync::SyncContext().SetHost(service.Host() + ":" + std::to_string(service.Port()));
        qbsync::SetAuthTokenProvider(provider);
    }
    void TearDown() override
    {
        qbsync::SetAuthTokenProvider(nullptr);
        service.Stop();
    }

    // The paths of the requests the stand-in received, in order.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : service.Requests())
            paths.push_back(request.path);
        return paths;
    }

    coralink::testing::CStandInService service;
    std::shared_ptr<CFixedTokenProvider> provider = std::make_shared<CFixedTokenProvider>();
    CFixedNoteDatabase database;
    CSyncLogLines log;
};

// A delegate that runs a function on the client.
template <class Delegate, class Client>
class CFunctionDelegate : public Delegate {
public:
    explicit CFunctionDelegate(std::function<bool(Client&)> run) : m_run(std::move(run)) {}
    bool Execute(Client& client) override
    {
        ++executed;
        return m_run(client);
    }
    int executed = 0;

private:
    std::function<bool(Client&)> m_run;
};

// Records the reports of the sync analytics log, and how many lines the
// block profile file held at each report.
class CAnalyticsRecorder : public qbsync::ISyncAnalyticsLogCallback {
public:
    explicit CAnalyticsRecorder(std::string profilePath) : m_profilePath(std::move(profilePath)) {}
    std::vector<std::string> reports;
    size_t profileLinesAtReport = 99;

    void Record(const char* kind, const CString& service, const CString& method)
    {
        reports.push_back(std::string(kind) + " " + service.ToUtf8() + " " + method.ToUtf8());
        std::ifstream file(m_profilePath);
        profileLinesAtReport = 0;
        for (std::string line; std::getline(file, line);)
            ++profileLinesAtReport;
    }
    void OnTTransportException(const CString& s, const CString& m,
                               const apache::thrift::transport::TTransportException&) override
    {
        Record("transport", s, m);
    }
    void OnTProtocolException(const CString& s, const CString& m,
                              const apache::thrift::protocol::TProtocolException&) override
    {
        Record("protocol", s, m);
    }
    void OnTApplicationException(const CString& s, const CString& m,
                                 const apache::thrift::TApplicationException&) override
    {
        Record("application", s, m);
    }
    void OnOrbisUserException(const CString& s, const CString& m, const quillbox::orbis::OrbisUserException&) override
    {
        Record("user", s, m);
    }
    void OnOrbisSystemException(const CString& s, const CString& m, const quillbox::orbis::OrbisSystemException&) override
    {
        Record("system", s, m);
    }
    void OnOrbisNotFoundException(const CString& s, const CString& m, const quillbox::orbis::OrbisNotFoundException&) override
    {
        Record("notFound", s, m);
    }
    void OnTException(const CString& s, const CString& m, const apache::thrift::TException&) override
    {
        Record("other", s, m);
    }

private:
    std::string m_profilePath;
};

using CNoteStoreRun = CFunctionDelegate<qbsync::CNoteStoreClientDelegate, qbsync::CNoteStoreClient>;

}  // namespace standin_test
