#pragma once
// CExploreQuillboxProgressCtrl: the progress bar of the recovery dialogs:
// done of total, shown as a framed bar and the text "%u/%u". This is its
// state; the window that draws it comes with the dialogs' windows.

#include "platform/String.h"
#include "platform/Types.h"

class CExploreQuillboxProgressCtrl {
public:
    // Stores both; the window redraws at once.
    void SetProgress(UINT done, UINT total)
    {
        m_done = done;
        m_total = total;
    }
    UINT GetDone() const { return m_done; }
    UINT GetTotal() const { return m_total; }
    CString GetText() const
    {
        CString text;
        text.Format(u"%u/%u", m_done, m_total);
        return text;
    }

private:
    UINT m_done = 0;
    UINT m_total = 0;
};
