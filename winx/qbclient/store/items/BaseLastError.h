#pragma once
// CBaseLastError: the calling thread's last error of the database layer.
//
// The item store, the attribute tables and the note database report a
// failure by returning false or null and leaving a code here; whoever must
// react reads it right after the failing call. Codes are strictly per
// thread. The message is one slot for the whole process: it belongs to the
// thread that set it last, and only that thread sees it.

#include "qbclient/store/items/BaseErrorCodes.h"

#include "platform/String.h"
#include "platform/Types.h"

class CBaseLastError {
public:
    CBaseLastError() = delete;

    // Stores the code for the calling thread. A non-empty message becomes
    // the process's message, owned by the calling thread; without one
    // (null or empty) the message is cleared when the calling thread owns
    // it and left alone when another thread does.
    static void SetError(DWORD code, const char16_t* message = nullptr);

    // The calling thread's last code; 0 in a thread that never set one.
    static DWORD GetError();

    // The name of the calling thread's code ("<unknown>" outside the table),
    // followed by " (message)" when this thread owns a non-empty message.
    static CString GetErrorText();

    // The message when the calling thread owns it, else empty.
    static CString GetMessage();
};

// The name of a code, "<unknown>" for a number outside the table.
CString GetBaseErrorName(DWORD code);

// Keeps the calling thread's code and message across clean-up code that may
// set codes of its own, and puts them back when the scope ends.
class CBaseLastErrorKeeper {
public:
    CBaseLastErrorKeeper() : m_code(CBaseLastError::GetError()), m_message(CBaseLastError::GetMessage()) {}
    ~CBaseLastErrorKeeper() { CBaseLastError::SetError(m_code, m_message); }
    CBaseLastErrorKeeper(const CBaseLastErrorKeeper&) = delete;
    CBaseLastErrorKeeper& operator=(const CBaseLastErrorKeeper&) = delete;

private:
    DWORD m_code;
    CString m_message;
};
