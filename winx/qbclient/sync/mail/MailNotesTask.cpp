#include "qbclient/sync/mail/MailNotesTask.h"

#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/mail/EmailNotesStore.h"

#include "platform/Clock.h"
#include "platform/Http.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <map>

namespace qbsync {

namespace {

// A business note's request carries this USN; it is never sent.
constexpr int32_t kBusinessMark = -1;

constexpr int32_t kLimitReached = 6;

const char16_t* NoteWord(UINT count)
{
    return count == 1 ? u"note" : u"notes";
}

bool IsBusinessRequest(const quillbox::orbis::NoteEmailParameters& parameters)
{
    return parameters.note.__isset.updateSequenceNum && parameters.note.updateSequenceNum == kBusinessMark;
}

// Refusals that no later attempt can mend.
bool IsMalformedRequest(int32_t code)
{
    return code == 2 || code == 3 || code == 5 || code == 11;
}

}  // namespace

// ---- CSyncMailNotesTask -------------------------------------------------------------

CSyncMailNotesTask::CSyncMailNotesTask(CQBBase* base, void* context) : CSyncTask(base, context, u"syncMailNotesTask") {}

DWORD CSyncMailNotesTask::Run()
{
    CSyncTaskRun run(*this, u"CSyncMailNotesTask");
    try {
        for (unsigned attempt = 1; attempt <= kAttempts && !CSyncTaskRun::IsStopRequested(); ++attempt) {
            CRefCountPtr<CMailNotesDelegate> delegate(new CMailNotesDelegate(m_pBase));
            CNoteStoreClient client;
            CQBBaseNoteDatabase database(*m_pBase);
            const bool connected = client.Connect(&database, delegate.Get(), std::string());
            m_bytesReceived += client.TakeBytesReceived();
            m_bytesSent += client.TakeBytesSent();
            if (connected)
                break;
            const DWORD error = client.GetLastTransportError();
            if ((error != ERROR_INTERNET_TIMEOUT && error != ERROR_INTERNET_CONNECTION_RESET) || attempt == kAttempts)
                break;
            SyncLogInfo(u"Retrying connection, attempt %u of %u (mail)", attempt, kAttempts - 1);
            Sleep(kRetryPauseMs);
        }
    } catch (const CSyncException&) {
        // A stop: the requests left wait for the next run.
    }
    // The outbox keeps what was not sent; the run does not fail for it.
    run.Finish(true);
    return 0;
}

// ---- CMailNotesDelegate -------------------------------------------------------------

CMailNotesDelegate::CMailNotesDelegate(CQBBase* base) : m_pBase(base)
{
    SyncLogDebug(u"CMailNotesDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CMailNotesDelegate::~CMailNotesDelegate()
{
    SyncLogDebug(u"CMailNotesDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CMailNotesDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    EmailNotes();
    return true;
}

void CMailNotesDelegate::EmailNotes()
{
    if (SyncContext().IsStopRequested())
        throw CSyncException(SYNC_EXCEPTION_STOPPED);
    CEmailNotesStore outbox(*m_pBase);
    std::map<UINT, quillbox::orbis::NoteEmailParameters> requests;
    if (outbox.LoadAll(requests)) {
        GetSyncLog()->AddProgressTotal(static_cast<unsigned>(requests.size()));
        UINT sent = 0;
        UINT failed = 0;
        for (auto& [key, parameters] : requests) {
            bool done = true;
            if (EmailNote(key, parameters, done))
                ++sent;
            else
                ++failed;
            if (done)
                (void)outbox.Remove(key);
            GetSyncLog()->AddProgressDone(1);
        }
        CString summary;
        summary.Format(u"Emailed %u %s", sent, NoteWord(sent));
        if (failed)
            summary.AppendFormat(u", %u %s failed", failed, NoteWord(failed));
        SyncLogInfo(u"%s", summary.GetString());
        if (outbox.Count() == 0) {
            outbox.Delete();
            return;
        }
    }
    outbox.Close();
}

void CMailNotesDelegate::UseShardFor(bool business)
{
    if (business == m_onBusinessShard)
        return;
    CQBBaseNoteDatabase database(*m_pBase);
    if (business)
        m_pClient->ConnectToBusinessShard(&database);
    else
        m_pClient->ConnectToAccountShard(&database);
    m_onBusinessShard = business;
}

bool CMailNotesDelegate::EmailNote(UINT key, quillbox::orbis::NoteEmailParameters& parameters, bool& done)
{
    const bool business = IsBusinessRequest(parameters);
    if (business) {
        parameters.note.updateSequenceNum = 0;
        parameters.note.__isset.updateSequenceNum = false;
    }
    UseShardFor(business);
    SyncLogInfo(u"Emailing note id=%u \"%S\"", key, parameters.note.title.c_str());
    for (const std::string& address : parameters.toAddresses)
        SyncLogInfo(u"* to: %S", address.c_str());
    for (const std::string& address : parameters.ccAddresses)
        SyncLogInfo(u"* cc: %S", address.c_str());

    bool sent = false;
    try {
        m_pClient->emailNote(parameters);
        sent = true;
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        if (IsMalformedRequest(failure.errorCode))
            SyncLogError(u"OrbisUserException: errorCode=%S parameter=\"%S\"",
                         OrbisErrorCodeName(failure.errorCode).c_str(), failure.parameter.c_str());
        else if (failure.errorCode == kLimitReached)
            done = false;
        else
            m_pClient->HandleOrbisUserException(failure);
    } catch (const apache::thrift::TException&) {
        // The service's trouble or the connection's: the request waits.
        m_pClient->ReportServiceFailure();
        done = false;
    }
    if (!done && m_onBusinessShard)
        parameters.note.__set_updateSequenceNum(kBusinessMark);
    return sent;
}

}  // namespace qbsync
