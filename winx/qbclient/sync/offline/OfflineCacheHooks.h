#pragma once
// What the offline-cache logic asks of the layers above the sync engine:
// the notebook controller's team-notebook tests, analytics, the toast, the
// options dialog, the free space of a folder and the start of a sync run.
// The application registers its answers; the headless defaults know no
// team notebooks, send no events, show nothing, read the free space with
// statvfs and start runs through the sync controller.

#include "platform/String.h"
#include "platform/Types.h"

#include <utility>
#include <vector>

namespace qbsync {

using AnalyticsFields = std::vector<std::pair<CString, CString>>;

class IOfflineCacheHooks {
public:
    virtual bool IsTeamSpaceNotebook(UINT /*notebookUid*/) { return false; }
    virtual bool IsTeamSharedNotebook(UINT /*notebookUid*/) { return false; }
    // A generic analytics event ("ec", "ea", "el", ... in order) at rate 100.
    virtual void QueueAnalyticsEvent(const AnalyticsFields& /*fields*/) {}
    // A text toast over the main window under the name "Toast".
    virtual void ShowToast(const CString& /*text*/) {}
    // The options dialog, opened at the named page.
    virtual void OpenOptionsDialog(const CString& /*startPage*/) {}
    // The space available to the user and the total size of the file
    // system holding `folder`; false when it cannot be read.
    virtual bool GetDiskFreeSpace(const CString& folder, ULONGLONG& available, ULONGLONG& total);
    // A user-started sync run; false when one is active.
    virtual bool StartSync(DWORD flags);

protected:
    ~IOfflineCacheHooks() = default;
};

// The registered answers (not owned); null restores the headless ones.
void SetOfflineCacheHooks(IOfflineCacheHooks* hooks);
IOfflineCacheHooks& OfflineCacheHooks();

}  // namespace qbsync
