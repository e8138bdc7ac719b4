#include "qbclient/api/clients/NoteStoreClient.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/ServiceExceptionReport.h"
#include "qbclient/api/clients/TokenProviderAccess.h"
#include "qbclient/api/wire/TransportPool.h"

#include "qbclient/sync/base/NoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncErrorKind.h"
#include "qbclient/sync/base/SyncLog.h"

#include <algorithm>

using apache::thrift::TException;
using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr StoreClientIdentity kIdentity{
    ServiceStore::NoteStore, {u"CNoteStoreClient", u"NoteStore"}, "NoteStore transport error", true};

}  // namespace

CNoteStoreClient::CNoteStoreClient(INoteStoreClientCallback* callback)
    : CShardStoreClientBase(kIdentity), m_pCallback(callback)
{
}

CNoteStoreClient::~CNoteStoreClient()
{
    ReleaseClient();
}

template <class Call>
decltype(auto) CNoteStoreClient::Timed(const char16_t* wrapper, Call&& call)
{
    return TimedCall(wrapper, wrapper, m_pProtocol, std::forward<Call>(call));
}

template <class Object>
void CNoteStoreClient::ReplaceWithReply(const char16_t* wrapper,
                                        void (NoteStoreClient::*method)(Object&, const std::string&, const Object&),
                                        Object& object)
{
    Timed(wrapper, [&] {
        Object reply;
        ((*m_pClient).*method)(reply, std::string(m_strAuthToken), object);
        object = std::move(reply);
    });
}

template <class Object>
void CNoteStoreClient::KeepReplyUsn(const char16_t* wrapper,
                                    int32_t (NoteStoreClient::*method)(const std::string&, const Object&),
                                    Object& object)
{
    Timed(wrapper, [&] { object.updateSequenceNum = ((*m_pClient).*method)(std::string(m_strAuthToken), object); });
}

// ---------------------------------------------------------------------------
// Connecting

bool IsPlainShardId(const std::string& shardId)
{
    return !shardId.empty() && std::all_of(shardId.begin(), shardId.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
               ch == '_';
    });
}

void CNoteStoreClient::CreateNoteStoreClient(const std::string& shardId, bool force)
{
    SyncLogDebug(u"CNoteStoreClient::CreateNoteStoreClient: shardId=%S\n", shardId.c_str());
    if (shardId.empty())
        ThrowLocalUserException(kOrbisDataRequired, "local: createNoteStoreClient.shardId");
    // Shard ids come from other users' records and messages and become part
    // of the request path: only plain names are accepted.
    if (!IsPlainShardId(shardId)) {
        SyncLogError(u"* CNoteStoreClient::Refused shard id \"%S\"", shardId.c_str());
        ThrowLocalUserException(kOrbisBadDataFormat, "local: createNoteStoreClient.shardId");
    }
    if (m_pClient && !force && m_strShardId == shardId) {
        SyncLogDebug(u"CNoteStoreClient::CreateNoteStoreClient: reusing note store for shardId=%S\n",
                     shardId.c_str());
        return;
    }
    ReleaseClient();

    auto endpoint = OpenEndpoint<NoteStoreClient>(JoinUrlPath("/orbis/note", shardId));
    m_pClient = std::move(endpoint.client);
    m_pProtocol = std::move(endpoint.protocol);
    m_pTransport = std::move(endpoint.transport);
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

    m_strShardId.clear();
    m_strAuthToken.clear();
    return RunDelegate(*this, m_pCallback, *delegate, InvalidContactsReport::OwnLogger, [&] {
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
    });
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

void CNoteStoreClient::RefreshAuthToken()
{
    m_strAuthToken = AccountAuthToken();
    if (m_pClient)
        CreateUserNoteStoreClient(false);  // kept when already on the account's shard
}

bool CNoteStoreClient::ConnectToBusinessShard(INoteDatabase* database)
{
    static constexpr BusinessShardLines kLines{
        u"CNoteStoreClient::ConnectToBusinessShard: %s\n",
        u"* CNoteStoreClient::Missing business shard id for %s",
        u"* CNoteStoreClient::Missing business username for %s",
        u"* CNoteStoreClient::Missing business authentication token for %s",
    };
    return BusinessShardConnection(database, kLines, [&] { CreateBusinessNoteStoreClient(false); });
}

bool CNoteStoreClient::ConnectToSharedNotebookShard(INoteDatabase* database, UINT notebookUid)
{
    const CString label = SharedNotebookLabel(database, notebookUid, false);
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
        // A share bound to another user name, or withdrawn, is no failure of
        // the service: the notebook is simply no longer shared with us.
        if (failure.errorCode == kOrbisPermissionDenied && failure.parameter == "SharedNotebook.username") {
            SyncLogError(u"* CNoteStoreClient::OrbisUserException Shared notebook %s has already been bound to "
                         u"another username",
                         label.GetString());
            SetLastErrorKind(syncNotebookIsNoLongerShared);
        } else {
            HandleOrbisUserException(failure);
        }
    } catch (const OrbisNotFoundException& failure) {
        if (failure.identifier == "SharedNotebook.id") {
            LogOrbisNotFoundException(ServiceStore::NoteStore, failure);
            SetLastErrorKind(syncNotebookIsNoLongerShared);
        } else {
            HandleOrbisNotFoundException(failure);
        }
    } catch (const TException&) {
        ReportCaughtFailure(InvalidContactsReport::AsTException);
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
// Call wrappers

void CNoteStoreClient::getSyncState(SyncState& result)
{
    Timed(u"getSyncState", [&] { m_pClient->getSyncState(result, std::string(m_strAuthToken)); });
}

void CNoteStoreClient::getSyncStateWithMetrics(SyncState& result, const ClientUsageMetrics& metrics)
{
    Timed(u"getSyncStateWithMetrics",
          [&] { m_pClient->getSyncStateWithMetrics(result, std::string(m_strAuthToken), metrics); });
}

void CNoteStoreClient::getFilteredSyncChunk(SyncChunk& result, int32_t afterUSN, int32_t maxEntries,
                                            const SyncChunkFilter& filter)
{
    Timed(u"getFilteredSyncChunk", [&] {
        m_pClient->getFilteredSyncChunk(result, std::string(m_strAuthToken), afterUSN, maxEntries, filter);
    });
}

void CNoteStoreClient::findTimeZones(std::vector<TimeZone>& result, const TimeZoneSpec& spec, int32_t maxTimeZones)
{
    Timed(u"findTimeZones",
          [&] { m_pClient->findTimeZones(result, std::string(m_strAuthToken), spec, maxTimeZones); });
}

void CNoteStoreClient::updateUserSetting(int32_t setting, const std::string& value)
{
    Timed(u"updateUserSetting", [&] { m_pClient->updateUserSetting(std::string(m_strAuthToken), setting, value); });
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
    ReplaceWithReply(u"createNotebook", &NoteStoreClient::createNotebook, notebook);
}

void CNoteStoreClient::updateNotebook(Notebook& notebook)
{
    KeepReplyUsn(u"updateNotebook", &NoteStoreClient::updateNotebook, notebook);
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
    ReplaceWithReply(u"createTag", &NoteStoreClient::createTag, tag);
}

void CNoteStoreClient::updateTag(Tag& tag)
{
    KeepReplyUsn(u"updateTag", &NoteStoreClient::updateTag, tag);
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
    ReplaceWithReply(u"createSearch", &NoteStoreClient::createSearch, search);
}

void CNoteStoreClient::updateSearch(SavedSearch& search)
{
    KeepReplyUsn(u"updateSearch", &NoteStoreClient::updateSearch, search);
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
    ReplaceWithReply(u"createNote", &NoteStoreClient::createNote, note);
}

void CNoteStoreClient::updateNote(Note& note)
{
    ReplaceWithReply(u"updateNote", &NoteStoreClient::updateNote, note);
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
    KeepReplyUsn(u"updateResource", &NoteStoreClient::updateResource, resource);
}

void CNoteStoreClient::getPublicNotebook(Notebook& result, int32_t userId, const std::string& publicUri)
{
    Timed(u"getPublicNotebook", [&] { m_pClient->getPublicNotebook(result, userId, publicUri); });
}

void CNoteStoreClient::emailNote(const NoteEmailParameters& parameters)
{
    Timed(u"emailNote", [&] { m_pClient->emailNote(std::string(m_strAuthToken), parameters); });
}

int32_t CNoteStoreClient::updatePreferences(const Preferences& preferences)
{
    return Timed(u"updatePreferences",
                 [&] { return m_pClient->updatePreferences(std::string(m_strAuthToken), preferences.preferences); });
}

int32_t CNoteStoreClient::expungeSharedNotebooks(int64_t sharedNotebookId)
{
    return Timed(u"expungeSharedNotebooks", [&] {
        const std::vector<int64_t> ids{sharedNotebookId};
        return m_pClient->expungeSharedNotebooks(std::string(m_strAuthToken), ids);
    });
}

void CNoteStoreClient::createLinkedNotebook(LinkedNotebook& linkedNotebook)
{
    // Account token, as the other linked-notebook calls.
    Timed(u"createLinkedNotebook", [&] {
        LinkedNotebook created;
        m_pClient->createLinkedNotebook(created, AccountAuthToken(), linkedNotebook);
        linkedNotebook = std::move(created);
    });
}

void CNoteStoreClient::getLinkedNotebookSyncState(SyncState& result, const LinkedNotebook& linkedNotebook)
{
    Timed(u"getLinkedNotebookSyncState",
          [&] { m_pClient->getLinkedNotebookSyncState(result, AccountAuthToken(), linkedNotebook); });
}

void CNoteStoreClient::getLinkedNotebookSyncChunk(SyncChunk& result, const LinkedNotebook& linkedNotebook,
                                                  int32_t afterUSN, int32_t maxEntries, bool fullSyncOnly)
{
    Timed(u"getLinkedNotebookSyncChunk", [&] {
        m_pClient->getLinkedNotebookSyncChunk(result, AccountAuthToken(), linkedNotebook, afterUSN, maxEntries,
                                              fullSyncOnly);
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

void CNoteStoreClient::getResource(Resource& result, const std::string& guid, bool withData, bool withRecognition,
                                   bool withAttributes, bool withAlternateData)
{
    Timed(u"getResource", [&] {
        m_pClient->getResource(result, std::string(m_strAuthToken), guid, withData, withRecognition, withAttributes,
                               withAlternateData);
    });
}

// ---------------------------------------------------------------------------
// Note locks and viewers

void CNoteStoreClient::getNoteLockStatus(NoteLockStatus& result, const std::string& noteGuid)
{
    Timed(u"getNoteLockStatus", [&] { m_pClient->getNoteLockStatus(result, std::string(m_strAuthToken), noteGuid); });
}

void CNoteStoreClient::acquireNoteLock(NoteLockStatus& result, const std::string& noteGuid)
{
    Timed(u"acquireNoteLock", [&] { m_pClient->acquireNoteLock(result, std::string(m_strAuthToken), noteGuid); });
}

void CNoteStoreClient::releaseNoteLock(NoteLockStatus& result, const std::string& noteGuid)
{
    Timed(u"releaseNoteLock", [&] { m_pClient->releaseNoteLock(result, std::string(m_strAuthToken), noteGuid); });
}

void CNoteStoreClient::getViewersForNotes(std::map<std::string, NoteLockStatus>& result,
                                          const std::vector<std::string>& noteGuids)
{
    Timed(u"getViewersForNotes",
          [&] { m_pClient->getViewersForNotes(result, std::string(m_strAuthToken), noteGuids); });
}

// ---------------------------------------------------------------------------
// Sharing of single notes

void CNoteStoreClient::shareNote(std::string& result, const std::string& guid)
{
    Timed(u"shareNote", [&] { m_pClient->shareNote(result, std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::stopSharingNote(const std::string& guid)
{
    Timed(u"stopSharingNote", [&] { m_pClient->stopSharingNote(std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::stopSharingNoteWithRecipients(const std::string& guid)
{
    Timed(u"stopSharingNoteWithRecipients",
          [&] { m_pClient->stopSharingNoteWithRecipients(std::string(m_strAuthToken), guid); });
}

void CNoteStoreClient::createOrUpdateSharedNotes(std::vector<SharedNote>& result,
                                                 const SharedNoteTemplate& shareTemplate)
{
    Timed(u"createOrUpdateSharedNotes",
          [&] { m_pClient->createOrUpdateSharedNotes(result, std::string(m_strAuthToken), shareTemplate); });
}

void CNoteStoreClient::createOrUpdateNotebookShares(CreateOrUpdateNotebookSharesResult& result,
                                                    const NotebookShareTemplate& shareTemplate)
{
    Timed(u"createOrUpdateNotebookShares",
          [&] { m_pClient->createOrUpdateNotebookShares(result, std::string(m_strAuthToken), shareTemplate); });
}

void CNoteStoreClient::getNoteShares(NoteShareRelationships& result, const std::string& noteGuid)
{
    Timed(u"getNoteShares", [&] { m_pClient->getNoteShares(result, std::string(m_strAuthToken), noteGuid); });
}

void CNoteStoreClient::manageNoteShares(ManageNoteSharesResult& result, const ManageNoteSharesParameters& parameters)
{
    Timed(u"manageNoteShares",
          [&] { m_pClient->manageNoteShares(result, std::string(m_strAuthToken), parameters); });
}

}  // namespace qbsync
