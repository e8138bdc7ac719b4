#include "qbclient/telemetry/update/AutoUpdateTexts.h"

namespace {

struct MessageRow {
    const char16_t* id;
    const char16_t* text;
};

constexpr MessageRow kMessages[] = {
    {u"AutoUpdateErrorCheckingForUpdate", u"Unable to check for an update at this time."},
    {u"AutoUpdateUpToDate",
     u"There are no updates available at this time. You are using the latest version of Coralink."},
    {u"AutoUpdateErrorDownloadingUpdate", u"Unable to download the update. Please try again later."},
    {u"AutoUpdateErrorExecutingUpdate", u"Unable to execute the update:"},
    {u"AutoUpdateErrorShowReleaseNotes", u"Unable to display Release Notes at this time."},
};

}  // namespace

CString AutoUpdateMessageText(const char16_t* id, const CString& error)
{
    for (const MessageRow& row : kMessages) {
        if (CString(id) != row.id)
            continue;
        CString text = row.text;
        if (!error.IsEmpty() && CString(id) == u"AutoUpdateErrorExecutingUpdate")
            text += CString(u" ") + error;
        return text;
    }
    return CString();
}
