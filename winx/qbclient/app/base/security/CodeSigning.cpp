#include "qbclient/app/base/security/CodeSigning.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/Hash.h"
#include "qbclient/core/encoding/Base64.h"
#include "qbclient/core/files/File.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Signature.h"

DWORD VerifyFileSignature(const CString& path)
{
    const LONG result = winx::WinVerifyTrustFile(path.GetString());
    switch (result) {
    case 0:
        return FILE_SIGNATURE_VALID;
    case TRUST_E_NOSIGNATURE: {
        const LONG reason = static_cast<LONG>(GetLastError());
        return reason == TRUST_E_NOSIGNATURE || reason == TRUST_E_SUBJECT_FORM_UNKNOWN ||
                       reason == TRUST_E_PROVIDER_UNKNOWN
                   ? FILE_SIGNATURE_NONE
                   : FILE_SIGNATURE_VERIFY_ERROR;
    }
    case TRUST_E_EXPLICIT_DISTRUST:
        return FILE_SIGNATURE_DISALLOWED;
    case TRUST_E_SUBJECT_NOT_TRUSTED:
        return FILE_SIGNATURE_UNTRUSTED;
    case CRYPT_E_SECURITY_SETTINGS:
        return FILE_SIGNATURE_DISABLED;
    default:
        return FILE_SIGNATURE_FAILED;
    }
}

namespace {

// The hashes of one entry's code-signing end-entity certificates.
void AppendEntryKeyHashes(const std::vector<BYTE>& entry, std::vector<CString>& hashes)
{
    if (entry.size() <= WIN_CERTIFICATE_HEADER_SIZE)
        return;
    std::vector<std::vector<BYTE>> certificates;
    if (!winx::GetPkcs7Certificates(entry.data() + WIN_CERTIFICATE_HEADER_SIZE,
                                    entry.size() - WIN_CERTIFICATE_HEADER_SIZE, certificates))
        return;
    for (const auto& certificate : certificates) {
        bool isAuthority = true;
        if (!winx::CertHasEnhancedKeyUsage(certificate, szOID_PKIX_KP_CODE_SIGNING) ||
            !winx::GetCertBasicConstraints(certificate, isAuthority) || isAuthority)
            continue;
        std::vector<BYTE> publicKeyInfo;
        Sha256Context context;
        BYTE digest[kSha256DigestSize];
        if (!winx::GetCertPublicKeyInfo(certificate, publicKeyInfo) || !Sha256Init(context) ||
            !Sha256Update(context, publicKeyInfo.data(), publicKeyInfo.size()) || !Sha256Final(context, digest))
            continue;
        CBuffer text;
        Base64Encode(digest, kSha256DigestSize, text);
        // Base64 is ASCII: each byte widens to one unit.
        std::u16string wide(reinterpret_cast<const char*>(text.GetData()),
                            reinterpret_cast<const char*>(text.GetData()) + text.GetSize());
        hashes.emplace_back(wide.c_str());
    }
}

}  // namespace

std::vector<CString> GetCodeSigningKeyHashes(const CString& path)
{
    std::vector<CString> hashes;
    CFile file;
    if (!file.Open(path.GetString(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return hashes;
    DWORD count = 0;
    if (!winx::ImageEnumerateCertificates(file.GetHandle(), CERT_SECTION_TYPE_ANY, &count, nullptr, 0))
        return hashes;
    std::vector<DWORD> indices(count);
    if (count == 0 || !winx::ImageEnumerateCertificates(file.GetHandle(), CERT_SECTION_TYPE_ANY, &count,
                                                        indices.data(), static_cast<DWORD>(indices.size())))
        return hashes;
    for (DWORD index : indices) {
        DWORD size = 0;
        if (winx::ImageGetCertificateData(file.GetHandle(), index, nullptr, &size) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            continue;
        std::vector<BYTE> entry(size);
        if (!winx::ImageGetCertificateData(file.GetHandle(), index, entry.data(), &size))
            continue;
        AppendEntryKeyHashes(entry, hashes);
    }
    return hashes;
}
