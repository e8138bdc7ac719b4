#pragma once
// The per-account context as the libraries below the application see it:
// named JSON sections that survive restarts (the application's
// CAccountContextController keeps them in a file beside the note database).
//
// The application registers its store at start-up; until then, and in
// headless programs, there is none and every feature reads its defaults.
// Callers that read and then change values hold GetLock() across the whole
// sequence (it is recursive), and Save after a change.

#include "platform/String.h"
#include "platform/Sync.h"

class CJSONObject;

class IAccountContext {
public:
    virtual CCriticalSection& GetLock() = 0;
    // The section of that name; with `create`, an empty one is added when
    // missing. Null while no account context is loaded. The pointer stays
    // valid until the note database closes.
    virtual CJSONObject* GetContextValue(const CString& section, bool create) = 0;
    // Writes the context to its file; true when the file is up to date.
    virtual bool Save() = 0;

protected:
    ~IAccountContext() = default;
};

// The registered store (not owned; null restores "none").
void SetAccountContext(IAccountContext* context);
IAccountContext* GetAccountContext();
