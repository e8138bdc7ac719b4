#pragma once
// CClipboardController: what the program remembers of its own clipboard
// copies, so that it can tell note mark-up it copied itself from mark-up
// another program (or an earlier run) put there.
//
// Each copy draws a new ownership token, a seven-digit decimal number that
// travels inside the copied document; only the last token is remembered.
// Any program can read a token off the clipboard and put it into a document
// of its own, so the copy also records a digest of the bytes it wrote, and
// a paste trusts a token only when the pasted bytes have that digest.
//
// Ownership: process-wide, created on first use (CSingletonT); lives until
// the at-exit list runs.
// Threads: any; every operation holds the controller's lock for its whole
// work, so a token issued on one thread is seen whole on another.

#include "qbclient/core/crypto/ArcRandom.h"
#include "qbclient/core/crypto/Hash.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <array>
#include <mutex>

class CClipboardController {
public:
    // Keys the random state from the system's cryptographic random source.
    CClipboardController();
    CClipboardController(const CClipboardController&) = delete;
    CClipboardController& operator=(const CClipboardController&) = delete;

    // The process's controller; null once the program has shut down.
    static CClipboardController* Instance();

    // A new token from 1000000 to 9999999, written "%07u"; it becomes the
    // current one. The answer is the caller's own copy.
    CString NewOwnershipToken();
    // Whether `text` equals the current token exactly. Before the first token
    // only the empty text does.
    bool IsOwnershipToken(const CString& text);

    // Records the digest of the document the last copy wrote.
    void RememberOwnedData(const BYTE* bytes, size_t length);
    // Whether `bytes` have the digest of the document the last copy wrote;
    // false before any copy.
    bool IsOwnedData(const BYTE* bytes, size_t length);

private:
    std::mutex m_mutex;
    CString m_token;
    ArcRandom m_random;
    bool m_hasOwnedDigest = false;
    std::array<BYTE, kSha256DigestSize> m_ownedDigest{};
};
