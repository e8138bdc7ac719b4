// Code signatures of program files: none can be verified here.

#include "platform/Signature.h"

namespace winx {

DWORD VerifyFileSignature(const char16_t* /*path*/)
{
    return FILE_SIGNATURE_NONE;
}

bool GetCodeSigningKeyHashes(const char16_t* /*path*/, std::vector<CString>& hashes)
{
    hashes.clear();
    return false;
}

}  // namespace winx
