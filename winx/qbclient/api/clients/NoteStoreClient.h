#pragma once
// CNoteStoreClient: the connection through which every note store call is
// made. At any moment it is connected to at most one shard: a generated
// NoteStoreClient over the Orbis protocol over a pooled transport whose URL
// is the service host and "/orbis/note/<shard id>". Beside the connection it
// holds the token its calls send, the timing profile of its calls, the byte
// counts of its traffic and the kind of its last failure.
//
// Two ways of use: a delegate run (Connect: authenticate, connect, Execute,
// report, harvest, release, Complete), and, inside a run, the shard
// connections that point the client at another shard with the matching
// token. One thread uses a client at a time; it has no lock.
//
// The call wrappers (below) are the service methods under their own names;
// each is timed, reports its exceptions to the sync analytics log and passes
// them on unchanged (TimedCall.h).

#include "qbclient/api/clients/ServiceCallDelegate.h"
#include "qbclient/api/clients/ShardStoreClientBase.h"
#include "qbclient/api/orbis/NoteStore.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qbsync {

class CNoteStoreClient;
class INoteDatabase;

class CNoteStoreClientDelegate : public CServiceCallDelegateT<CNoteStoreClient, CNoteStoreClientDelegate> {};

class INoteStoreClientCallback : public IServiceRunCallbackT<CNoteStoreClient, CNoteStoreClientDelegate> {};

// A shard id made only of letters, digits, "-" and "_" (and not empty).
bool IsPlainShardId(const std::string& shardId);

class CNoteStoreClient : public CShardStoreClientBase {
public:
    explicit CNoteStoreClient(INoteStoreClientCallback* callback = nullptr);
    ~CNoteStoreClient();

    // One run of the delegate on the shard (the account's own when empty).
    // The delegate's Execute result; false without a delegate or when a
    // service exception was caught (and reported).
    bool Connect(INoteDatabase* database, CNoteStoreClientDelegate* delegate, const std::string& shardId);
    // One run on the account's own note store.
    bool ConnectDefault(INoteDatabase* database, CNoteStoreClientDelegate* delegate)
    {
        return Connect(database, delegate, std::string());
    }

    // Shard connections for use inside a run; each true when connected with
    // a token that opens what was asked.
    bool ConnectToAccountShard(INoteDatabase* database);
    // Back on the signed-in account's own note store with the provider's
    // current token: where a run's phases start from and return to.
    bool ConnectAccount(INoteDatabase* database) { return ConnectToAccountShard(database); }
    // The account's current token from the provider; a client switched to
    // another shard goes back to the account's own. Throws what connecting
    // throws.
    void RefreshAuthToken();
    bool ConnectToBusinessShard(INoteDatabase* database);
    // A linked notebook's uid, kBusinessNotebook or kAccountNotebook.
    bool ConnectToSharedNotebookShard(INoteDatabase* database, UINT notebookUid);
    bool ConnectToSpecialShard(INoteDatabase* database, const CString& shardId);
    bool ConnectToAttachmentShard(INoteDatabase* database, const GUID& itemGuid);

    // Connects to the shard; keeps a connection to the same shard unless
    // `force`. Throws what the pool or the transport's open throws, and a
    // local DATA_REQUIRED for an empty shard id.
    void CreateNoteStoreClient(const std::string& shardId, bool force);
    void CreateUserNoteStoreClient(bool force);
    void CreateBusinessNoteStoreClient(bool force);
    void ReleaseClient();
    // Back to the account's token; a connection to another shard is dropped.
    void ResetToAccountToken();

    using CStoreClientBase::SetLastErrorKind;
    bool IsConnected() const { return m_pClient != nullptr; }
    const std::shared_ptr<quillbox::orbis::NoteStoreClient>& GetClient() const { return m_pClient; }
    // For calls batched into one request (send halves written while the
    // transport defers its flush, then the receive halves in order): the
    // protocol whose exchange a failed receive ends, and the token the
    // connection's calls send.
    const std::shared_ptr<apache::thrift::protocol::TProtocol>& GetProtocol() const { return m_pProtocol; }
    const std::string& GetAuthToken() const { return m_strAuthToken; }
    // The byte totals since the last take; set back to 0.
    using CStoreClientBase::TakeBytesReceived;
    using CStoreClientBase::TakeBytesSent;

    // The exception loggers are the base's; this one is the note store's own.
    using CStoreClientBase::HandleOrbisInvalidContactsException;
    // Inside a catch clause of a TException: the logger of its type.
    void ReportServiceFailure() { ReportCaughtFailure(InvalidContactsReport::OwnLogger); }

    // ---- call wrappers; the token is the connection's unless said ----
    void getSyncState(quillbox::orbis::SyncState& result);
    void getSyncStateWithMetrics(quillbox::orbis::SyncState& result, const quillbox::orbis::ClientUsageMetrics& metrics);
    // The account's changes after `afterUSN`, at most `maxEntries` USNs.
    void getFilteredSyncChunk(quillbox::orbis::SyncChunk& result, int32_t afterUSN, int32_t maxEntries,
                              const quillbox::orbis::SyncChunkFilter& filter);
    // The service's time zones that match the given zone description, best first.
    void findTimeZones(std::vector<quillbox::orbis::TimeZone>& result, const quillbox::orbis::TimeZoneSpec& spec,
                       int32_t maxTimeZones);
    void updateUserSetting(int32_t setting, const std::string& value);
    void listNotebooks(std::vector<quillbox::orbis::Notebook>& result);
    // Business token.
    void listPublishedBusinessNotebooks(std::vector<quillbox::orbis::Notebook>& result);
    void getNotebook(quillbox::orbis::Notebook& result, const std::string& guid);
    // The reply replaces the object sent.
    void createNotebook(quillbox::orbis::Notebook& notebook);
    // The reply's USN goes into the object's updateSequenceNum (its presence
    // flag untouched).
    void updateNotebook(quillbox::orbis::Notebook& notebook);
    int32_t expungeNotebook(const std::string& guid);
    int32_t renameNotebook(const std::string& notebookGuid, const std::string& name);
    void listTags(std::vector<quillbox::orbis::Tag>& result);
    void getTag(quillbox::orbis::Tag& result, const std::string& guid);
    void createTag(quillbox::orbis::Tag& tag);
    void updateTag(quillbox::orbis::Tag& tag);
    int32_t expungeTag(const std::string& guid);
    void listSearches(std::vector<quillbox::orbis::SavedSearch>& result);
    void createSearch(quillbox::orbis::SavedSearch& search);
    void updateSearch(quillbox::orbis::SavedSearch& search);
    int32_t expungeSearch(const std::string& guid);
    void findNotesMetadata(quillbox::orbis::NotesMetadataList& result, const quillbox::orbis::NoteFilter& filter,
                           int32_t offset, int32_t maxNotes, const quillbox::orbis::NotesMetadataResultSpec& resultSpec);
    void getNoteWithResultSpec(quillbox::orbis::Note& result, const std::string& guid,
                               const quillbox::orbis::NoteResultSpec& resultSpec);
    void getNoteApplicationData(quillbox::orbis::LazyMap& result, const std::string& guid);
    void getNoteContent(std::string& result, const std::string& guid);
    void getEnhancedNoteContent(quillbox::orbis::EnhancedNoteContent& result,
                                const quillbox::orbis::EnhancedNoteContentSpec& enhancedNoteContentSpec);
    void createNote(quillbox::orbis::Note& note);
    void updateNote(quillbox::orbis::Note& note);
    int32_t expungeNote(const std::string& guid);
    int32_t expungeNotes(const std::vector<std::string>& noteGuids);
    void getResourceData(std::string& result, const std::string& guid);
    void getResourceByHash(quillbox::orbis::Resource& result, const std::string& noteGuid,
                           const std::string& contentHash, bool withData, bool withRecognition,
                           bool withAlternateData);
    void getResourceRecognition(std::string& result, const std::string& guid);
    void getResourceAlternateData(std::string& result, const std::string& guid);
    void getResourceAttributes(quillbox::orbis::ResourceAttributes& result, const std::string& guid);
    void getResourceApplicationData(quillbox::orbis::LazyMap& result, const std::string& guid);
    void getResourceSearchText(std::string& result, const std::string& guid);
    void getResource(quillbox::orbis::Resource& result, const std::string& guid, bool withData,
                     bool withRecognition, bool withAttributes, bool withAlternateData);
    void updateResource(quillbox::orbis::Resource& resource);
    // No token.
    void getPublicNotebook(quillbox::orbis::Notebook& result, int32_t userId, const std::string& publicUri);
    void emailNote(const quillbox::orbis::NoteEmailParameters& parameters);
    // Stores the record's entries; the service's new update count.
    int32_t updatePreferences(const quillbox::orbis::Preferences& preferences);
    // Sends a list of the one id.
    int32_t expungeSharedNotebooks(int64_t sharedNotebookId);
    // A linked notebook's sync state and chunks: the account's token,
    // whatever shard the connection is on.
    void getLinkedNotebookSyncState(quillbox::orbis::SyncState& result,
                                    const quillbox::orbis::LinkedNotebook& linkedNotebook);
    void getLinkedNotebookSyncChunk(quillbox::orbis::SyncChunk& result,
                                    const quillbox::orbis::LinkedNotebook& linkedNotebook, int32_t afterUSN,
                                    int32_t maxEntries, bool fullSyncOnly);
    // Account token, whatever shard the connection is on.
    void listLinkedNotebooks(std::vector<quillbox::orbis::LinkedNotebook>& result);
    // The linked notebook sent is replaced by the one the service returns.
    void createLinkedNotebook(quillbox::orbis::LinkedNotebook& linkedNotebook);
    int32_t expungeLinkedNotebook(const std::string& guid);
    void authenticateToSharedNotebook(quillbox::orbis::AuthenticationResult& result,
                                      const std::string& shareKeyOrGlobalId);
    // The token given.
    void getSharedNotebookByAuth(quillbox::orbis::SharedNotebook& result, const std::string& authenticationToken);
    void getNotebookShares(quillbox::orbis::ShareRelationships& result, const std::string& notebookGuid);
    // Account token.
    void setNotebookRecipientSettings(quillbox::orbis::Notebook& result, const std::string& notebookGuid,
                                      const quillbox::orbis::NotebookRecipientSettings& recipientSettings);

    // Note locks and viewers.
    void getNoteLockStatus(quillbox::orbis::NoteLockStatus& result, const std::string& noteGuid);
    void acquireNoteLock(quillbox::orbis::NoteLockStatus& result, const std::string& noteGuid);
    void releaseNoteLock(quillbox::orbis::NoteLockStatus& result, const std::string& noteGuid);
    void getViewersForNotes(std::map<std::string, quillbox::orbis::NoteLockStatus>& result,
                            const std::vector<std::string>& noteGuids);

    // Sharing of single notes. shareNote gives the note's share key.
    void shareNote(std::string& result, const std::string& guid);
    void stopSharingNote(const std::string& guid);
    void stopSharingNoteWithRecipients(const std::string& guid);
    void createOrUpdateSharedNotes(std::vector<quillbox::orbis::SharedNote>& result,
                                   const quillbox::orbis::SharedNoteTemplate& shareTemplate);
    void createOrUpdateNotebookShares(quillbox::orbis::CreateOrUpdateNotebookSharesResult& result,
                                      const quillbox::orbis::NotebookShareTemplate& shareTemplate);
    void getNoteShares(quillbox::orbis::NoteShareRelationships& result, const std::string& noteGuid);
    void manageNoteShares(quillbox::orbis::ManageNoteSharesResult& result,
                          const quillbox::orbis::ManageNoteSharesParameters& parameters);

private:
    template <class Call>
    decltype(auto) Timed(const char16_t* wrapper, Call&& call);
    // A create or update whose reply is the stored object: it replaces the
    // object sent.
    template <class Object>
    void ReplaceWithReply(const char16_t* wrapper,
                          void (quillbox::orbis::NoteStoreClient::*method)(Object&, const std::string&, const Object&),
                          Object& object);
    // An update whose reply is the object's new update sequence number.
    template <class Object>
    void KeepReplyUsn(const char16_t* wrapper,
                      int32_t (quillbox::orbis::NoteStoreClient::*method)(const std::string&, const Object&),
                      Object& object);

    INoteStoreClientCallback* m_pCallback;
    std::shared_ptr<quillbox::orbis::NoteStoreClient> m_pClient;
    std::shared_ptr<apache::thrift::protocol::TProtocol> m_pProtocol;
};

}  // namespace qbsync
