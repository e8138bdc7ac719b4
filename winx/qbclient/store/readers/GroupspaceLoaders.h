#pragma once
// The readers of the groupspace tables: the memberships of a groupspace and
// the account's own (groupspacemembership_attr), its members with the name
// and photo the account knows them by, the row that ties a notebook to a
// groupspace (notebookgroupspacenotebook_attr) and the rows that tie notes
// to one (notegroupspacenote_attr).
//
// Each loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread. Vectors are appended to, never cleared.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <vector>

class CQBBase;
class CReaderQuery;

class CGroupspaceMembershipLoader {
public:
    struct GroupspaceMembershipInfo {
        UINT uid = 0;
        UINT groupspaceUid = 0;
        int recipientType = 0;
        LONGLONG recipientId = 0;
        int sharerUserId = 0;
        int entityOwnerId = 0;
        double serviceCreated = 0;
        double serviceUpdated = 0;
        int privilege = 0;
        int invitationCount = 0;

        // Privilege 2 is level 3, privilege 3 level 1, anything else 5.
        int GetPrivilegeLevel() const;
    };
    struct MemberContactInfo {
        UINT userUid = 0;   // 0 when the member has no user_attr row
        CString contactName;
        CString photoUrl;
        double serviceCreated = 0;
        int privilege = 0;
    };
    // The orders of LoadMemberContacts.
    static constexpr int ORDER_BY_SERVICE_CREATED = 0;
    static constexpr int ORDER_BY_CONTACT_NAME = 1;

    using MembershipVector = std::vector<std::shared_ptr<GroupspaceMembershipInfo>>;

    explicit CGroupspaceMembershipLoader(CQBBase* base) : m_base(base) {}

    bool LoadMemberships(UINT groupspace, MembershipVector& memberships, UINT options);
    // True only when exactly one membership of the account came; the record
    // is left as it was otherwise.
    bool LoadMyMembership(UINT groupspace, GroupspaceMembershipInfo& membership, UINT options);
    // False for groupspace 0 or an unknown order, without a query.
    bool LoadMemberContacts(UINT groupspace, std::vector<MemberContactInfo>& members, int order);

private:
    static void ReadRows(CReaderQuery& query, MembershipVector& memberships);

    CQBBase* m_base;
};

class CNotebookGroupspaceNotebookLoader {
public:
    struct NotebookGroupspaceNotebookInfo {
        UINT uid = 0;
        UINT groupspaceUid = 0;
        UINT notebookUid = 0;
        GUID notebookGuid{};
        bool active = false;
        UINT updateUserId = 0;
        UINT createUserId = 0;
        bool hasExternalUser = false;
    };

    explicit CNotebookGroupspaceNotebookLoader(CQBBase* base) : m_base(base) {}

    // The record is reset to the notebook uid in its uid field first.
    bool LoadByNotebook(UINT notebook, NotebookGroupspaceNotebookInfo& record);

private:
    static void ReadRow(const CReaderQuery& query, NotebookGroupspaceNotebookInfo& record);

    CQBBase* m_base;
};

class CNoteGroupspaceNoteLoader {
public:
    struct NoteGroupspaceNoteInfo {
        explicit NoteGroupspaceNoteInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        UINT groupspaceUid = 0;
        UINT notebookUid = 0;
        GUID notebookGuid{};
        UINT noteUid = 0;
        GUID noteGuid{};
        bool active = false;
        bool needUpdate = false;
        UINT updateUserId = 0;
        double updateTimestamp = 0;
        bool hasExternalUser = false;
        int externalUserCount = 0;
    };
    using NoteVector = std::vector<std::shared_ptr<NoteGroupspaceNoteInfo>>;

    explicit CNoteGroupspaceNoteLoader(CQBBase* base) : m_base(base) {}

    bool LoadByNote(UINT note, NoteGroupspaceNoteInfo& record);
    bool LoadByNoteGuid(const GUID& note, NoteGroupspaceNoteInfo& record);
    // Rows whose uid is not 0.
    bool LoadByNotebook(UINT notebook, NoteVector& records);

private:
    static void ReadRow(const CReaderQuery& query, NoteGroupspaceNoteInfo& record);
    static void ReadRows(CReaderQuery& query, NoteVector& records);

    CQBBase* m_base;
};
