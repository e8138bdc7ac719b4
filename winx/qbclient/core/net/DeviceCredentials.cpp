#include "qbclient/core/net/DeviceCredentials.h"

#include "qbclient/core/encoding/Base64.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/crypto/Scramble.h"

#include <string>

namespace {

// The plain text of a scrambled part, passed once through UTF-8 and back as
// the service's other clients do (ordinary text comes back unchanged).
CString Unscramble(const CString& scrambled)
{
    CString plain;
    UnscrambleString(plain, scrambled.GetString());
    return CBuffer(plain.GetString()).ToCString();
}

CString BuildCredential(const CClientCredential& client)
{
    const CString joined = Unscramble(client.scrambledIdentifier) + u':' + Unscramble(client.scrambledSecret);

    std::string bytes;
    bytes.reserve(static_cast<size_t>(joined.GetLength()) * 2);
    for (const char16_t unit : joined.View()) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    CBuffer encoded;
    Base64Encode(bytes.data(), static_cast<UINT>(bytes.size()), encoded);
    // Base64 is ASCII: its bytes are the characters.
    return CString(std::string_view(reinterpret_cast<const char*>(encoded.GetData()), encoded.GetSize()));
}

}  // namespace

void AddDeviceCredentials(CJSONObject* object, const CDeviceIdentity& device, const CClientCredential& client)
{
    if (!object)
        return;
    object->AddString(u"deviceId", device.deviceId);
    object->AddString(u"deviceDesc", device.deviceDescription);
    object->AddString(u"credential", BuildCredential(client));
}
