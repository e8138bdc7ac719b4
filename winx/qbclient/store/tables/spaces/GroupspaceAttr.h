#pragma once
// The groupspaces in three tables, so that the note database's groupspace
// lists, records and member lists select, join, count and sort them with
// SQL:
//
// CGroupspaceAttr: groupspace_attr, one row per groupspace, whether the
// user belongs to it (GROUPSPACES) or only knows it as discoverable
// (DISCOVERABLEGROUPSPACES).
// CGroupspaceMembershipAttr: groupspacemembership_attr, one row per
// membership of a recipient in a groupspace (GROUPSPACEMEMBERSHIPS).
// CGroupspaceInvitationAttr: groupspaceinvitation_attr, one row per
// invitation into a groupspace (GROUPSPACEINVITATIONS).
//
// The groupspace link tables, which tie notebooks and notes to groupspaces:
//
// CNotebookGroupspaceNotebookAttr: notebookgroupspacenotebook_attr, one row
// per notebook-in-groupspace record (NOTEBOOK_GROUPSPACENOTEBOOKS).
// CNoteGroupspaceNoteAttr: notegroupspacenote_attr, one row per
// note-in-groupspace record (NOTE_GROUPSPACENOTES). Readers look rows up by
// the note's GUID, kept as its 16 bytes.

#include "qbclient/store/tables/AttrTable.h"

class CGroupspaceAttr : public CAttrTable {
public:
    explicit CGroupspaceAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};

class CGroupspaceMembershipAttr : public CAttrTable {
public:
    explicit CGroupspaceMembershipAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};

class CGroupspaceInvitationAttr : public CAttrTable {
public:
    explicit CGroupspaceInvitationAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};

class CNotebookGroupspaceNotebookAttr : public CAttrTable {
public:
    explicit CNotebookGroupspaceNotebookAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};

class CNoteGroupspaceNoteAttr : public CAttrTable {
public:
    explicit CNoteGroupspaceNoteAttr(CQBBase* base);

    static const CAttrTableSchema& Schema();
};
