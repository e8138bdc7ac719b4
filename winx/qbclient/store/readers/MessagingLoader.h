#pragma once
// CMessagingLoader: the readers of the chat and people tables that the
// recipient resolution needs: external users by id or by id or comment,
// and contacts by id and type; with the mapping between contact types and
// the source names of external users.
//
// A loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread. Lists are appended to, never cleared.

#include "qbclient/store/readers/RecordSet.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "platform/Types.h"

class CQBBase;
class CReaderQuery;

// The read-flags word of the external-user readers.
inline constexpr UINT EXTUSER_LOAD_IMAGE = 0x1;          // the image bytes
inline constexpr UINT EXTUSER_LOAD_NO_SOURCE_DATA = 0x2;  // neither source data nor image

class CMessagingLoader {
public:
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
    using ExtUserList = RecordList<ExtUserInfo>;
    using ContactList = RecordList<ContactInfo>;

    explicit CMessagingLoader(CQBBase* base) : m_base(base) {}

    bool GetExtUsersById(const CString& id, ExtUserList& extUsers, UINT flags);
    // Both parameters the same text: an e-mail address matches either.
    bool GetExtUsersByIdOrComment(const CString& text, ExtUserList& extUsers, UINT flags);
    bool GetContactsByIdAndType(const CString& id, int type, ContactList& contacts);

private:
    void ReadExtUsers(CReaderQuery& query, ExtUserList& extUsers, UINT flags) const;

    CQBBase* m_base;
};

// "Google", "Email" and "Outlook" are 4, "SMS" 2, "Facebook" 3, "Twitter" 5,
// "LinkedIn" 6 (compared exactly); any other name 0.
int ContactTypeFromSource(const CString& source);
// 2 "SMS", 3 "Facebook", 4 "Email", 5 "Twitter", 6 "LinkedIn"; any other
// type the empty name.
CString SourceFromContactType(int type);
