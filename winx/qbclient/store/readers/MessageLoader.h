#pragma once
// CMessageLoader: the work-chat questions about the chat tables mirrored in
// the note database (message_attr, thread_attr, threadchange_attr,
// attachment_attr): a thread's newest message and newest change, message
// and attachment counts, unread state, recent threads and senders, threads
// by name and the newest message.
//
// A loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread. Messages with the given special tag (the callers pass 1) are
// left out of snippets, counts and unread tests. Lists are appended to,
// except by FindThreadsByName.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBBase;
class CReaderQuery;

class CMessageLoader {
public:
    // The newest change of a thread, with the full name of its user.
    struct ThreadChange {
        LONGLONG id = 0;
        UINT uid = 0;
        int userId = 0;
        double changeDate = 0;
        int type = 0;
        CString userFullName;
    };
    // The newest message of a thread.
    struct LastMessage {
        LONGLONG id = 0;
        int senderId = 0;
        double dateCreated = 0;
        CString body;
    };

    explicit CMessageLoader(CQBBase* base) : m_base(base) {}

    // The outputs are written only when a row came.
    bool LoadLastThreadChange(UINT thread, ThreadChange& change);
    CString GetLastMessageBody(UINT thread);
    bool LoadLastMessage(UINT thread, UINT specialTag, LastMessage& message);
    // limit 0: no limit.
    bool LoadRecentThreadUids(std::vector<UINT>& uids, UINT limit);
    bool LoadThreadAttachmentUids(UINT thread, UINT specialTag, std::vector<UINT>& uids);
    bool LoadThreadUids(std::vector<UINT>& uids);
    UINT CountThreadMessages(UINT thread);
    UINT CountThreadMessagesWithoutTag(UINT thread);
    // Newest activity first; sender id 0 is kept. maxCount 0: no limit.
    bool LoadRecentSenders(UINT thread, std::vector<int>& senders, UINT maxCount, bool excludeSelf);
    UINT CountThreadAttachments(UINT thread, UINT specialTag);
    bool FindThreadsByName(const CString& name, std::vector<UINT>& uids);
    UINT CountUnreadThreads(UINT specialTag);
    bool HasUnreadMessages(UINT thread, UINT specialTag);
    bool LoadLatestMessageUids(std::vector<UINT>& uids, UINT maxCount);
    // The output is untouched when there is no message.
    bool GetLatestMessageUid(UINT& uid);

private:
    UINT GetOwnUserId() const;
    static UINT CountOf(CReaderQuery& query);

    CQBBase* m_base;
};
