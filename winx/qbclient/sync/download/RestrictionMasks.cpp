#include "qbclient/sync/download/RestrictionMasks.h"

#include <iterator>

namespace qbsync {

namespace {

// The mask of (set, value) pairs, bit i for the i-th pair.
template <size_t N>
UINT MaskOf(const bool (&isSet)[N], const bool (&values)[N])
{
    UINT mask = 0;
    for (size_t bit = 0; bit < N; ++bit) {
        if (isSet[bit] && values[bit])
            mask |= 1u << bit;
    }
    return mask;
}

}  // namespace

UINT NotebookRestrictionsToMask(const quillbox::orbis::NotebookRestrictions& r)
{
    const bool values[] = {r.noReadNotes, r.noCreateNotes, r.noUpdateNotes, r.noExpungeNotes, r.noShareNotes,
                           r.noEmailNotes, r.noSendMessageToRecipients, r.noUpdateNotebook, r.noExpungeNotebook,
                           r.noSetDefaultNotebook, r.noSetNotebookStack, r.noPublishToPublic,
                           r.noPublishToBusinessLibrary, r.noCreateTags, r.noUpdateTags, r.noExpungeTags,
                           r.noSetParentTag, r.noCreateSharedNotebooks, r.noShareNotesWithBusiness,
                           r.noRenameNotebook, r.noSetInMyList, r.noChangeContact, r.noSetReminderNotifyEmail,
                           r.noSetReminderNotifyInApp, r.noSetRecipientSettingsStack, r.noCanMoveNote};
    const bool isSet[] = {r.__isset.noReadNotes, r.__isset.noCreateNotes, r.__isset.noUpdateNotes,
                          r.__isset.noExpungeNotes, r.__isset.noShareNotes, r.__isset.noEmailNotes,
                          r.__isset.noSendMessageToRecipients, r.__isset.noUpdateNotebook,
                          r.__isset.noExpungeNotebook, r.__isset.noSetDefaultNotebook,
                          r.__isset.noSetNotebookStack, r.__isset.noPublishToPublic,
                          r.__isset.noPublishToBusinessLibrary, r.__isset.noCreateTags, r.__isset.noUpdateTags,
                          r.__isset.noExpungeTags, r.__isset.noSetParentTag, r.__isset.noCreateSharedNotebooks,
                          r.__isset.noShareNotesWithBusiness, r.__isset.noRenameNotebook,
                          r.__isset.noSetInMyList, r.__isset.noChangeContact,
                          r.__isset.noSetReminderNotifyEmail, r.__isset.noSetReminderNotifyInApp,
                          r.__isset.noSetRecipientSettingsStack, r.__isset.noCanMoveNote};
    return MaskOf(isSet, values);
}

UINT WorkspaceRestrictionsToMask(const quillbox::orbis::WorkspaceRestrictions& r)
{
    const bool values[] = {r.noUpdateName,      r.noCreateNotebooks, r.noManageShares,
                           r.noCanMoveNotebook, r.noUpdateType,      r.noUpdateDescription};
    const bool isSet[] = {r.__isset.noUpdateName,      r.__isset.noCreateNotebooks, r.__isset.noManageShares,
                          r.__isset.noCanMoveNotebook, r.__isset.noUpdateType,      r.__isset.noUpdateDescription};
    return MaskOf(isSet, values);
}

}  // namespace qbsync
