#include "qbclient/api/NoteStoreClient.h"

#include "qbclient/api/OrbisConversions.h"
#include "qbclient/api/ReplyCheckProtocol.h"
#include "qbclient/api/ServiceExceptionReport.h"
#include "qbclient/api/SyncErrorRecording.h"
#include "qbclient/api/TimedCall.h"
#include "qbclient/api/TokenProviderAccess.h"
#include "qbclient/api/TransportPool.h"

#include "qbclient/sync/base/NoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncErrorKind.h"
#include "qbclient/sync/base/SyncErrorList.h"
#include "qbclient/sync/base/SyncLog.h"

using apache::thrift::TException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;
using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr TimedCallNames kNames{u"CNoteStoreClient", u"NoteStore"};

// Tells the run's end to the observer however the run ends.
class CRunEndNotice {
public:
    CRunEndNotice(INoteStoreClientCallback* callback, CNoteStoreClient& client, CNoteStoreClientDelegate& delegate)
        : m_callback(callback), m_client(client), m_delegate(delegate)
    {
    }
    ~CRunEndNotice()
    {
        if (m_callback)
            m_callback->OnRunEnd(m_client, m_delegate);
    }
    CRunEndNotice(const CRunEndNotice&) = delete;
    CRunEndNotice& operator=(const CRunEndNotice&) = delete;

private:
    INoteStoreClientCallback* m_callback;
    CNoteStoreClient& m_client;
    CNoteStoreClientDelegate& m_delegate;
};

CString Quoted(const CString& text)
{
    return u"\"" + text + u"\"";
}

CString FormatLine(const char16_t* format, const CString& first, const CString& second = CString())
{
    CString line;
    line.Format(format, first.GetString(), second.GetString());
    return line;
}

}  // namespace

CNoteStoreClient::CNoteStoreClient(INoteStoreClientCallback* callback) : m_pCallback(callback) {}

CNoteStoreClient::~CNoteStoreClient()
{
    ReleaseClient();
}

template <class Call>
decltype(auto) CNoteStoreClient::Timed(const char16_t* wrapper, Call&& call)
{
    return TimedServiceCall(m_profile, kNames, wrapper, wrapper, m_pProtocol, std::forward<Call>(call));
}

// ---------------------------------------------------------------------------
// Connecting

void CNoteStoreClient::CreateNoteStoreClient(const std::string& shardId, bool force)
{
    SyncLogDebug(u"CNoteStoreClient::CreateNoteStoreClient: shardId=%S\n", shardId.c_str());
    if (shardId.empty())
        ThrowLocalUserException(kOrbisDataRequired, "local: createNoteStoreClient.shardId");
    if (m_pClient && !force && m_strShardId == shardId) {
        SyncLogDebug(u"CNoteStoreClient::CreateNoteStoreClient: reusing note store for shardId=%S\n",
                     shardId.c_str());
        return;
    }
    ReleaseClient();

    CSyncContext& context = SyncContext();
    const std::string host = context.GetHost();
    const std::string path = JoinUrlPath("/orbis/note", shardId);
    auto transport = TransportProvider().Get(host, path, context.GetPort());
    auto protocol = CreateOrbisClientProtocol(transport);
    auto client = std::make_shared<NoteStoreClient>(protocol);
    if (!transport->isOpen()) {
        if (context.IsVerboseLogging())
            SyncLogInfo(u"Connecting to %S%S", host.c_str(), path.c_str());
        transport->open();
    }
    m_pClient = std::move(client);
    m_pProtocol = std::move(protocol);
    m_pTransport = std::move(transport);
    m_strShardId = shardId;
}

void CNoteStoreClient::CreateUserNoteStoreClient(bool force)
{
    CreateNoteStoreClient(AccountUser().shardId, force);
}

void CNoteStoreClient::CreateBusinessNoteStoreClient(bool force)
{
    CreateNoteStoreClient(BusinessUser().shardId, force);
}

void CNoteStoreClient::ReleaseClient()
{
    m_pClient.reset();
    m_pProtocol.reset();
    m_pTransport.reset();
}

void CNoteStoreClient::ResetToAccountToken()
{
    m_strAuthToken = AccountAuthToken();
    if (!m_strShardId.empty()) {
        m_strShardId.clear();
        ReleaseClient();
    }
}

bool CNoteStoreClient::Connect(INoteDatabase* database, CNoteStoreClientDelegate* delegate,
                               const std::string& shardId)
{
    CBlockProfile runProfile(true);
    runProfile.Start(u"CNoteStoreClient::Connect: executed in ", u"\n");
    if (!delegate)
        return false;

    m_dwLastTransportError = 0;
    m_nLastErrorKind = syncNoError;
    m_strShardId.clear();
    m_strAuthToken.clear();
    m_profile.Init();
    if (m_pCallback)
        m_pCallback->OnRunBegin(*this, *delegate);
    CRunEndNotice runEnd(m_pCallback, *this, *delegate);

    bool result = false;
    try {
        if (!EnsureAuthenticated(database)) {
            if (LastAuthErrorKind() == syncPasswordExpired)
                ThrowLocalUserException(kOrbisAuthExpired, "local: password (NoteStoreClient)");
            ThrowLocalUserException(kOrbisInvalidAuth,
                                    "local: authTokenProvider.ensureAuthentication (NoteStoreClient)");
        }
        m_strAuthToken = AccountAuthToken();
        if (!shardId.empty())
            CreateNoteStoreClient(shardId, false);
        else
            CreateUserNoteStoreClient(false);
        result = delegate->Execute(*this);
    } catch (const OrbisUserException& failure) {
        HandleOrbisUserException(failure);
        result = false;
    } catch (const OrbisSystemException& failure) {
        HandleOrbisSystemException(failure);
        result = false;
    } catch (const OrbisNotFoundException& failure) {
        HandleOrbisNotFoundException(failure);
        result = false;
    } catch (const OrbisInvalidContactsException& failure) {
        HandleOrbisInvalidContactsException(failure);
        result = false;
    } catch (const TProtocolException& failure) {
        HandleTProtocolException(failure);
        result = false;
    } catch (const TTransportException& failure) {
        HandleTTransportException(failure);
        result = false;
    } catch (const TException& failure) {
        HandleTException(failure);
        result = false;
    }

    if (m_pTransport) {
        if (m_pTransport->lastError_ != 0)
            SyncErrorList().Add("NoteStore transport error",
                                apache::thrift::transport::TWinINetHttpClient::ErrorText(m_pTransport->lastError_));
        m_nBytesSent += std::exchange(m_pTransport->bytesSent_, 0);
        m_nBytesReceived += std::exchange(m_pTransport->bytesReceived_, 0);
        m_dwLastTransportError = m_pTransport->lastError_;
    }
    ReleaseClient();
    delegate->Complete(result);
    return result;
}

template <class Attempt>
bool CNoteStoreClient::GuardedShardConnection(const CString& catchAllLine, Attempt&& attempt)
{
    try {
        return attempt();
    } catch (const OrbisUserException& failure) {
        HandleOrbisUserException(failure);
    } catch (const OrbisSystemException& failure) {
        HandleOrbisSystemException(failure);
    } catch (const OrbisNotFoundException& failure) {
        HandleOrbisNotFoundException(failure);
    } catch (const TProtocolException& failure) {
        HandleTProtocolException(failure);
    } catch (const TTransportException& failure) {
        HandleTTransportException(failure);
    } catch (const TException& failure) {
        HandleTException(failure);
    } catch (...) {
        SyncLogError(u"%s", catchAllLine.GetString());
    }
    return false;
}

bool CNoteStoreClient::ConnectToAccountShard(INoteDatabase*)
{
    const CString account = AccountDescription();
    if (SyncContext().IsVerboseLogging())
        SyncLogInfo(u"Connecting account %s", account.GetString());
    return GuardedShardConnection(FormatLine(u"Caught exception authenticating account %s", account), [&] {
        m_strAuthToken = AccountAuthToken();
        CreateUserNoteStoreClient(false);
        return true;
    });
}

bool CNoteStoreClient::ConnectToBusinessShard(INoteDatabase* database)
{
    const CString name = database ? database->GetBusinessName() : CString();
    const CString label = Quoted(name);
    SyncLogDebug(u"CNoteStoreClient::ConnectToBusinessShard: %s\n", label.GetString());
    if (!database || database->GetBusinessId() == 0)
        return false;
    if (SyncContext().IsVerboseLogging())
        SyncLogInfo(u"Connecting to business %s", name.GetString());
    return GuardedShardConnection(FormatLine(u"Caught exception authenticating business %s", label), [&] {
        EnsureBusinessAuthenticated(database);
        const User business = BusinessUser();
        if (business.shardId.empty()) {
            SyncLogError(u"* CNoteStoreClient::Missing business shard id for %s", label.GetString());
            return false;
        }
        if (business.username.empty()) {
            SyncLogError(u"* CNoteStoreClient::Missing business username for %s", label.GetString());
            return false;
        }
        m_strAuthToken = BusinessAuthToken();
        if (m_strAuthToken.empty()) {
            SyncLogError(u"* CNoteStoreClient::Missing business authentication token for %s", label.GetString());
            return false;
        }
        CreateBusinessNoteStoreClient(false);
        return true;
    });
}

bool CNoteStoreClient::ConnectToSharedNotebookShard(INoteDatabase* database, UINT notebookUid)
{
    CString label;
    if (notebookUid == kAccountNotebook) {
        label = u"[shared notebook]";
    } else if (notebookUid == kBusinessNotebook) {
        label = u"[business notebook]";
    } else if (database) {
        label = Quoted(database->GetItemNameString(notebookUid, false)) + u" shared by " +
                database->GetLinkedNotebookUserName(notebookUid);
    }
    SyncLogDebug(u"CNoteStoreClient::ConnectToSharedNotebookShard: %s\n", label.GetString());

    if (notebookUid == kAccountNotebook) {
        m_strAuthToken = AccountAuthToken();
        return true;
    }
    try {
        if (notebookUid == kBusinessNotebook || (database && database->IsBusinessNotebook(notebookUid))) {
            if (!EnsureBusinessAuthenticated(database))
                return false;
            if (BusinessUser().shardId.empty()) {
                SyncLogError(u"* CNoteStoreClient::Missing business shard id for notebook %s", label.GetString());
                return false;
            }
            m_strAuthToken = BusinessAuthToken();
            if (m_strAuthToken.empty()) {
                SyncLogError(u"* CNoteStoreClient::Missing business authentication token for notebook %s",
                             label.GetString());
                return false;
            }
            CreateBusinessNoteStoreClient(false);
            return true;
        }
        const std::string shardId = database ? database->GetLinkedNotebookShardId(notebookUid).ToUtf8() : "";
        if (shardId.empty()) {
            SyncLogError(u"* CNoteStoreClient::Missing shard id for linked notebook %s", label.GetString());
            return false;
        }
        CreateNoteStoreClient(shardId, false);
        AuthenticationResult result;
        if (!AuthenticateToSharedNotebook(database, notebookUid, result, this))
            return false;
        m_strAuthToken = result.authenticationToken;
        return true;
    } catch (const OrbisUserException& failure) {
        if (failure.errorCode == kOrbisPermissionDenied && failure.parameter == "SharedNotebook.username") {
            SyncLogError(u"* CNoteStoreClient::OrbisUserException Shared notebook %s has already been bound to "
                         u"another username",
                         label.GetString());
            m_nLastErrorKind = syncNotebookIsNoLongerShared;
        } else {
            HandleOrbisUserException(failure);
        }
    } catch (const OrbisNotFoundException& failure) {
        if (failure.identifier == "SharedNotebook.id") {
            LogOrbisNotFoundException(ServiceStore::NoteStore, failure);
            m_nLastErrorKind = syncNotebookIsNoLongerShared;
        } else {
            HandleOrbisNotFoundException(failure);
        }
    } catch (const OrbisSystemException& failure) {
        HandleOrbisSystemException(failure);
    } catch (const TProtocolException& failure) {
        HandleTProtocolException(failure);
    } catch (const TTransportException& failure) {
        HandleTTransportException(failure);
    } catch (const TException& failure) {
        HandleTException(failure);
    } catch (...) {
        SyncLogError(u"Caught exception authenticating notebook %s", label.GetString());
    }
    return false;
}

bool CNoteStoreClient::ConnectToSpecialShard(INoteDatabase*, const CString& shardId)
{
    const CString account = AccountDescription();
    if (SyncContext().IsVerboseLogging())
        SyncLogInfo(u"Connecting SpecialShard %s  by User %s", shardId.GetString(), account.GetString());
    return GuardedShardConnection(
        FormatLine(u"Caught exception Connecting SpecialShard %s by user %s", shardId, account), [&] {
            m_strAuthToken = AccountAuthToken();
            CreateNoteStoreClient(shardId.ToUtf8(), false);
            return true;
        });
}

bool CNoteStoreClient::ConnectToAttachmentShard(INoteDatabase* database, const GUID& itemGuid)
{
    CString shardId;
    if (!database || !database->GetAttachmentShardId(itemGuid, shardId) || shardId.IsEmpty())
        return false;
    const CString guidText(GuidToStdString(itemGuid));
    return GuardedShardConnection(
        FormatLine(u"Caught exception connecting to note %s shard \"%s\"", guidText, shardId), [&] {
            m_strAuthToken = AccountAuthToken();
            CreateNoteStoreClient(shardId.ToUtf8(), false);
            return true;
        });
}

// ---------------------------------------------------------------------------
// Exception loggers

void CNoteStoreClient::HandleOrbisUserException(const OrbisUserException& failure)
{
    m_nLastErrorKind = ReportOrbisUserException(ServiceStore::NoteStore, failure, SyncContext().GetHost());
}

void CNoteStoreClient::HandleOrbisSystemException(const OrbisSystemException& failure)
{
    m_nLastErrorKind = ReportOrbisSystemException(ServiceStore::NoteStore, failure);
}

void CNoteStoreClient::HandleOrbisNotFoundException(const OrbisNotFoundException& failure)
{
    m_nLastErrorKind = ReportOrbisNotFoundException(ServiceStore::NoteStore, failure);
}

void CNoteStoreClient::HandleOrbisInvalidContactsException(const OrbisInvalidContactsException& failure)
{
    m_nLastErrorKind = ReportOrbisInvalidContactsException(ServiceStore::NoteStore, failure);
}

void CNoteStoreClient::HandleTProtocolException(const TProtocolException& failure)
{
    m_nLastErrorKind = ReportTProtocolException(ServiceStore::NoteStore, failure);
}

void CNoteStoreClient::HandleTTransportException(const TTransportException& failure)
{
    if (m_pTransport)
        m_dwLastTransportError = m_pTransport->lastError_;
    m_nLastErrorKind = ReportTTransportException(ServiceStore::NoteStore, failure);
}

void CNoteStoreClient::HandleTException(const TException& failure)
{
    m_nLastErrorKind = ReportTException(ServiceStore::NoteStore, failure);
}

// ---------------------------------------------------------------------------
// Call wrappers

void CNoteStoreClient::getSyncState(SyncState& result)
{
    Timed(u"getSyncState", [&] { m_pClient->getSyncState(result, std::string(m_strAuthToken)); });
}

void CNoteStoreClient::listNotebooks(std::vector<Notebook>& result)
{
    Timed(u"listNotebooks", [&] { m_pClient->listNotebooks(result, std::string(m_strAuthToken)); });
}

void CNoteStoreClient::listPublishedBusinessNotebooks(std::vector<Notebook>& result)
{
    Timed(u"listPublishedBusinessNotebooks",
          [&] { m_pClient->listPublishedBusinessNotebooks(result, BusinessAuthToken()); });
}

void CNoteStoreClient::getNotebook(Notebook& result, const std::string& guid)
{
    Timed(u"getNotebook", [&] { m_pClient->getNotebook(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::createNotebook(Notebook& notebook)
{
    Timed(u"createNotebook", [&] {
        Notebook created;
        m_pClient->createNotebook(created, std::string(m_strAuthToken), notebook);
        notebook = std::move(created);
    });
}

void CNoteStoreClient::updateNotebook(Notebook& notebook)
{
    Timed(u"updateNotebook",
          [&] { notebook.updateSequenceNum = m_pClient->updateNotebook(std::string(m_strAuthToken), notebook); });
}

int32_t CNoteStoreClient::expungeNotebook(const std::string& guid)
{
    return Timed(u"expungeNotebook", [&] { return m_pClient->expungeNotebook(std::string(m_strAuthToken), guid); });
}

int32_t CNoteStoreClient::renameNotebook(const std::string& notebookGuid, const std::string& name)
{
    return Timed(u"renameNotebook",
                 [&] { return m_pClient->renameNotebook(std::string(m_strAuthToken), notebookGuid, name); });
}

void CNoteStoreClient::listTags(std::vector<Tag>& result)
{
    Timed(u"listTags", [&] { m_pClient->listTags(result, std::string(m_strAuthToken)); });
}

void CNoteStoreClient::getTag(Tag& result, const std::string& guid)
{
    Timed(u"getTag", [&] { m_pClient->getTag(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::createTag(Tag& tag)
{
    Timed(u"createTag", [&] {
        Tag created;
        m_pClient->createTag(created, std::string(m_strAuthToken), tag);
        tag = std::move(created);
    });
}

void CNoteStoreClient::updateTag(Tag& tag)
{
    Timed(u"updateTag", [&] { tag.updateSequenceNum = m_pClient->updateTag(std::string(m_strAuthToken), tag); });
}

int32_t CNoteStoreClient::expungeTag(const std::string& guid)
{
    return Timed(u"expungeTag", [&] { return m_pClient->expungeTag(std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::listSearches(std::vector<SavedSearch>& result)
{
    Timed(u"listSearches", [&] { m_pClient->listSearches(result, std::string(m_strAuthToken)); });
}

void CNoteStoreClient::createSearch(SavedSearch& search)
{
    Timed(u"createSearch", [&] {
        SavedSearch created;
        m_pClient->createSearch(created, std::string(m_strAuthToken), search);
        search = std::move(created);
    });
}

void CNoteStoreClient::updateSearch(SavedSearch& search)
{
    Timed(u"updateSearch",
          [&] { search.updateSequenceNum = m_pClient->updateSearch(std::string(m_strAuthToken), search); });
}

int32_t CNoteStoreClient::expungeSearch(const std::string& guid)
{
    return Timed(u"expungeSearch", [&] { return m_pClient->expungeSearch(std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::findNotesMetadata(NotesMetadataList& result, const NoteFilter& filter, int32_t offset,
                                         int32_t maxNotes, const NotesMetadataResultSpec& resultSpec)
{
    Timed(u"findNotesMetadata", [&] {
        m_pClient->findNotesMetadata(result, std::string(m_strAuthToken), filter, offset, maxNotes, resultSpec);
    });
}

void CNoteStoreClient::getNoteWithResultSpec(Note& result, const std::string& guid, const NoteResultSpec& resultSpec)
{
    Timed(u"getNoteWithResultSpec",
          [&] { m_pClient->getNoteWithResultSpec(result, std::string(m_strAuthToken), guid, resultSpec); });
}

void CNoteStoreClient::getNoteApplicationData(LazyMap& result, const std::string& guid)
{
    Timed(u"getNoteApplicationData",
          [&] { m_pClient->getNoteApplicationData(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::getNoteContent(std::string& result, const std::string& guid)
{
    Timed(u"getNoteContent", [&] { m_pClient->getNoteContent(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::getEnhancedNoteContent(EnhancedNoteContent& result,
                                              const EnhancedNoteContentSpec& enhancedNoteContentSpec)
{
    Timed(u"getEnhancedNoteContent", [&] {
        m_pClient->getEnhancedNoteContent(result, std::string(m_strAuthToken), enhancedNoteContentSpec);
    });
}

void CNoteStoreClient::createNote(Note& note)
{
    Timed(u"createNote", [&] {
        Note created;
        m_pClient->createNote(created, std::string(m_strAuthToken), note);
        note = std::move(created);
    });
}

void CNoteStoreClient::updateNote(Note& note)
{
    Timed(u"updateNote", [&] {
        Note updated;
        m_pClient->updateNote(updated, std::string(m_strAuthToken), note);
        note = std::move(updated);
    });
}

int32_t CNoteStoreClient::expungeNote(const std::string& guid)
{
    return Timed(u"expungeNote", [&] { return m_pClient->expungeNote(std::string(m_strAuthToken), guid); });
}

int32_t CNoteStoreClient::expungeNotes(const std::vector<std::string>& noteGuids)
{
    return Timed(u"expungeNotes", [&] { return m_pClient->expungeNotes(std::string(m_strAuthToken), noteGuids); });
}

void CNoteStoreClient::getResourceData(std::string& result, const std::string& guid)
{
    Timed(u"getResourceData", [&] { m_pClient->getResourceData(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::getResourceByHash(Resource& result, const std::string& noteGuid, const std::string& contentHash,
                                         bool withData, bool withRecognition, bool withAlternateData)
{
    Timed(u"getResourceByHash", [&] {
        m_pClient->getResourceByHash(result, std::string(m_strAuthToken), noteGuid, contentHash, withData,
                                     withRecognition, withAlternateData);
    });
}

void CNoteStoreClient::getResourceRecognition(std::string& result, const std::string& guid)
{
    Timed(u"getResourceRecognition",
          [&] { m_pClient->getResourceRecognition(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::getResourceAlternateData(std::string& result, const std::string& guid)
{
    Timed(u"getResourceAlternateData",
          [&] { m_pClient->getResourceAlternateData(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::getResourceAttributes(ResourceAttributes& result, const std::string& guid)
{
    Timed(u"getResourceAttributes",
          [&] { m_pClient->getResourceAttributes(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::getResourceApplicationData(LazyMap& result, const std::string& guid)
{
    Timed(u"getResourceApplicationData",
          [&] { m_pClient->getResourceApplicationData(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::getResourceSearchText(std::string& result, const std::string& guid)
{
    Timed(u"getResourceSearchText",
          [&] { m_pClient->getResourceSearchText(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::updateResource(Resource& resource)
{
    Timed(u"updateResource",
          [&] { resource.updateSequenceNum = m_pClient->updateResource(std::string(m_strAuthToken), resource); });
}

void CNoteStoreClient::getPublicNotebook(Notebook& result, int32_t userId, const std::string& publicUri)
{
    Timed(u"getPublicNotebook", [&] { m_pClient->getPublicNotebook(result, userId, publicUri); });
}

void CNoteStoreClient::emailNote(const NoteEmailParameters& parameters)
{
    Timed(u"emailNote", [&] { m_pClient->emailNote(std::string(m_strAuthToken), parameters); });
}

int32_t CNoteStoreClient::expungeSharedNotebooks(int64_t sharedNotebookId)
{
    return Timed(u"expungeSharedNotebooks", [&] {
        const std::vector<int64_t> ids{sharedNotebookId};
        return m_pClient->expungeSharedNotebooks(std::string(m_strAuthToken), ids);
    });
}

void CNoteStoreClient::listLinkedNotebooks(std::vector<LinkedNotebook>& result)
{
    Timed(u"listLinkedNotebooks", [&] { m_pClient->listLinkedNotebooks(result, AccountAuthToken()); });
}

int32_t CNoteStoreClient::expungeLinkedNotebook(const std::string& guid)
{
    return Timed(u"expungeLinkedNotebook", [&] { return m_pClient->expungeLinkedNotebook(AccountAuthToken(), guid); });
}

void CNoteStoreClient::authenticateToSharedNotebook(AuthenticationResult& result,
                                                    const std::string& shareKeyOrGlobalId)
{
    Timed(u"authenticateToSharedNotebook",
          [&] { m_pClient->authenticateToSharedNotebook(result, shareKeyOrGlobalId, AccountAuthToken()); });
}

void CNoteStoreClient::getSharedNotebookByAuth(SharedNotebook& result, const std::string& authenticationToken)
{
    Timed(u"getSharedNotebookByAuth", [&] { m_pClient->getSharedNotebookByAuth(result, authenticationToken); });
}

void CNoteStoreClient::getNotebookShares(ShareRelationships& result, const std::string& notebookGuid)
{
    Timed(u"getNotebookShares",
          [&] { m_pClient->getNotebookShares(result, std::string(m_strAuthToken), notebookGuid); });
}

void CNoteStoreClient::setNotebookRecipientSettings(Notebook& result, const std::string& notebookGuid,
                                                    const NotebookRecipientSettings& recipientSettings)
{
    Timed(u"setNotebookRecipientSettings", [&] {
        m_pClient->setNotebookRecipientSettings(result, AccountAuthToken(), notebookGuid, recipientSettings);
    });
}

}  // namespace qbsync
