#include "platform/Crypto.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Machine.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr BYTE kHeader[] = {'Q', 'B', 'D', 'P', 1};
constexpr size_t kHeaderSize = sizeof(kHeader);
constexpr size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;

using Key = std::array<BYTE, kKeySize>;

// Closes a file descriptor when it goes.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

bool Fail(DWORD code)
{
    SetLastError(code);
    return false;
}

// Reads the key of an open key file after checking that it is this user's
// alone: a regular file, owned by the user, unreadable to others, 32 bytes.
bool ReadKeyFile(int fd, Key& key)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Fail(winx::SetLastErrorFromErrno());
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
        info.st_size != static_cast<off_t>(kKeySize))
        return Fail(ERROR_ACCESS_DENIED);
    size_t done = 0;
    while (done < kKeySize) {
        const ssize_t got = ::read(fd, key.data() + done, kKeySize - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Fail(ERROR_ACCESS_DENIED);
        done += static_cast<size_t>(got);
    }
    return true;
}

bool OpenExistingKey(const std::string& path, Key& key)
{
    CFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
        return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : winx::SetLastErrorFromErrno());
    return ReadKeyFile(fd.Get(), key);
}

bool WriteAll(int fd, const BYTE* data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Makes the key file: the new key is written completely to a private file
// beside it and then linked under the final name, so no process ever sees
// a partial key; when another process got there first, its key is used.
bool CreateKey(const std::string& path, Key& key)
{
    Key fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
        return Fail(ERROR_GEN_FAILURE);
    std::string temporary = path + ".XXXXXX";
    CFd fd(::mkstemp(temporary.data()));  // mode 0600, created exclusively
    if (fd.Get() < 0)
        return Fail(winx::SetLastErrorFromErrno());
    const bool written = WriteAll(fd.Get(), fresh.data(), fresh.size()) && ::fsync(fd.Get()) == 0;
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked) {
        key = fresh;
        return true;
    }
    if (written && linkError == EEXIST)
        return OpenExistingKey(path, key);
    return Fail(ERROR_ACCESS_DENIED);
}

// Binds the user's key to this machine: the sealing key is an HMAC of the
// machine identity under the key file's bytes, so a copy of the config
// folder opens nothing elsewhere. Without a machine identity the file's
// key is used as it is.
bool BindToMachine(Key& key)
{
    std::string machine;
    if (!winx::ReadMachineIdentity(machine))
        return true;
    const std::string label = "Coralink data protection v1\n" + machine;
    Key bound{};
    unsigned int length = 0;
    const bool ok = HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                         reinterpret_cast<const BYTE*>(label.data()), label.size(), bound.data(), &length) &&
                    length == bound.size();
    key = bound;
    OPENSSL_cleanse(bound.data(), bound.size());
    return ok || Fail(ERROR_GEN_FAILURE);
}

bool GetKey(bool create, Key& key)
{
    const CString path = winx::GetDataProtectionKeyPath();
    if (path.IsEmpty())
        return false;
    const std::string native = winx::ToNativePath(path.GetString());
    if (OpenExistingKey(native, key))
        return BindToMachine(key);
    if (!create || GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;
    return CreateKey(native, key) && BindToMachine(key);
}

}  // namespace

namespace winx {

CString GetDataProtectionKeyPath()
{
    const CString folder = GetKnownFolder(KnownFolder::Config);
    if (folder.IsEmpty())
        return CString();
    return folder + u"/DataProtection.key";
}

bool ProtectData(const void* data, size_t size, std::vector<BYTE>& blob)
{
    if (!data && size != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    Key key{};
    if (!GetKey(true, key))
        return false;
    std::vector<BYTE> sealed(kOverhead + size);
    std::memcpy(sealed.data(), kHeader, kHeaderSize);
    BYTE* nonce = sealed.data() + kHeaderSize;
    BYTE* body = nonce + kNonceSize;
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1)
        return Fail(ERROR_GEN_FAILURE);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
                    EVP_EncryptUpdate(context.get(), nullptr, &length, kHeader, kHeaderSize) == 1 &&
                    (size == 0 || EVP_EncryptUpdate(context.get(), body, &length, static_cast<const BYTE*>(data),
                                                    static_cast<int>(size)) == 1) &&
                    EVP_EncryptFinal_ex(context.get(), body + size, &length) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + size) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok)
        return Fail(ERROR_GEN_FAILURE);
    blob = std::move(sealed);
    return true;
}

bool UnprotectData(const void* blob, size_t size, std::vector<BYTE>& data)
{
    const auto* bytes = static_cast<const BYTE*>(blob);
    if (!bytes || size < kOverhead || std::memcmp(bytes, kHeader, kHeaderSize) != 0)
        return Fail(ERROR_INVALID_DATA);
    Key key{};
    if (!GetKey(false, key))
        return false;
    const BYTE* nonce = bytes + kHeaderSize;
    const BYTE* body = nonce + kNonceSize;
    const size_t bodySize = size - kOverhead;
    std::vector<BYTE> opened(bodySize);
    std::array<BYTE, kTagSize> tag{};
    std::memcpy(tag.data(), body + bodySize, kTagSize);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, kHeader, kHeaderSize) == 1 &&
        (bodySize == 0 ||
         EVP_DecryptUpdate(context.get(), opened.data(), &length, body, static_cast<int>(bodySize)) == 1) &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), opened.data() + bodySize, &length) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) {
        OPENSSL_cleanse(opened.data(), opened.size());
        return Fail(ERROR_INVALID_DATA);
    }
    data = std::move(opened);
    return true;
}

}  // namespace winx
