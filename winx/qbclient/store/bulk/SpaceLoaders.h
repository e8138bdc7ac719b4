#pragma once
// Loaders of workspace and groupspace rows (workspace_attr,
// groupspace_attr) into records, in a partial form (the core fields) or a
// full one, with or without the spaces of which the user is not a member.

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <memory>
#include <vector>

class CQBBase;
class CReaderQuery;
class CUidVector;

// Flags of the space loaders.
inline constexpr UINT kSpaceLoadFull = 0x1;
// Include spaces of which the user is not a member.
inline constexpr UINT kSpaceLoadNonMember = 0x2;

// The fields both kinds of space have after their own, in the same column
// order (type first).
struct SpaceInfoTail {
    UINT type = 0;
    UINT default_privilege_level = 0;
    UINT reserved = 0;
    UINT restrictions = 0;
    bool viewed = false;
    double viewed_timestamp = 0;
    double access_requested_timestamp = 0;
    UINT notebook_restrictions = 0;
    UINT notebook_can_move_to_container_status = 0;
    UINT business_id = 0;
    bool is_user_member = false;
    UINT notebook_count = 0;
    UINT invitation_count = 0;
    UINT membership_count = 0;
    int item_color = 0;
    int item_style = 0;
};

class CWorkspaceLoader {
public:
    struct WorkspaceInfo : SpaceInfoTail {
        explicit WorkspaceInfo(UINT uidOf = 0) : uid(uidOf) {}
        UINT uid = 0;
        CString name;
        CString contact_id;
        UINT backing_notebook_uid = 0;
        double service_created = 0;
        double service_updated = 0;
        UINT user_id = 0;
        UINT sharing_update_counter = 0;
        CString description;
    };
    using Ptr = std::shared_ptr<WorkspaceInfo>;
    using Map = std::map<UINT, Ptr>;
    using Vector = std::vector<Ptr>;

    explicit CWorkspaceLoader(CQBBase* base) : m_base(base) {}

    bool Load(UINT uid, WorkspaceInfo& out, UINT flags);
    bool LoadAll(Map& spaces, UINT flags);
    bool LoadAll(Vector& spaces, UINT flags);
    bool LoadByUids(const CUidVector& uids, Vector& spaces, UINT flags);

private:
    CQBBase* m_base;
};

class CGroupspaceLoader {
public:
    struct GroupspaceInfo : SpaceInfoTail {
        explicit GroupspaceInfo(UINT uidOf = 0) : uid(uidOf) {}
        UINT uid = 0;
        CString name;
        bool actived = false;
        CString contact_id;
        UINT backing_notebook_uid = 0;
        double service_created = 0;
        double service_updated = 0;
        UINT user_id = 0;
        UINT update_user_id = 0;
        UINT members_update_count = 0;
        UINT notes_update_count = 0;
        UINT notebooks_update_count = 0;
        UINT tombstone_update_count = 0;
        CString shard_id;
    };
    using Ptr = std::shared_ptr<GroupspaceInfo>;
    using Map = std::map<UINT, Ptr>;
    using Vector = std::vector<Ptr>;

    explicit CGroupspaceLoader(CQBBase* base) : m_base(base) {}

    bool Load(UINT uid, GroupspaceInfo& out, UINT flags);
    bool LoadAll(Map& spaces, UINT flags);
    bool LoadAll(Vector& spaces, UINT flags);
    bool LoadByUids(const CUidVector& uids, Vector& spaces, UINT flags);

private:
    CQBBase* m_base;
};
