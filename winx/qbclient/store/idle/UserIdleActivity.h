#pragma once
// What the program does while its user leaves it alone: the idle PIN lock and
// the purge of the local data of attachments of notes not used for a while
// (the service still holds that data; it is fetched again when needed).
//
// The activities run on the user-idle thread (UserIdleActivityThread.h).
// What they need of the layers above the store (how long the user has been
// idle, the PIN lock, the account's download limit, the note-usage
// controller) comes through IUserIdleHooks; analytics events go through the
// database controller's application hooks.

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Types.h"

#include <vector>

class IUserIdleHooks {
public:
    // Seconds since the last keyboard or mouse input in this program. The
    // default (no usage metrics): never idle.
    virtual DWORD GetIdleSeconds() { return 0; }
    virtual bool IsPinLocked() { return false; }
    // Locks the program (reason 5: idle time) and posts the main window's
    // "PIN Lock" command.
    virtual void LockForIdleTime() {}
    // The account's "autoDownloadLimit" in megabytes; 0 when there is none.
    virtual UINT GetAutoDownloadLimit() { return 0; }
    // Writes the pending note uses to the database.
    virtual void FlushNoteUsage() {}

protected:
    ~IUserIdleHooks() = default;
};

// The hooks in use; null restores the defaults. Not owned.
void SetUserIdleHooks(IUserIdleHooks* hooks);
IUserIdleHooks& UserIdleHooks();

// The user has been idle for at least that many seconds.
bool IsUserIdleFor(DWORD seconds);

// Removes from `a` every uid that `b` holds (both ascending); true when `a`
// still holds one.
bool SubtractSortedUids(std::vector<UINT>& a, const std::vector<UINT>& b);

class CUserIdleActivity : public CRefCount<CUserIdleActivity> {
public:
    CUserIdleActivity() = default;
    ~CUserIdleActivity() override = default;
    virtual void Execute() = 0;
};

class CUserIdleActivityPINLock : public CUserIdleActivity {
public:
    void Execute() override;
};

class CUserIdleActivityPurgeNoteContent : public CUserIdleActivity {
public:
    void Execute() override;
    // The notes whose resources may go; false when there are none.
    bool SelectNotes(std::vector<UINT>& notes);
};
