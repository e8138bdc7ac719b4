#pragma once
// Service values to the values the note database stores, and back, for the
// savers and senders of the sync engine: enumeration fields whose local
// numbering differs from the service's, the note restriction flags kept as
// one bit word, and string lists kept as JSON text.
//
// An enumeration conversion writes into an output the caller has set (to
// 0, as every caller does). The "...ToLocal" forms either leave the output
// alone for a value outside their table ("unchanged") or set it to 0, as
// each says; the "...ToService" forms return their answer.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class CQBBase;

namespace qbsync {

// Service 0-3 become 1-4 (true); anything else gives 0 and false.
bool NoteTitleQualityToLocal(std::int32_t service, UINT& local);
// Local 1-4 become 0-3 (true); anything else gives 0 and false.
bool NoteTitleQualityToService(UINT local, std::int32_t& service);
// 1 and 2 stay; anything else gives 0. The status of a UserProfile and the
// type of a MessageAttachment ("ATTACHMENT_TYPE").
void UserProfileStatusToLocal(std::int32_t service, UINT& local);
void AttachmentTypeToLocal(std::int32_t service, UINT& local);
// "BUSINESS_USERROLE": 1 becomes 2 and 2 becomes 1; unchanged otherwise.
void BusinessUserRoleToLocal(std::int32_t service, UINT& local);
// "CANMOVETOCONTAINERSTATUS" and the workspace savers' enumerations: 1-3
// stay; unchanged otherwise.
void CanMoveToContainerToLocal(std::int32_t service, UINT& local);
// The type of a Contact and the workspace invitation saver's enumeration:
// 1-6 stay; anything else gives 0.
void ContactTypeToLocal(std::int32_t service, UINT& local);
// The workspace membership saver's enumeration: 1 and 2 stay; unchanged
// otherwise.
void WorkspaceMembershipToLocal(std::int32_t service, UINT& local);
// "REMINDER_EMAILCONFIG" (only when the field is present): 1 and 2 stay;
// unchanged otherwise.
void ReminderEmailConfigToLocal(std::int32_t service, UINT& local);
// "NOTE_SHAREDNOTE_PRIVILEGE": 0-2 become 1-3; unchanged otherwise.
void SharedNotePrivilegeToLocal(std::int32_t service, UINT& local);
// "SHAREDNOTEBOOK_PRIVILEGE": 0-5 become 1-6; unchanged otherwise.
void SharedNotebookPrivilegeToLocal(std::int32_t service, UINT& local);
// "THREADCHANGE_TYPE": the value itself (1-3 are the known ones).
UINT ThreadChangeTypeToLocal(std::int32_t service);
// "USER_PRIVILEGELEVEL": 1, 3, 7 and 9 stay; unchanged otherwise.
void UserPrivilegeToLocal(std::int32_t service, UINT& local);
// "LOCAL_NOTEBOOK_STYLE" to the item style sent: 1 and 2 stay, else 1.
std::int32_t NotebookStyleToService(UINT local);
// "CONTACT_TYPE" to the type of a Contact sent: 1-6 stay, else 1.
std::int32_t ContactTypeToService(UINT local);
// "WORKSPACE_TYPE" to the workspaceType of a Workspace sent: 1-3 stay, else 1.
std::int32_t WorkspaceTypeToService(UINT local);
// The item's "WORKSPACE_TYPE" as an unsigned value (0 when missing).
UINT GetWorkspaceTypeAttr(CQBBase& base, UINT item);

// Bits of the stored restriction word: 0 noUpdateTitle, 1 noUpdateContent,
// 4 noEmail, 5 noShare, 6 noSharePublicly.
// Every field is set (and marked present) from its bit.
void NoteRestrictionsFromWord(UINT word, quillbox::orbis::NoteRestrictions& restrictions);
// Sets or clears each of the five bits from its field; other bits stay.
void NoteRestrictionsToWord(const quillbox::orbis::NoteRestrictions& restrictions, UINT& word);

// Appends every string element of a JSON array to `list`; true when the
// list then holds at least one string. A text that is not JSON gives false
// and leaves the list as it was.
bool StringListFromJson(const CString& json, std::vector<CString>& list);
// The note's tag GUIDs as a compact JSON array of strings; empty text (not
// "[]") when the note has none.
CString TagGuidsToJson(const quillbox::orbis::Note& note);

}  // namespace qbsync
