#pragma once
// The logic of the incomplete-sync first-launch view (CIncompleteSyncFLEView):
// two pages that change every 3000 ms, two arrows that show the other page
// and restart the rotation, and "Set Up Now", which reports the click and
// opens the options dialog at its sync page once the view has ended. The
// window drives this model from its timer and its lite buttons.
//
// Threads: the user-interface thread.

#include "platform/Types.h"

#include <cstdint>

namespace qbsync {

class CIncompleteSyncFLEModel {
public:
    static constexpr UINT kRotationTimerId = 1000;
    static constexpr DWORD kRotationMs = 3000;
    enum Result { Open = 0, Ok = 1, Cancel = 2 };

    // Shows page 0 and starts the rotation.
    void Start();
    // The rotation timer fired (the window's WM_TIMER 1000): shows the next
    // page when it is due.
    void OnTimer();
    // Either arrow: the other page at once, and a full period until the next.
    void OnArrowClicked();
    // Reports "click_set" and queues the opening of the options dialog.
    void OnSetUpNow();
    // The close box: nothing is reported or opened.
    void OnClose();

    int GetPage() const { return m_page; }
    Result GetResult() const { return m_result; }
    // When the next automatic change is due (the platform clock's ticks).
    std::uint64_t GetNextChangeTick() const { return m_due; }

private:
    void ShowPage(int page);
    void RestartTimer();

    int m_page = 0;
    std::uint64_t m_due = 0;
    Result m_result = Open;
};

}  // namespace qbsync
