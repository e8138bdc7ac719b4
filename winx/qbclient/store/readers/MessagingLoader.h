#pragma once
// CMessagingLoader: the readers of the chat and people tables: threads,
// messages and thread changes, external users, identities, contacts and the
// order of users; the name on a thread change's stored identity; and the
// mapping between contact types and the source names of external users.
//
// A loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread. Lists are appended to, never cleared.

#include "qbclient/store/readers/RecordSet.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <vector>

class CQBBase;
class CReaderQuery;

// The read-flags word of the external-user readers.
inline constexpr UINT EXTUSER_LOAD_IMAGE = 0x1;          // the image bytes
inline constexpr UINT EXTUSER_LOAD_NO_SOURCE_DATA = 0x2;  // neither source data nor image

class CMessagingLoader {
public:
    struct ThreadInfo {
        explicit ThreadInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        LONGLONG id = 0;
        CString name;
        double dateCreated = 0;
        double dateUpdated = 0;
        LONGLONG maxMessageId = 0;
        LONGLONG lastReadMessageId = 0;
        LONGLONG maxDeletedMessageId = 0;
        CString snippet;
        int messageCount = 0;
        bool hasUnread = false;
        bool isDeleted = false;
        bool isGroup = false;
    };
    struct MessageInfo {
        explicit MessageInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        UINT threadUid = 0;
        LONGLONG id = 0;
        LONGLONG threadId = 0;
        int senderId = 0;
        double dateCreated = 0;
        double dateUpdated = 0;
        double sentDate = 0;
        CString body;
        bool isReshare = false;
        int attachmentsCount = 0;
        int specialTag = 0;
    };
    struct ThreadChangeInfo {
        explicit ThreadChangeInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        UINT threadUid = 0;
        LONGLONG id = 0;
        LONGLONG threadId = 0;
        int userId = 0;
        LONGLONG eventId = 0;
        int type = 0;
        double dateCreated = 0;
        double dateUpdated = 0;
        double changeDate = 0;
        LONGLONG identityId = 0;
        CString stringValue;
    };
    struct ExtUserInfo {
        explicit ExtUserInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        CString name;
        CString id;
        CString comment;
        CString source;
        CString sourceData;
        CBuffer imageData;
    };
    struct ContactInfo {
        explicit ContactInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        CString name;
        CString id;
        int type = 0;
        CString photoUrl;
        double photoLastUpdated = 0;
    };
    using ThreadList = RecordList<ThreadInfo>;
    using ThreadSet = RecordSet<ThreadInfo>;
    using MessageList = RecordList<MessageInfo>;
    using ThreadChangeList = RecordList<ThreadChangeInfo>;
    using ExtUserList = RecordList<ExtUserInfo>;
    using ExtUserSet = RecordSet<ExtUserInfo>;
    using ContactList = RecordList<ContactInfo>;

    explicit CMessagingLoader(CQBBase* base) : m_base(base) {}

    // ---- threads ----
    // The record is reset to one of that uid first; true when a row came.
    bool GetThread(UINT uid, ThreadInfo& thread);
    // Fills the records of the set from their rows.
    void FillThreads(ThreadSet& threads);
    bool GetAllThreads(ThreadList& threads);

    // ---- messages ----
    bool GetMessage(UINT uid, MessageInfo& message);
    bool GetAllMessages(MessageList& messages);
    // The messages whose special tag is `excludedTag` are taken out again;
    // true when the query gave rows, even when none is left.
    bool GetMessages(const std::vector<UINT>& uids, MessageList& messages, int excludedTag);

    // ---- thread changes ----
    bool GetAllThreadChanges(ThreadChangeList& changes);
    bool GetThreadChanges(const std::vector<UINT>& uids, ThreadChangeList& changes);
    // The contact name (else the contact id) of the identity stored on the
    // thread change, and its user id when the identity has one; false when
    // there is no stored identity, it does not decode or names nobody.
    bool GetThreadChangeIdentityName(UINT threadChange, CString& name, int& userId);

    bool GetExtUsersById(const CString& id, ExtUserList& extUsers, UINT flags);
    // Both parameters the same text: an e-mail address matches either.
    bool GetExtUsersByIdOrComment(const CString& text, ExtUserList& extUsers, UINT flags);
    // The external users whose comment (an e-mail address) is no user's.
    bool GetExtUsersWithoutUser(ExtUserSet& extUsers, UINT flags);

    // ---- identities, contacts and users ----
    // The user items of the identities' service users; true when any.
    bool GetUsersOfIdentities(const std::vector<UINT>& identities, std::vector<UINT>& users);
    // Service user id -> identity uid of the blocked, active identities.
    bool GetBlockedIdentities(std::map<int, UINT>& blocked);
    // The first of the candidate contacts that is the identity's contact;
    // 0 without a query for identity 0 or no candidates.
    UINT FindContactOfIdentity(UINT identity, const std::vector<UINT>& contacts);
    bool GetContact(UINT uid, ContactInfo& contact);
    bool GetContactsByIdAndType(const CString& id, int type, ContactList& contacts);
    // Orders the uids by a user_attr column: key 1 id, 2 name, 3 email,
    // 4 full_name, 5 full name else name, 6 is_business, 7 business_title.
    // Uids without a row drop out. False for another key or when no uid has
    // a row (the list is then left ascending); fewer than two uids are left
    // alone without a query.
    bool SortUsers(std::vector<UINT>& uids, int key, bool descending);

private:
    // The row loop of the external-user readers; a record whose uid a set
    // already holds is freed.
    template <class Collection>
    void GetAllExtUsers(CReaderQuery& query, Collection& extUsers, UINT flags) const;
    static void ReadThread(const CReaderQuery& query, ThreadInfo& thread);
    static void ReadMessage(const CReaderQuery& query, MessageInfo& message);
    static void ReadThreadChange(const CReaderQuery& query, ThreadChangeInfo& change);
    static void ReadContact(const CReaderQuery& query, ContactInfo& contact);

    CQBBase* m_base;
};

// "Google", "Email" and "Outlook" are 4, "SMS" 2, "Facebook" 3, "Twitter" 5,
// "LinkedIn" 6 (compared exactly); any other name 0.
int ContactTypeFromSource(const CString& source);
// 2 "SMS", 3 "Facebook", 4 "Email", 5 "Twitter", 6 "LinkedIn"; any other
// type the empty name.
CString SourceFromContactType(int type);
