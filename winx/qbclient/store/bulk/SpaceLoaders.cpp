#include "qbclient/store/bulk/SpaceLoaders.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/values/UidVector.h"

namespace {

// " WHERE is_user_member = 1" or " AND is_user_member = 1", or nothing.
CString MembershipFilter(UINT flags, bool isAnd)
{
    if (flags & kSpaceLoadNonMember)
        return CString();
    return isAnd ? u" AND is_user_member = 1" : u" WHERE is_user_member = 1";
}

CString WithFilter(const char16_t* format, const CString& filter)
{
    CString sql;
    sql.Format(format, filter.GetString());
    return sql;
}

// The shared tail from its first column (type); business_id is a core
// field and always read.
void ReadTail(const CReaderQuery& q, SpaceInfoTail& t, int first, UINT flags)
{
    t.business_id = q.UInt(first + 8);
    if (!(flags & kSpaceLoadFull))
        return;
    t.type = q.UInt(first);
    t.default_privilege_level = q.UInt(first + 1);
    t.restrictions = q.UInt(first + 2);
    t.viewed = q.Bool(first + 3);
    t.viewed_timestamp = q.Double(first + 4);
    t.access_requested_timestamp = q.Double(first + 5);
    t.notebook_restrictions = q.UInt(first + 6);
    t.notebook_can_move_to_container_status = q.UInt(first + 7);
    t.is_user_member = q.Bool(first + 9);
    t.notebook_count = q.UInt(first + 10);
    t.invitation_count = q.UInt(first + 11);
    t.membership_count = q.UInt(first + 12);
    t.item_color = q.IsNull(first + 13) ? -1 : q.Int(first + 13);
    t.item_style = q.Int(first + 14);
}

void ReadWorkspace(const CReaderQuery& q, CWorkspaceLoader::WorkspaceInfo& w, UINT flags)
{
    w.uid = q.UInt(0);
    w.name = q.Text(1);
    w.contact_id = q.Text(2);
    w.backing_notebook_uid = q.UInt(3);
    w.service_created = q.Double(4);
    w.service_updated = q.Double(5);
    w.user_id = q.UInt(6);
    w.description = q.Text(8);
    if (flags & kSpaceLoadFull)
        w.sharing_update_counter = q.UInt(7);
    ReadTail(q, w, 9, flags);
}

void ReadGroupspace(const CReaderQuery& q, CGroupspaceLoader::GroupspaceInfo& g, UINT flags)
{
    g.uid = q.UInt(0);
    g.name = q.Text(1);
    g.actived = q.Bool(2);
    g.contact_id = q.Text(3);
    g.backing_notebook_uid = q.UInt(4);
    g.service_created = q.Double(5);
    g.service_updated = q.Double(6);
    g.user_id = q.UInt(7);
    g.update_user_id = q.UInt(8);
    if (flags & kSpaceLoadFull) {
        g.members_update_count = q.UInt(9);
        g.notes_update_count = q.UInt(10);
        g.notebooks_update_count = q.UInt(11);
        g.tombstone_update_count = q.UInt(12);
        g.shard_id = q.Text(13);
    }
    ReadTail(q, g, 14, flags);
}

// Rows of uid 0 are skipped; a uid already in the map is replaced.
template <class Record, class Read>
bool LoadMap(CReaderQuery& query, std::map<UINT, std::shared_ptr<Record>>& spaces, UINT flags, Read read)
{
    while (query.Step()) {
        auto record = std::make_shared<Record>();
        read(query, *record, flags);
        if (record->uid != 0)
            spaces[record->uid] = std::move(record);
    }
    return !spaces.empty();
}

template <class Record, class Read>
bool LoadVector(CReaderQuery& query, std::vector<std::shared_ptr<Record>>& spaces, UINT flags, Read read)
{
    while (query.Step()) {
        auto record = std::make_shared<Record>();
        read(query, *record, flags);
        if (record->uid != 0)
            spaces.push_back(std::move(record));
    }
    return !spaces.empty();
}

// The four operations over one table.
template <class Record, class Read>
struct SpaceTable {
    CQBBase& base;
    const char16_t* byUid;
    const char16_t* all;
    const char16_t* byUids;
    Read read;

    bool Load(UINT uid, Record& out, UINT flags) const
    {
        return LoadRecordByUid(base, byUid, uid, out,
                               [&](const CReaderQuery& query, Record& record) { read(query, record, flags); });
    }
    template <class Container>
    bool LoadAll(Container& spaces, UINT flags) const
    {
        CReaderQuery query(base, WithFilter(all, MembershipFilter(flags, false)));
        if constexpr (std::is_same_v<Container, std::vector<std::shared_ptr<Record>>>)
            return LoadVector(query, spaces, flags, read);
        else
            return LoadMap(query, spaces, flags, read);
    }
    bool LoadByUids(const CUidVector& uids, std::vector<std::shared_ptr<Record>>& spaces, UINT flags) const
    {
        if (uids.IsEmpty())
            return false;
        spaces.reserve(spaces.size() + uids.GetCount());
        CReaderQuery query(base, WithFilter(byUids, MembershipFilter(flags, true)));
        query.BindUids(1, uids, UidCountText(uids.GetCount()));
        return LoadVector(query, spaces, flags, read);
    }
};

template <class Record, class Read>
SpaceTable<Record, Read> MakeTable(CQBBase& base, const char16_t* byUid, const char16_t* all, const char16_t* byUids,
                                   Read read)
{
    return {base, byUid, all, byUids, read};
}

auto Workspaces(CQBBase& base)
{
    return MakeTable<CWorkspaceLoader::WorkspaceInfo>(base, u"SELECT * FROM workspace_attr WHERE uid = ?",
                                                      u"SELECT * FROM workspace_attr %s",
                                                      u"SELECT * FROM workspace_attr WHERE UIDIN(uid, ?) %s",
                                                      ReadWorkspace);
}

auto Groupspaces(CQBBase& base)
{
    return MakeTable<CGroupspaceLoader::GroupspaceInfo>(base, u"SELECT * FROM groupspace_attr WHERE uid = ?",
                                                        u"SELECT * FROM groupspace_attr %s",
                                                        u"SELECT * FROM groupspace_attr WHERE UIDIN(uid, ?) %s",
                                                        ReadGroupspace);
}

}  // namespace

bool CWorkspaceLoader::Load(UINT uid, WorkspaceInfo& out, UINT flags)
{
    return Workspaces(*m_base).Load(uid, out, flags);
}

bool CWorkspaceLoader::LoadAll(Map& spaces, UINT flags)
{
    return Workspaces(*m_base).LoadAll(spaces, flags);
}

bool CWorkspaceLoader::LoadAll(Vector& spaces, UINT flags)
{
    return Workspaces(*m_base).LoadAll(spaces, flags);
}

bool CWorkspaceLoader::LoadByUids(const CUidVector& uids, Vector& spaces, UINT flags)
{
    return Workspaces(*m_base).LoadByUids(uids, spaces, flags);
}

bool CGroupspaceLoader::Load(UINT uid, GroupspaceInfo& out, UINT flags)
{
    return Groupspaces(*m_base).Load(uid, out, flags);
}

bool CGroupspaceLoader::LoadAll(Map& spaces, UINT flags)
{
    return Groupspaces(*m_base).LoadAll(spaces, flags);
}

bool CGroupspaceLoader::LoadAll(Vector& spaces, UINT flags)
{
    return Groupspaces(*m_base).LoadAll(spaces, flags);
}

bool CGroupspaceLoader::LoadByUids(const CUidVector& uids, Vector& spaces, UINT flags)
{
    return Groupspaces(*m_base).LoadByUids(uids, spaces, flags);
}
