#pragma once
// Code-signing checks of executable files, for the updater before it runs a
// downloaded update: whether the file's Authenticode signature is valid, and
// the public-key hashes of the code-signing certificates it carries, which
// the updater compares with the signer identities it accepts.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

// Results of VerifyFileSignature.
inline constexpr DWORD FILE_SIGNATURE_VALID = 0;
inline constexpr DWORD FILE_SIGNATURE_NONE = 1;
inline constexpr DWORD FILE_SIGNATURE_VERIFY_ERROR = 2;
inline constexpr DWORD FILE_SIGNATURE_DISALLOWED = 3;
inline constexpr DWORD FILE_SIGNATURE_UNTRUSTED = 4;
inline constexpr DWORD FILE_SIGNATURE_DISABLED = 5;
inline constexpr DWORD FILE_SIGNATURE_FAILED = 6;

// The signature's state (no revocation checks).
DWORD VerifyFileSignature(const CString& path);

// For each code-signing end-entity certificate of every signature entry, in
// order: the SHA-256 of its SubjectPublicKeyInfo in Base64 (44 characters).
// Empty for a file without any, or that cannot be read.
std::vector<CString> GetCodeSigningKeyHashes(const CString& path);
