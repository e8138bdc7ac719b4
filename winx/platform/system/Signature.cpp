// Authenticode signatures of PE images over OpenSSL: the certificate table,
// the image digest, the PKCS #7 signature and its chain to a trust anchor.

#include "platform/Signature.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

// A test program may name the only trust anchor (a PEM file) by defining
// this function; no shipped program defines it, so they trust the system's
// anchors alone.
extern "C" const char* CoralinkCodeSigningTestAnchorFile() __attribute__((weak));

namespace winx {

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using AlgorPtr = std::unique_ptr<X509_ALGOR, Deleter<X509_ALGOR, X509_ALGOR_free>>;
using OctetsPtr = std::unique_ptr<ASN1_OCTET_STRING, Deleter<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

constexpr uint64_t kMaxTableSize = 16u << 20;  // no real certificate table comes near

// Reads the file through its handle at absolute offsets.
class CFileBytes {
public:
    explicit CFileBytes(HANDLE file) : m_file(file)
    {
        LARGE_INTEGER size{};
        m_valid = GetFileSizeEx(file, &size) && size.QuadPart >= 0;
        m_size = m_valid ? static_cast<uint64_t>(size.QuadPart) : 0;
    }
    bool IsValid() const { return m_valid; }
    uint64_t Size() const { return m_size; }
    bool Read(uint64_t offset, void* buffer, uint64_t count) const
    {
        if (offset > m_size || count > m_size - offset)
            return false;
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(m_file, position, nullptr, FILE_BEGIN))
            return false;
        auto* bytes = static_cast<BYTE*>(buffer);
        while (count > 0) {
            const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(count, 1u << 20));
            DWORD read = 0;
            if (!ReadFile(m_file, bytes, piece, &read, nullptr) || read != piece)
                return false;
            bytes += piece;
            count -= piece;
        }
        return true;
    }
    template <class T>
    bool ReadLE(uint64_t offset, T& value) const
    {
        BYTE bytes[sizeof(T)];
        if (!Read(offset, bytes, sizeof bytes))
            return false;
        value = 0;
        for (size_t i = sizeof(T); i-- > 0;)
            value = static_cast<T>(value << 8 | bytes[i]);
        return true;
    }

private:
    HANDLE m_file;
    bool m_valid = false;
    uint64_t m_size = 0;
};

// Where the digest skips and where the certificate table lies.
struct PeLayout {
    uint64_t checksumOffset = 0;
    uint64_t certificateEntryOffset = 0;  // of the table's data-directory entry
    uint64_t tableOffset = 0;
    uint64_t tableSize = 0;
};

bool ReadPeLayout(const CFileBytes& file, PeLayout& layout)
{
    WORD mz = 0;
    DWORD peOffset = 0;
    DWORD signature = 0;
    WORD optionalSize = 0;
    WORD magic = 0;
    if (!file.ReadLE(0, mz) || mz != 0x5A4D || !file.ReadLE(0x3C, peOffset) ||
        !file.ReadLE(peOffset, signature) || signature != 0x00004550 ||
        !file.ReadLE(uint64_t{peOffset} + 20, optionalSize))
        return false;
    const uint64_t optional = uint64_t{peOffset} + 24;
    if (!file.ReadLE(optional, magic) || (magic != 0x10B && magic != 0x20B))
        return false;
    const uint64_t directories = optional + (magic == 0x10B ? 96 : 112);
    DWORD directoryCount = 0;
    if (!file.ReadLE(directories - 4, directoryCount) || directoryCount < 5)
        return false;
    layout.checksumOffset = optional + 64;
    layout.certificateEntryOffset = directories + 4 * 8;
    if (layout.certificateEntryOffset + 8 > optional + optionalSize)
        return false;
    DWORD tableOffset = 0;
    DWORD tableSize = 0;
    if (!file.ReadLE(layout.certificateEntryOffset, tableOffset) ||
        !file.ReadLE(layout.certificateEntryOffset + 4, tableSize))
        return false;
    layout.tableOffset = tableOffset;
    layout.tableSize = tableSize;
    if (tableSize == 0)
        return true;
    return tableSize <= kMaxTableSize && tableOffset >= layout.certificateEntryOffset + 8 &&
           uint64_t{tableOffset} + tableSize <= file.Size();
}

struct TableEntry {
    uint64_t offset;
    DWORD length;
    WORD type;
};

bool ReadTableEntries(const CFileBytes& file, const PeLayout& layout, std::vector<TableEntry>& entries)
{
    const uint64_t end = layout.tableOffset + layout.tableSize;
    for (uint64_t at = layout.tableOffset; layout.tableSize != 0 && at < end;) {
        DWORD length = 0;
        WORD type = 0;
        if (end - at < WIN_CERTIFICATE_HEADER_SIZE || !file.ReadLE(at, length) || !file.ReadLE(at + 6, type) ||
            length < WIN_CERTIFICATE_HEADER_SIZE || length > end - at)
            return false;
        entries.push_back({at, length, type});
        at += (uint64_t{length} + 7) & ~uint64_t{7};
    }
    return true;
}

bool HashRange(const CFileBytes& file, EVP_MD_CTX* context, uint64_t from, uint64_t to)
{
    std::vector<BYTE> buffer(1 << 16);
    while (from < to) {
        const uint64_t piece = std::min<uint64_t>(to - from, buffer.size());
        if (!file.Read(from, buffer.data(), piece) || !EVP_DigestUpdate(context, buffer.data(), piece))
            return false;
        from += piece;
    }
    return true;
}

// The image digest: the file up to its certificate table without the
// checksum and the table's directory entry.
bool ComputeImageDigest(const CFileBytes& file, const PeLayout& layout, const EVP_MD* md, std::vector<BYTE>& digest)
{
    MdContextPtr context(EVP_MD_CTX_new());
    const uint64_t end = layout.tableSize != 0 ? layout.tableOffset : file.Size();
    if (!context || !EVP_DigestInit_ex(context.get(), md, nullptr) ||
        !HashRange(file, context.get(), 0, layout.checksumOffset) ||
        !HashRange(file, context.get(), layout.checksumOffset + 4, layout.certificateEntryOffset) ||
        !HashRange(file, context.get(), layout.certificateEntryOffset + 8, end))
        return false;
    digest.resize(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (!EVP_DigestFinal_ex(context.get(), digest.data(), &size))
        return false;
    digest.resize(size);
    return true;
}

// The signed content (SpcIndirectDataContent without its own tag and
// length), and the digest algorithm and value it names.
bool ReadIndirectData(PKCS7* p7, std::vector<BYTE>& content, const EVP_MD*& md, std::vector<BYTE>& digest)
{
    PKCS7* inner = p7->d.sign->contents;
    if (!inner || !inner->d.other || inner->d.other->type != V_ASN1_SEQUENCE)
        return false;
    const ASN1_STRING* sequence = inner->d.other->value.sequence;
    const unsigned char* at = ASN1_STRING_get0_data(sequence);
    const long total = ASN1_STRING_length(sequence);
    long length = 0;
    int tag = 0;
    int cls = 0;
    const unsigned char* start = at;
    if (ASN1_get_object(&at, &length, &tag, &cls, total) & 0x80 || tag != V_ASN1_SEQUENCE ||
        length > total - (at - start))
        return false;
    content.assign(at, at + length);
    const unsigned char* end = at + length;
    // The data's type and value, skipped.
    const unsigned char* element = at;
    long elementLength = 0;
    if (ASN1_get_object(&at, &elementLength, &tag, &cls, end - at) & 0x80 || elementLength > end - at)
        return false;
    at += elementLength;
    // DigestInfo: the algorithm, then the digest.
    if (ASN1_get_object(&at, &elementLength, &tag, &cls, end - at) & 0x80 || tag != V_ASN1_SEQUENCE ||
        elementLength > end - at)
        return false;
    (void)element;
    const unsigned char* infoEnd = at + elementLength;
    AlgorPtr algorithm(d2i_X509_ALGOR(nullptr, &at, infoEnd - at));
    if (!algorithm || at > infoEnd)
        return false;
    OctetsPtr value(d2i_ASN1_OCTET_STRING(nullptr, &at, infoEnd - at));
    if (!value)
        return false;
    md = EVP_get_digestbyobj(algorithm->algorithm);
    digest.assign(ASN1_STRING_get0_data(value.get()), ASN1_STRING_get0_data(value.get()) + ASN1_STRING_length(value.get()));
    return md != nullptr;
}

StorePtr MakeTrustStore()
{
    StorePtr store(X509_STORE_new());
    if (!store)
        return store;
    const char* testAnchor = CoralinkCodeSigningTestAnchorFile ? CoralinkCodeSigningTestAnchorFile() : nullptr;
    const bool loaded = testAnchor ? X509_STORE_load_file(store.get(), testAnchor) == 1
                                   : X509_STORE_set_default_paths(store.get()) == 1;
    if (!loaded)
        return nullptr;
    // Code-signing chains: the S/MIME purpose that signed-data verification
    // assumes would refuse them.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    return store;
}

LONG Fail(LONG result, DWORD lastError)
{
    SetLastError(lastError);
    return result;
}

}  // namespace

LONG WinVerifyTrustFile(const char16_t* path)
{
    CHandle handle(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle.IsValid())
        return Fail(TRUST_E_NOSIGNATURE, GetLastError());
    const CFileBytes file(handle.Get());
    PeLayout layout;
    if (!file.IsValid() || !ReadPeLayout(file, layout))
        return Fail(TRUST_E_NOSIGNATURE, static_cast<DWORD>(TRUST_E_SUBJECT_FORM_UNKNOWN));
    std::vector<TableEntry> entries;
    if (!ReadTableEntries(file, layout, entries))
        return Fail(TRUST_E_NOSIGNATURE, ERROR_INVALID_DATA);
    const auto signedData = std::find_if(entries.begin(), entries.end(), [](const TableEntry& entry) {
        return entry.type == WIN_CERT_TYPE_PKCS_SIGNED_DATA;
    });
    if (signedData == entries.end())
        return Fail(TRUST_E_NOSIGNATURE, static_cast<DWORD>(TRUST_E_NOSIGNATURE));
    std::vector<BYTE> message(signedData->length - WIN_CERTIFICATE_HEADER_SIZE);
    if (!file.Read(signedData->offset + WIN_CERTIFICATE_HEADER_SIZE, message.data(), message.size()))
        return Fail(TRUST_E_NOSIGNATURE, ERROR_INVALID_DATA);
    const unsigned char* at = message.data();
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &at, static_cast<long>(message.size())));
    if (!p7 || !PKCS7_type_is_signed(p7.get()))
        return Fail(TRUST_E_NOSIGNATURE, ERROR_INVALID_DATA);
    std::vector<BYTE> content;
    const EVP_MD* md = nullptr;
    std::vector<BYTE> signedDigest;
    std::vector<BYTE> imageDigest;
    if (!ReadIndirectData(p7.get(), content, md, signedDigest) || !ComputeImageDigest(file, layout, md, imageDigest))
        return Fail(TRUST_E_NOSIGNATURE, ERROR_INVALID_DATA);
    if (imageDigest != signedDigest)
        return Fail(TRUST_E_BAD_DIGEST, static_cast<DWORD>(TRUST_E_BAD_DIGEST));
    StorePtr store = MakeTrustStore();
    BioPtr contentBio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    if (!store || !contentBio)
        return Fail(CRYPT_E_SECURITY_SETTINGS, static_cast<DWORD>(CRYPT_E_SECURITY_SETTINGS));
    if (PKCS7_verify(p7.get(), nullptr, store.get(), contentBio.get(), nullptr, 0) != 1)
        return Fail(CERT_E_UNTRUSTEDROOT, static_cast<DWORD>(CERT_E_UNTRUSTEDROOT));
    SetLastError(0);
    return 0;
}

BOOL ImageEnumerateCertificates(HANDLE handle, WORD typeFilter, DWORD* count, DWORD* indices, DWORD indexCount)
{
    const CFileBytes file(handle);
    PeLayout layout;
    std::vector<TableEntry> entries;
    if (!count || !file.IsValid() || !ReadPeLayout(file, layout) || !ReadTableEntries(file, layout, entries)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    *count = 0;
    for (DWORD i = 0; i < entries.size(); ++i) {
        if (typeFilter != CERT_SECTION_TYPE_ANY && entries[i].type != typeFilter)
            continue;
        if (indices && *count < indexCount)
            indices[*count] = i;
        ++*count;
    }
    return TRUE;
}

BOOL ImageGetCertificateData(HANDLE handle, DWORD index, BYTE* certificate, DWORD* required)
{
    const CFileBytes file(handle);
    PeLayout layout;
    std::vector<TableEntry> entries;
    if (!required || !file.IsValid() || !ReadPeLayout(file, layout) || !ReadTableEntries(file, layout, entries) ||
        index >= entries.size()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const TableEntry& entry = entries[index];
    if (!certificate || *required < entry.length) {
        *required = entry.length;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *required = entry.length;
    return file.Read(entry.offset, certificate, entry.length) ? TRUE : FALSE;
}

bool GetPkcs7Certificates(const BYTE* message, size_t size, std::vector<std::vector<BYTE>>& certificates)
{
    const unsigned char* at = message;
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &at, static_cast<long>(size)));
    if (!p7 || !PKCS7_type_is_signed(p7.get()))
        return false;
    STACK_OF(X509)* certs = p7->d.sign->cert;
    for (int i = 0; certs && i < sk_X509_num(certs); ++i) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(certs, i), &der);
        if (length <= 0)
            continue;
        certificates.emplace_back(der, der + length);
        OPENSSL_free(der);
    }
    return true;
}

namespace {

X509Ptr ParseCertificate(const std::vector<BYTE>& certificate)
{
    const unsigned char* at = certificate.data();
    return X509Ptr(d2i_X509(nullptr, &at, static_cast<long>(certificate.size())));
}

}  // namespace

bool CertHasEnhancedKeyUsage(const std::vector<BYTE>& certificate, const char* oid)
{
    X509Ptr cert = ParseCertificate(certificate);
    if (!cert)
        return false;
    std::unique_ptr<EXTENDED_KEY_USAGE, Deleter<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>> usages(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert.get(), NID_ext_key_usage, nullptr, nullptr)));
    if (!usages)
        return false;
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        char text[80];
        if (OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(usages.get(), i), 1) > 0 && std::string(text) == oid)
            return true;
    }
    return false;
}

bool GetCertBasicConstraints(const std::vector<BYTE>& certificate, bool& isAuthority)
{
    X509Ptr cert = ParseCertificate(certificate);
    if (!cert)
        return false;
    std::unique_ptr<BASIC_CONSTRAINTS, Deleter<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free>> constraints(
        static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(cert.get(), NID_basic_constraints, nullptr, nullptr)));
    if (!constraints)
        return false;
    isAuthority = constraints->ca != 0;
    return true;
}

bool GetCertPublicKeyInfo(const std::vector<BYTE>& certificate, std::vector<BYTE>& publicKeyInfo)
{
    X509Ptr cert = ParseCertificate(certificate);
    if (!cert)
        return false;
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
    if (length <= 0)
        return false;
    publicKeyInfo.assign(der, der + length);
    OPENSSL_free(der);
    return true;
}

}  // namespace winx
