// syncDatabase: the service host and user of the database, the sign-in with
// console prompts, and the sync run.

#include "qbscript/QBScript.h"

#include "qbscript/QBScriptCmd.h"
#include "qbscript/ScriptCommands.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/core/diagnostics/LogFile.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/run/SyncClientTask.h"
#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Console.h"

#include <cstdio>

namespace {

// How often the wait for the run looks at the Ctrl+C flag.
constexpr DWORD kStopCheckMs = 200;

const char16_t* AuthResultText(int code)
{
    switch (code) {
    case 0: return u"None";
    case 2: return u"Account authenticated";
    case 3: return u"Invalid username";
    case 4: return u"Invalid password";
    case 5: return u"Missing username";
    case 6: return u"Missing password";
    case 9: return u"Account deactivated";
    case 10: return u"Too many failures";
    case 11: return u"Too many attemptes";
    default: return u"Unknown error";
    }
}

const char16_t* SecondFactorResultText(int code)
{
    switch (code) {
    case 0: return u"None";
    case 2: return u"Account authenticated";
    case 3: return u"Invalid one time code";
    case 4: return u"One time code is too short";
    case 5: return u"Authentication token expired";
    case 6: return u"Too many failures";
    default: return u"Unknown error";
    }
}

// Sign-in results of the prompts' own checks, before the service is asked.
constexpr int kMissingUserName = 5;
constexpr int kMissingPassword = 6;

// Writes the prompt on standard output and reads one line; the password
// without echo on a terminal (a piped one is read as a line).
bool Prompt(const char* prompt, bool secret, CString& answer)
{
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    const bool echoOff = secret && winx::SetConsoleInputEcho(false);
    const bool read = ReadStdinLine(answer);
    if (echoOff) {
        winx::SetConsoleInputEcho(true);
        std::fputs("\n", stdout);
    }
    return read;
}

// The sync log's lines (error, warning, info) into the tool's log: the
// /l file, or standard output.
class CSyncLogCallback final : public qbsync::ISyncLogCallback {
public:
    explicit CSyncLogCallback(CLogFile* file) : m_file(file) {}

    void Log(int, const char16_t* text) override { Write(text); }
    void SetStatusAndLog(int, int, const char16_t* text) override { Write(text); }
    void SetStatus(int) override {}
    void SetProgress(std::uintptr_t, unsigned, unsigned) override {}
    void Dump(const char16_t*, const char16_t*) override {}
    int GetLogLevel() override { return qbsync::SYNC_LOG_INFO; }

private:
    void Write(const char16_t* text)
    {
        if (!text)
            return;
        if (m_file) {
            m_file->Write(text);
            return;
        }
        WriteStdout(CString(text) + u"\n");
        std::fflush(stdout);
    }

    CLogFile* m_file;
};

// Registered from construction to destruction.
class CSyncLogSinkScope {
public:
    explicit CSyncLogSinkScope(qbsync::ISyncLogCallback* sink)
    {
        if (qbsync::CSyncLog* log = qbsync::GetSyncLog())
            log->SetCallback(sink);
    }
    ~CSyncLogSinkScope()
    {
        if (qbsync::CSyncLog* log = qbsync::GetSyncLog())
            log->SetCallback(nullptr);
    }
    CSyncLogSinkScope(const CSyncLogSinkScope&) = delete;
    CSyncLogSinkScope& operator=(const CSyncLogSinkScope&) = delete;
};

bool PromptUserName(CString& answer)
{
    return Prompt("\n* Enter username: ", false, answer);
}

bool PromptPassword(CString& answer)
{
    return Prompt("\n* Enter password: ", true, answer);
}

bool PromptOneTimeCode(CString& answer)
{
    return Prompt("\n* Enter one time code: ", false, answer);
}

}  // namespace

namespace {

// One sync run of the signed-in account on the sync thread pool; Ctrl+C
// asks it to stop. True when it completed.
bool RunSync(CQBBase& base, const std::atomic<bool>& cancel)
{
    qbsync::CSyncThreadPool* pool = qbsync::GetSyncThreadPool();
    if (!pool)
        return false;
    CRefCountPtr<qbsync::CSyncClientTask> task(new qbsync::CSyncClientTask(&base, nullptr, 0, nullptr));
    pool->Submit(task.Get(), 0, 0);
    while (WaitForSingleObject(task->GetDoneEvent(), kStopCheckMs) == WAIT_TIMEOUT) {
        if (cancel.load())
            qbsync::SyncContext().m_stop = true;
    }
    // The pool's threads hold connections of the database, which closes next.
    pool->Shutdown();
    return task->GetState() == qbsync::SyncTaskState::Completed;
}

}  // namespace

bool CQBScript::SyncDatabase(const CString& serviceHost, const CString& userName, const CString& password,
                             const CString& logFileName, const std::atomic<bool>& cancel)
{
    CString host(serviceHost);
    CString user(userName);
    CString secret(password);
    CString databaseName;
    m_base.GetDatabaseName(databaseName);
    // "name#host" names the service host after the user (not when the name
    // itself begins with "#").
    const int userHash = user.Find(u'#');
    if (host.IsEmpty() && userHash > 0) {
        host = user.Mid(userHash + 1);
        user = user.Left(userHash);
    }
    if (host.IsEmpty())
        host = m_base.GetText(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::SYNC_SERVICEURL));
    const int nameHash = databaseName.Find(u'#');
    if (host.IsEmpty() && nameHash > 0)
        host = databaseName.Mid(nameHash + 1);
    if (host.IsEmpty())
        host = CString(qbsync::CSyncContext::kDefaultServiceHost);
    if (user.IsEmpty() && (!m_base.GetSyncUserName(user) || user.IsEmpty()))
        user = nameHash > 0 ? databaseName.Left(nameHash) : databaseName;

    qbsync::CSyncContext& context = qbsync::SyncContext();
    context.SetHost(host.ToUtf8());
    context.SetUserAgent(BuildScriptUserAgent());

    CLogFile logFile;
    const bool logToFile = !logFileName.IsEmpty() && logFile.Open(logFileName.GetString());
    CSyncLogCallback sink(logToFile ? &logFile : nullptr);
    CSyncLogSinkScope sinkScope(&sink);

    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    if (!provider)
        return false;
    const bool passwordGiven = !secret.IsEmpty();
    const bool userGiven = !user.IsEmpty();
    for (;;) {
        int result = 0;
        if (user.IsEmpty())
            result = kMissingUserName;
        else if (secret.IsEmpty())
            result = kMissingPassword;
        else if (provider->AuthenticateLongSession(&m_base, user.ToUtf8(), qbsync::AuthSecretPassword,
                                                   secret.ToUtf8(), true))
            break;
        else
            result = provider->GetAuthOutcome();
        ReportErrorF(u"Authentication error: %s", CString(AuthResultText(result)));
        if (result == kMissingUserName) {
            if (userGiven)
                return false;
            if (!PromptUserName(user)) {
                ReportError(u"Missing user name");
                return false;
            }
            if (passwordGiven)
                continue;
        } else if (result != kMissingPassword || passwordGiven) {
            return false;
        }
        if (!PromptPassword(secret)) {
            ReportError(u"Missing password");
            return false;
        }
    }

    if (provider->IsSecondFactorPending()) {
        CString code;
        if (!PromptOneTimeCode(code)) {
            ReportError(u"Missing one time code");
            return false;
        }
        if (!provider->CompleteTwoFactor(&m_base, code.ToUtf8())) {
            ReportErrorF(u"Authentication error: %s", CString(SecondFactorResultText(provider->GetTwoFactorOutcome())));
            return false;
        }
    }

    return RunSync(m_base, cancel);
}

bool CQBScriptSyncDatabase::Execute()
{
    return RunOnDatabase(true, [&](CQBScript& script) {
        return script.SyncDatabase(m_serviceHost, UserName(), Password(), m_logFile, m_cancel);
    });
}
