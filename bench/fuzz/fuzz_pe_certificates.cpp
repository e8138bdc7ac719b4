// Fuzz target of the readers of signed executable files: the PE headers,
// the certificate table and its entries, the PKCS #7 messages in them and
// the certificates those carry, as the code-signing checks read them.
//
// The input is the whole file, handed over as an anonymous in-memory file.
// Both checks must come back (with any answer); a crash or a sanitizer
// report is a finding.

#include "qbclient/app/base/security/CodeSigning.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("pe", 0);
    if (fd < 0)
        return 0;
    if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
        const CString path(("/proc/self/fd/" + std::to_string(fd)).c_str());
        (void)GetCodeSigningKeyHashes(path);
        (void)VerifyFileSignature(path);
    }
    close(fd);
    return 0;
}
