#pragma once
// COpenDatabaseProgress: the one progress window shown while the note
// database opens (through the application's progress hook, which shows it
// only when the work lasts longer than the delay and disables its owner
// meanwhile).

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"

// The text of one of the window's keys in the interface language
// ("OpenDatabaseProgress_OpeningDatabase": "Opening database"); the key
// itself when it is not one of them.
CString GetOpenProgressText(const CString& key);

class COpenDatabaseProgress : public CSingletonT<COpenDatabaseProgress> {
public:
    COpenDatabaseProgress();
    virtual ~COpenDatabaseProgress();
    COpenDatabaseProgress(const COpenDatabaseProgress&) = delete;
    COpenDatabaseProgress& operator=(const COpenDatabaseProgress&) = delete;

    // Replaces a window still shown.
    void Start(HWND owner, const CString& text, DWORD delayMs);
    // Nothing while no window is shown.
    void SetText(const CString& text);
    void Stop();
    bool IsShown() const { return m_shown; }

private:
    bool m_shown = false;
};
