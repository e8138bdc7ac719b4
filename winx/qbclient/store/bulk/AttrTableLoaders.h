#pragma once
// Loaders over the typed attribute tables of tags, chat attachments, note
// shares, notebook shares and workspace memberships: each reads whole rows
// (SELECT *) into plain records, one record per row, for callers that need
// many items' metadata at once without loading each item.
//
// A loader holds only the open note database; callers construct it on the
// stack, call one operation and drop it. Columns map by position, so the
// column order of each table is part of the contract. Operations that fill
// a container return true when it holds at least one element afterwards
// (elements that were there before count); single-record loads return true
// when the row was found.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <memory>
#include <vector>

class CQBBase;
class CReaderQuery;
class CUidVector;

// A row of tag_attr.
struct TagInfo {
    explicit TagInfo(UINT uidOf = 0) : uid(uidOf) {}
    UINT uid = 0;
    UINT parent_uid = 0;
    CString name;
    double date_created = 0;
    double date_updated = 0;
    // -1 when the column is NULL.
    int item_color = 0;
    int item_style = 0;
    UINT local_flags = 0;
    UINT subtag_count = 0;
    UINT note_count = 0;
    bool is_linked = false;
    UINT business_id = 0;
};

// A row of attachment_attr.
struct AttachmentInfo {
    explicit AttachmentInfo(UINT uidOf = 0) : uid(uidOf) {}
    UINT uid = 0;
    UINT message_uid = 0;
    // The note an attachment of type 1 carries.
    UINT item_uid = 0;
    UINT type = 0;
    CString title;
    double date_created = 0;
    double date_updated = 0;
    UINT user_id = 0;
    CString shard_id;
    CString snippet;
    bool dont_sync = false;
    GUID item_guid = GUID_NULL;
};

// Records ordered by uid, owned by the set; a second row of a uid is dropped.
template <class Record>
using UidRecordSet = std::map<UINT, std::unique_ptr<Record>>;
// Owned records in row order.
template <class Record>
using RecordVector = std::vector<std::unique_ptr<Record>>;
// Shared records in row order; rows of uid 0 are left out.
template <class Record>
using SharedRecordVector = std::vector<std::shared_ptr<Record>>;

class CTagLoader {
public:
    // Kinds of BuildFilter.
    static constexpr int kFilterBusiness = 0;
    static constexpr int kFilterLinked = 3;
    static constexpr int kFilterLinkedPersonal = 4;

    explicit CTagLoader(CQBBase* base) : m_base(base) {}

    bool Load(UINT uid, TagInfo& out);
    bool LoadAll(UidRecordSet<TagInfo>& tags, const CString& filter = CString());
    bool LoadAll(RecordVector<TagInfo>& tags, const CString& filter = CString());
    bool LoadByUids(const CUidVector& uids, UidRecordSet<TagInfo>& tags, const CString& filter = CString());
    bool LoadByUids(const CUidVector& uids, RecordVector<TagInfo>& tags, const CString& filter = CString());
    // "%" and "_" in the prefix act as LIKE wildcards.
    bool LoadByNamePrefix(const CString& prefix, UidRecordSet<TagInfo>& tags, const CString& filter = CString());
    bool LoadByNamePrefix(const CString& prefix, RecordVector<TagInfo>& tags, const CString& filter = CString());
    bool LoadByName(const CString& name, RecordVector<TagInfo>& tags, const CString& filter = CString());
    // "AND " or "WHERE " and the clause of the kind (empty for other kinds).
    void BuildFilter(CString& out, int kind, bool isAnd);

private:
    template <class Container>
    bool LoadInto(CReaderQuery& query, Container& tags);

    CQBBase* m_base;
};

class CAttachmentLoader {
public:
    explicit CAttachmentLoader(CQBBase* base) : m_base(base) {}

    bool LoadAll(UidRecordSet<AttachmentInfo>& attachments);
    bool LoadByUids(const CUidVector& uids, UidRecordSet<AttachmentInfo>& attachments);
    bool LoadByItemGuid(const GUID& guid, UidRecordSet<AttachmentInfo>& attachments);

private:
    bool LoadInto(CReaderQuery& query, UidRecordSet<AttachmentInfo>& attachments);

    CQBBase* m_base;
};

class CNoteSharedNoteLoader {
public:
    struct NoteSharedNoteInfo {
        UINT uid = 0;
        UINT note_uid = 0;
        UINT sharer_user_id = 0;
        UINT recipient_identity_uid = 0;
        UINT privilege = 0;
        double service_created = 0;
        double service_updated = 0;
        double service_assigned = 0;
    };
    using Vector = SharedRecordVector<NoteSharedNoteInfo>;

    explicit CNoteSharedNoteLoader(CQBBase* base) : m_base(base) {}

    bool LoadForNote(UINT note, Vector& shares);
    // The note's shares whose recipient is one of the current user's identities.
    bool LoadForNoteAndCurrentUser(UINT note, Vector& shares);
    bool HasMoreThanOneShare(UINT note);
    bool HasPrivilegeLevel2Or3(UINT note);
    bool HasPrivilegeLevel3(UINT note);

private:
    bool HasPrivilegeIn(UINT note, UINT first, UINT last);

    CQBBase* m_base;
};

class CSharedNotebookLoader {
public:
    struct SharedNotebookInfo {
        UINT uid = 0;
        UINT notebook_uid = 0;
        ULONGLONG id = 0;
        UINT user_id = 0;
        CString email;
        ULONGLONG recipient_identity_id = 0;
        double service_created = 0;
        double service_updated = 0;
        CString global_id;
        CString username;
        UINT privilege = 0;
        UINT sharer_user_id = 0;
        CString recipient_username;
        UINT recipient_user_id = 0;
        double service_assigned = 0;
    };
    using Vector = SharedRecordVector<SharedNotebookInfo>;

    explicit CSharedNotebookLoader(CQBBase* base) : m_base(base) {}

    bool LoadForNotebook(UINT notebook, Vector& shares);
    bool LoadForNotebookAndRecipient(UINT notebook, UINT recipientUserId, Vector& shares);

private:
    CQBBase* m_base;
};

class CWorkspaceMembershipLoader {
public:
    // A row of workspacemembership_attr.
    struct WorkspaceMembershipInfo {
        UINT uid = 0;
        UINT workspace_uid = 0;
        int recipient_type = 0;
        LONGLONG recipient_id = 0;
        int sharer_user_id = 0;
        int entity_owner_id = 0;
        double service_created = 0;
        double service_updated = 0;
        int privilege = 0;
        int invitation_count = 0;
    };
    using Vector = SharedRecordVector<WorkspaceMembershipInfo>;

    explicit CWorkspaceMembershipLoader(CQBBase* base) : m_base(base) {}

    bool LoadForWorkspace(UINT workspace, Vector& memberships);

private:
    CQBBase* m_base;
};
