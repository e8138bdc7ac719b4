#include "qbclient/sync/offline/OfflineTexts.h"

#include <string_view>

namespace qbsync {

namespace {

constexpr struct {
    const char16_t* key;
    const char16_t* text;
} kTexts[] = {
    {u"Option_Sync_Calclating", u"Calculating"},
    {u"Option_Sync_MyWork", u"My Notebook"},
    {u"Option_Sync_TeamShared", u"Team Notebook"},
    {u"Option_Manage_Sync_Title", u"Manage Auto Sync"},
    {u"Option_SyncFull_Notebook", u"Sync the selected Notebooks automatically"},
    {u"Option_SyncFull_SelectAll", u"Select All"},
    {u"Option_SyncFull_AllType", u"All"},
    {u"Option_SyncFull_LessThen50", u"<50MB"},
    {u"Option_SyncFull_LessThen100", u"<100MB"},
    {u"Option_SyncFull_LessThen200", u"<200MB"},
    // The table's "&nbsp;": a no-break space.
    {u"Option_SyncFull_LessThen50_Hint", u"\u00a0Your disk space is less than 10%. This option is recommended."},
    {u"Option_SyncFull_LessThen200_Hint", u"\u00a0Your disk space is sufficient. This option is recommended."},
    {u"Option_SyncFull_SelectAttachment",
     u"The selected Notebooks and attachments are only supported to be auto synced in the ranges below:"},
    {u"Option_SyncFull_SelectHint", u"Please select the Notebooks you want to auto sync above."},
    {u"Option_SyncFull_SelectedSize", u"{0} Selected"},
    {u"Option_SyncFull_OK", u"Confirm"},
    {u"Option_SyncFull_Cancel", u"Cancel"},
    {u"Option_Clear_Cache_Title", u"Clear Cache"},
    {u"Option_ClearCache_SelectAll", u"Select All"},
    {u"Option_ClearCache_ClearNotebook", u"Clear Notebooks"},
    {u"Option_ClearCache_ClearAttachment", u"Clear Attachments"},
    {u"Option_ClearCache_Notebook", u" Clear the unselected fully synced Notebook"},
    {u"Option_ClearCache_Attachment", u"Clear Attachments"},
    {u"Option_ClearCache_SelectedSize", u"{0} Selected"},
    {u"Option_ClearCache_ProgressTitle", u"Clearing cache"},
    {u"IncompleteSync_Attachment_Cleared", u"All cleared"},
    {u"IncompleteSyncFLE_Title", u"Synchronization settings"},
    {u"IncompleteSyncFLE_Hint1", u"Too many Notebooks, wait too long?"},
    {u"IncompleteSyncFLE_Hint1_2", u"Set up commonly used Notebooks to save your time"},
    {u"IncompleteSyncFLE_Hint2", u"Keep the inactive Notes in cloud, save more local space"},
    {u"IncompleteSyncFLE_SetupNow", u"Set Up Now"},
};

}  // namespace

CString OfflineText(const char16_t* key)
{
    const std::u16string_view wanted(key ? key : u"");
    for (const auto& [name, text] : kTexts) {
        if (wanted == name)
            return text;
    }
    return CString();
}

}  // namespace qbsync
