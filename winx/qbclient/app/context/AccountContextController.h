#pragma once
// CAccountContextController: small per-account facts that survive restarts
// but do not belong in the note database (tips seen, panes open, the
// offline-sync choices), one JSON object per account split into sections
// named after the features that own them.
//
// The object lives in the file "<note database path>.context": a sealed
// image (SealedZipImage.h) whose entry "AcctCtx" holds the JSON text. The
// key is the setting "AccountContextKey" (32 hex digits). The database
// controller opens the store after the database opened and closes it when
// the database closes (CApplicationBaseHooks); the libraries below reach it
// through IAccountContext. A file is written beside the old one and renamed
// over it, so a failed write never tears the old context.
//
// Threads: any; one recursive critical section guards path, digest and root.

#include "qbclient/app/base/program/AccountContext.h"
#include "qbclient/core/files/SealedZipImage.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/notedb/BaseControllerHooks.h"

#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <array>
#include <memory>
#include <string>

class CJSONObject;

class CAccountContextController : public CSingletonT<CAccountContextController>, public IAccountContext {
public:
    // The largest file and text read back: a context holds flags and short
    // texts, so anything larger is damage.
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr size_t kMaxTextBytes = 16 * 1024 * 1024;

    CAccountContextController();
    virtual ~CAccountContextController();
    CAccountContextController(const CAccountContextController&) = delete;
    CAccountContextController& operator=(const CAccountContextController&) = delete;

    // The note database opened: loads its context, or starts an empty one
    // when the file is missing or bad. True when a root object is present.
    bool Open();
    // The note database closes: saves, then frees the root.
    void Close();

    CCriticalSection& GetLock() override { return m_lock; }
    CJSONObject* GetContextValue(const CString& section, bool create) override;
    bool Save() override;

    const CString& GetPath() const { return m_path; }

private:
    using Digest = std::array<BYTE, 16>;
    static Digest DigestOf(const std::string& text);
    // Reads the file into the root; true when it was read, deciphered and
    // unpacked (even when its text was no JSON object).
    bool Load();
    bool GetKey(SealedZipKey& key) const;

    CString m_path;
    Digest m_digest{};
    std::unique_ptr<CJSONObject> m_root;
    bool m_loading = false;
    CCriticalSection m_lock;
};

// The database controller's application answers that the application layer
// gives: the account context opened and closed with the note database.
class CApplicationBaseHooks : public IBaseAppHooks {
public:
    void LoadAccountContext() override;
    void ReleaseAccountContext() override;
};
