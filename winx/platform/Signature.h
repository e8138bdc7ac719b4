#pragma once
// Authenticode signatures of Windows executable files (PE images), as the
// system's trust verification, its image helper and its certificate
// functions answer about them:
//
// - WinVerifyTrustFile: the generic verification of one file without user
//   interface and without revocation checks: the image digest of the first
//   signature must match the file, and its signer must chain to a trust
//   anchor of the system (the certificates OpenSSL trusts by default).
// - ImageEnumerateCertificates / ImageGetCertificateData: the entries of the
//   image's certificate table (WIN_CERTIFICATE: 4-byte length, 2-byte
//   revision, 2-byte type, then the certificate bytes).
// - The certificates of a PKCS #7 message and the few facts of a
//   certificate the code-signing checks read.
//
// Every length and offset read from a file is checked against the file's
// size before use.

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

// Results of WinVerifyTrustFile (and thread last-error values it sets).
inline constexpr LONG TRUST_E_PROVIDER_UNKNOWN = static_cast<LONG>(0x800B0001);
inline constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003);
inline constexpr LONG TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<LONG>(0x800B0004);
inline constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100);
inline constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109);
inline constexpr LONG TRUST_E_EXPLICIT_DISTRUST = static_cast<LONG>(0x800B0111);
inline constexpr LONG CRYPT_E_SECURITY_SETTINGS = static_cast<LONG>(0x80092026);
inline constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010);
inline constexpr LONG TRUST_E_NO_SIGNER_CERT = static_cast<LONG>(0x80096002);

inline constexpr WORD CERT_SECTION_TYPE_ANY = 0xFF;
inline constexpr WORD WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002;
inline constexpr DWORD WIN_CERTIFICATE_HEADER_SIZE = 8;

inline constexpr char szOID_PKIX_KP_CODE_SIGNING[] = "1.3.6.1.5.5.7.3.3";

namespace winx {

// 0 (ERROR_SUCCESS) for a valid signature, else one of the results above;
// the thread's last error is set as the system sets it (for a file without
// a signature: TRUST_E_NOSIGNATURE, or TRUST_E_SUBJECT_FORM_UNKNOWN when the
// file is no PE image; for a file that cannot be read: its system error).
LONG WinVerifyTrustFile(const char16_t* path);

// The indexes of the table's entries whose type is `typeFilter` (any with
// CERT_SECTION_TYPE_ANY); with `indices` null only the count. FALSE when
// the file is no PE image or its table is malformed.
BOOL ImageEnumerateCertificates(HANDLE file, WORD typeFilter, DWORD* count, DWORD* indices, DWORD indexCount);
// The whole entry (header included) into `certificate`; with too small a
// buffer FALSE, ERROR_INSUFFICIENT_BUFFER and the size in `required`.
BOOL ImageGetCertificateData(HANDLE file, DWORD index, BYTE* certificate, DWORD* required);

// The certificates (DER) of a PKCS #7 signed-data message; false when the
// bytes are no such message.
bool GetPkcs7Certificates(const BYTE* message, size_t size, std::vector<std::vector<BYTE>>& certificates);
// Whether the certificate's enhanced-key-usage extension lists `oid`.
bool CertHasEnhancedKeyUsage(const std::vector<BYTE>& certificate, const char* oid);
// The certificate's basic constraints: false when the extension is missing
// or cannot be decoded, else true with `isAuthority`.
bool GetCertBasicConstraints(const std::vector<BYTE>& certificate, bool& isAuthority);
// The DER encoding of the certificate's SubjectPublicKeyInfo.
bool GetCertPublicKeyInfo(const std::vector<BYTE>& certificate, std::vector<BYTE>& publicKeyInfo);

}  // namespace winx
