#pragma once
// CDBException: what the database layer throws when it cannot get a
// connection or a statement, cannot bind a parameter, or cannot begin,
// commit or roll back a transaction. Everything else is reported through the
// thread's last error (BaseLastError.h). Thrown by value, caught by
// reference.

#include "platform/String.h"
#include "platform/Types.h"

#include <utility>

class CDBException {
public:
    enum Kind : DWORD {
        None = 0,
        CantGetStatement = 1,
        CantGetConnection = 2,
        CantBindParameter = 3,
        CantBeginTransaction = 4,
        CantCommitTransaction = 5,
        CantRollbackTransaction = 6,
    };

    CDBException(DWORD kind, CString message) : m_kind(kind), m_message(std::move(message)) {}

    DWORD GetKind() const { return m_kind; }
    const CString& GetMessage() const { return m_message; }

    // The kind's name; a kind outside the list is named by its number.
    CString GetKindName() const;
    // "Database exception: <kind>" or "Database exception: <kind> <message>".
    CString GetText() const;
    // Writes GetText() to the debugger output.
    void TraceText() const;

private:
    DWORD m_kind;
    CString m_message;
};
