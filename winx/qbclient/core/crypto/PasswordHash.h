#pragma once
// The one-way password verifier kept for accounts used on this computer, so
// that a returning user can sign in while the service cannot be reached: 80
// hexadecimal digits, the first 40 a PBKDF2-HMAC-SHA1 key of the password
// (UTF-8, 4096 iterations, 20 bytes), the last 40 its random 20-byte salt.

#include "platform/String.h"

// The verifier of `password` with a fresh salt from the system's
// cryptographic source; empty when no salt could be had.
CString HashPassword(const CString& password);
// True when `hash` is a well-formed verifier of `password`.
bool VerifyPasswordHash(const CString& password, const CString& hash);
