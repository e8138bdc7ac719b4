#pragma once
// The workspaces in three tables, so that the workspace features select,
// join, count and sort them with SQL:
//
// CWorkspaceAttr: workspace_attr, one row per workspace, whether the user
// belongs to it (WORKSPACES) or only knows it as discoverable
// (DISCOVERABLEWORKSPACES).
// CWorkspaceMembershipAttr: workspacemembership_attr, one row per
// membership of a recipient in a workspace (WORKSPACEMEMBERSHIPS).
// CWorkspaceInvitationAttr: workspaceinvitation_attr, one row per
// invitation into a workspace (WORKSPACEINVITATIONS).

#include "qbclient/store/tables/AttrTable.h"

class CWorkspaceAttr : public CAttrTable {
public:
    explicit CWorkspaceAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};

class CWorkspaceMembershipAttr : public CAttrTable {
public:
    explicit CWorkspaceMembershipAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};

class CWorkspaceInvitationAttr : public CAttrTable {
public:
    explicit CWorkspaceInvitationAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
