#pragma once
// CAttrTableRegistry: the note database's typed attribute tables in their
// fixed table order, which is the order of every pass over all of them
// (open, both commit hooks, rebuild-all):
//
//   tag, note, notesharednote, resource, notebook, sharednotebook, message,
//   threadchange, thread, user, identity, contact, extUser, attachment,
//   workspace, workspacemembership, workspaceinvitation, groupspace,
//   groupspacemembership, groupspaceinvitation, notebookgroupspacenotebook,
//   notegroupspacenote, material

#include "platform/Types.h"

#include <array>
#include <cstddef>
#include <memory>

class CAttrTable;
class CQBBase;

enum class AttrTableId : UINT {
    Tag,
    Note,
    NoteSharedNote,
    Resource,
    Notebook,
    SharedNotebook,
    Message,
    ThreadChange,
    Thread,
    User,
    Identity,
    Contact,
    ExtUser,
    Attachment,
    Workspace,
    WorkspaceMembership,
    WorkspaceInvitation,
    Groupspace,
    GroupspaceMembership,
    GroupspaceInvitation,
    NotebookGroupspaceNotebook,
    NoteGroupspaceNote,
    Material,
};
inline constexpr size_t ATTR_TABLE_COUNT = 23;

struct AttrTableRegistration {
    AttrTableId id;
    const char16_t* name;
    // Null while the table's class is not written.
    std::unique_ptr<CAttrTable> (*create)(CQBBase* base);
};

// The 23 tables in table order.
const std::array<AttrTableRegistration, ATTR_TABLE_COUNT>& GetAttrTableRegistrations();

class CAttrTableRegistry {
public:
    // Builds one object of every table.
    explicit CAttrTableRegistry(CQBBase* base);
    ~CAttrTableRegistry();
    CAttrTableRegistry(const CAttrTableRegistry&) = delete;
    CAttrTableRegistry& operator=(const CAttrTableRegistry&) = delete;

    // The table's object.
    CAttrTable* Find(AttrTableId id) const { return m_tables[static_cast<size_t>(id)].get(); }
    // A temporary object of the table, to run CreateTable alone.
    std::unique_ptr<CAttrTable> CreateTemporary(AttrTableId id) const;

    // Calls `visit` on every table in table order.
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        for (const auto& table : m_tables) {
            if (table)
                visit(*table);
        }
    }

private:
    CQBBase* m_base;
    std::array<std::unique_ptr<CAttrTable>, ATTR_TABLE_COUNT> m_tables;
};
