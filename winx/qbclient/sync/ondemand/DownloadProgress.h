#pragma once
// The progress window of a blocking on-demand download, behind one
// interface: the dialog layer installs a factory of its marquee progress
// window (CSimpleProgressMarquee, a CProgressReportDlg); until then (headless runs, tests) nothing is shown. The window
// runs on its own thread: the caller's thread is blocked while it shows.

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qbsync {

// How long a blocking download runs before its window shows.
inline constexpr DWORD kDownloadProgressDelayMs = 500;
// The window's text (string 31158).
inline constexpr const char16_t* kSynchronizingNotesText = u"Synchronizing notes...";

struct DownloadProgressRequest {
    HWND owner = nullptr;  // the active window; disabled while the window runs (when it was enabled)
    DWORD showAfterMs = kDownloadProgressDelayMs;
    CString text;
    std::atomic<bool>* cancelled = nullptr;  // set by the window's Cancel
};

class IDownloadProgress {
public:
    virtual ~IDownloadProgress() = default;
    virtual void Start(const DownloadProgressRequest& request) = 0;
    // From any thread.
    virtual void SetPosition(UINT position, UINT total) = 0;
    // Closes the window and enables its owner again.
    virtual void Stop() = 0;
};

using DownloadProgressFactory = std::function<std::unique_ptr<IDownloadProgress>()>;

// Installs the factory (an empty one restores the headless default) and
// returns the previous one.
DownloadProgressFactory SetDownloadProgressFactory(DownloadProgressFactory factory);
// A progress window from the installed factory; never null.
std::unique_ptr<IDownloadProgress> CreateDownloadProgress();

}  // namespace qbsync
