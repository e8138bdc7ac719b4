#pragma once
// The messaging download's writer tasks and their savers: chat threads,
// messages (with their attachments), thread changes and identities are
// matched to their local items by their 64-bit service ids and stored on
// the database writer, one transaction per batch; the expunge task removes
// the messages a thread's deletion mark covers. The messaging upload uses
// MessageSaver::SaveSentMessage for the record the service returns.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/messaging/IdentitySaver.h"

#include "qbclient/store/values/AttrDictionary.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <map>
#include <vector>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

// Service id -> local uid of the members of one list, read on first use (and
// again while the list has none).
class ServiceIdMap {
public:
    ServiceIdMap(std::vector<AttrDict> lists, AttrDict idAttribute)
        : m_lists(std::move(lists)), m_idAttribute(idAttribute)
    {
    }
    // True when the map holds an entry afterwards.
    bool Load(CQBBase& base, CTran& tran);
    bool IsEmpty() const { return m_ids.empty(); }
    UINT Find(std::int64_t id) const;
    void Set(std::int64_t id, UINT uid) { m_ids[id] = uid; }

private:
    std::vector<AttrDict> m_lists;
    AttrDict m_idAttribute;
    std::map<std::int64_t, UINT> m_ids;
};

// "change.id=<id> type=<PARTICIPANT_ADDED|PARTICIPANT_REMOVED|MESSAGE_THREAD_RENAMED|UNKNOWN|NOT SET>".
CString ThreadChangeItemName(const quillbox::orbis::MessageThreadChange& change);

class ThreadSaver {
public:
    explicit ThreadSaver(CQBBase& base);
    CItem* SaveThread(CTran& tran, const quillbox::orbis::UserThread& thread);
    const std::vector<UINT>& GetSavedUids() const { return m_saved; }

private:
    void SetThreadAttributes(CTran& tran, CItem& item, const quillbox::orbis::UserThread& thread);
    void SetParticipants(CTran& tran, CItem& item, const std::vector<std::int64_t>& identityIds);
    // The first of `contacts` whose contact type and id are the identity's.
    UINT MatchingContact(UINT identity, const std::vector<UINT>& contacts);

    CQBBase& m_base;
    std::vector<UINT> m_saved;
    ServiceIdMap m_threads;
    ServiceIdMap m_identities;
};

class MessageSaver {
public:
    explicit MessageSaver(CQBBase& base);
    CItem* SaveMessage(CTran& tran, const quillbox::orbis::Message& message);
    CItem* SaveSentMessage(CTran& tran, UINT messageUid, const quillbox::orbis::Message& message);
    ServiceIdMap& GetThreadMap() { return m_threads; }
    const std::vector<UINT>& GetSavedUids() const { return m_saved; }

private:
    void SetMessageAttributes(CTran& tran, CItem& item, const quillbox::orbis::Message& message);
    void SetAttachmentAttributes(CTran& tran, CItem& item, const quillbox::orbis::MessageAttachment& attachment);

    CQBBase& m_base;
    std::vector<UINT> m_saved;
    ServiceIdMap m_messages;
    ServiceIdMap m_threads;
};

class ThreadChangeSaver {
public:
    explicit ThreadChangeSaver(CQBBase& base);
    CItem* SaveThreadChange(CTran& tran, const quillbox::orbis::MessageThreadChange& change);
    const std::vector<UINT>& GetSavedUids() const { return m_saved; }

private:
    void SetThreadChangeAttributes(CTran& tran, CItem& item, const quillbox::orbis::MessageThreadChange& change);

    CQBBase& m_base;
    std::vector<UINT> m_saved;
    ServiceIdMap m_changes;
    ServiceIdMap m_threads;
};

class CSyncThreadWriterTask : public CSyncBaseWriterTask {
public:
    CSyncThreadWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::UserThread> threads);
    bool Execute() override;
    bool WriteThreads();

private:
    std::vector<quillbox::orbis::UserThread> m_threads;
};

class CSyncMessageWriterTask : public CSyncBaseWriterTask {
public:
    CSyncMessageWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::Message> messages);
    bool Execute() override;
    bool WriteMessages();

private:
    std::vector<quillbox::orbis::Message> m_messages;
};

class CSyncThreadChangeWriterTask : public CSyncBaseWriterTask {
public:
    CSyncThreadChangeWriterTask(CQBBase* base, void* context,
                                std::vector<quillbox::orbis::MessageThreadChange> changes);
    bool Execute() override;
    bool WriteThreadChanges();

private:
    std::vector<quillbox::orbis::MessageThreadChange> m_changes;
};

class CSyncIdentityWriterTask : public CSyncBaseWriterTask {
public:
    CSyncIdentityWriterTask(CQBBase* base, void* context, std::vector<quillbox::orbis::Identity> identities);
    bool Execute() override;
    bool WriteIdentities();

private:
    std::vector<quillbox::orbis::Identity> m_identities;
};

// Removes the messages that their threads' deletion marks cover; messages
// not sent yet (no service id) stay.
class CSyncMessageExpungeWriterTask : public CSyncBaseWriterTask {
public:
    CSyncMessageExpungeWriterTask(CQBBase* base, void* context);
    bool Execute() override { return ExpungeDeletedMessages(); }
    bool ExpungeDeletedMessages();
    void CollectDeletedMessages(UINT thread, std::vector<UINT>& messages);
    bool ExpungeMessages(const std::vector<UINT>& messages);
};

}  // namespace qbsync
