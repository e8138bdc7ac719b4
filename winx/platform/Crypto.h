#pragma once
// Per-user data protection: the stand-in of the system's facility that seals
// a secret so that only the same user on the same machine can read it back.
//
// A protected blob is sealed with AES-256-GCM under the user's data
// protection key: 32 random bytes kept in the file "DataProtection.key" of
// the config folder, created once with mode 0600 and never through a link.
// The sealing key is bound to the machine identity (/etc/machine-id) when
// there is one, so a copied config folder opens nothing on another machine.
// A key file that is not a regular file of this user, is readable by others
// or does not hold exactly 32 bytes is refused (nothing is sealed or opened
// with it, and it is never replaced, so a damaged file cannot silently
// orphan the secrets sealed before).
//
// A blob names its format: the four bytes "QBDP" and a version byte, then
// the 12-byte nonce, the sealed bytes and the 16-byte tag; the header is
// authenticated with the content. A blob of another format (one the Windows
// facility made, for example), of another key, or with any byte changed does
// not open: UnprotectData fails and never hands out garbage.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <vector>

namespace winx {

// Seals `size` bytes (0 allowed) into `blob` (replaced). False, with the
// thread's last error set, when the key cannot be had or sealing fails.
[[nodiscard]] bool ProtectData(const void* data, size_t size, std::vector<BYTE>& blob);

// Opens a blob of ProtectData into `data` (replaced only on success). False
// for a blob of another format or key, a damaged blob and a missing or
// refused key file (ERROR_INVALID_DATA, ERROR_FILE_NOT_FOUND or
// ERROR_ACCESS_DENIED).
[[nodiscard]] bool UnprotectData(const void* blob, size_t size, std::vector<BYTE>& data);

// The path of the user's key file.
CString GetDataProtectionKeyPath();

}  // namespace winx
