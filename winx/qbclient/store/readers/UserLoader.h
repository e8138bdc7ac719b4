#pragma once
// CUserLoader: reads user_attr (the people the account knows: its own user,
// the members of its business, the people it shares or chats with) into
// UserInfo records for the share bar, the presence toolbar, the contact
// pickers, the directory, quick search, alerts and the business polling.
//
// A loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread. Collections are appended to, never cleared.

#include "qbclient/store/readers/RecordSet.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBBase;
class CReaderQuery;
class CUidVector;

// The option word of every user reader.
inline constexpr UINT USER_LOAD_PHOTO = 0x1;   // the photo bytes (full form only)
inline constexpr UINT USER_LOAD_SHORT = 0x2;   // uid, id, names, e-mail, title and business fields only

class CUserLoader {
public:
    struct UserInfo {
        explicit UserInfo(UINT uid = 0) : uid(uid) {}
        // Every field as a new record of that uid (the photo is dropped).
        void Reset(UINT newUid) { *this = UserInfo(newUid); }

        UINT uid = 0;
        UINT id = 0;
        CString name;
        CString email;
        CString fullName;
        CString businessTitle;
        CString shardId;
        double dateCreated = 0;
        double dateUpdated = 0;
        int notebooksCount = 0;
        bool isBusiness = false;
        int businessStatus = 0;
        double imageUpdated = 0;
        CBuffer photo;
    };
    using UserList = RecordList<UserInfo>;
    using UserSet = RecordSet<UserInfo>;

    explicit CUserLoader(CQBBase* base) : m_base(base) {}

    bool LoadUserByUid(UINT uid, UserInfo& user, UINT options);
    bool LoadUserById(UINT id, UserInfo& user, UINT options);
    bool LoadUsersByEmail(const CString& email, UserList& users, UINT options);
    bool LoadUsersByIds(const std::vector<UINT>& ids, UserList& users, UINT options);
    // `orderColumn` is "uid" or "name" (the two forms below).
    bool LoadUsersByUids(const CUidVector& uids, const char16_t* orderColumn, UserList& users, UINT options);
    bool LoadUsersByUidsOrderedByUid(const CUidVector& uids, UserList& users, UINT options);
    bool LoadUsersByUidsOrderedByName(const CUidVector& uids, UserList& users, UINT options);
    // One row per service id (GROUP BY id), optionally without the account.
    bool LoadBusinessUsers(UserSet& users, bool excludeSelf, UINT options);
    // For each service id the rows of its highest is_business: the business
    // row wins over a personal row of the same person.
    bool LoadUsers(UserSet& users, bool excludeSelf, UINT options);

private:
    void ReadUserRow(const CReaderQuery& query, UserInfo& user, UINT options) const;
    void FillUserList(CReaderQuery& query, UserList& users, UINT options) const;
    void FillUserSet(CReaderQuery& query, UserSet& users, UINT options) const;
    void BindOwnId(CReaderQuery& query, int index) const;

    CQBBase* m_base;
};
