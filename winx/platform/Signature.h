#pragma once
// Code signatures of downloaded program files: the status of a file's
// embedded signature and the identities of the certificates that signed it,
// as the system's trust verification answers them.
//
// Programs for this system carry no embedded signature the system could
// verify, and the system keeps no list of trusted code-signing publishers.
// Every file therefore answers "no signature" and no signer: whatever is
// checked against a signature fails closed.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

// The signature states, in the order of their numbers.
inline constexpr DWORD FILE_SIGNATURE_VALID = 0;
inline constexpr DWORD FILE_SIGNATURE_NONE = 1;
inline constexpr DWORD FILE_SIGNATURE_VERIFY_ERROR = 2;
inline constexpr DWORD FILE_SIGNATURE_DISALLOWED = 3;
inline constexpr DWORD FILE_SIGNATURE_UNTRUSTED = 4;
inline constexpr DWORD FILE_SIGNATURE_DISABLED = 5;

namespace winx {

// The signature state of the file at `path` (always FILE_SIGNATURE_NONE).
DWORD VerifyFileSignature(const char16_t* path);

// The identities (base64 of the SHA-256 digest of the public-key
// information) of the leaf code-signing certificates of the file's
// signatures; false and an empty list when it has none (always).
bool GetCodeSigningKeyHashes(const char16_t* path, std::vector<CString>& hashes);

}  // namespace winx
