#include "qbclient/core/encoding/Base64.h"

#include "qbclient/core/buffers/Buffer.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

UINT Base64Encode(const void* bytes, UINT length, CBuffer& buffer)
{
    if (!bytes)
        return 0;
    const auto* in = static_cast<const BYTE*>(bytes);
    if (length == kBase64NulTerminated)
        length = static_cast<UINT>(std::strlen(static_cast<const char*>(bytes)));
    if (length == 0)
        return 0;

    const ULONGLONG room = ULONGLONG{length} / 3 * 4 + 4;
    if (room > 0xFFFFFFFFu)
        return 0;
    const UINT start = buffer.GetSize();
    BYTE* out = buffer.GetWritePointer(static_cast<UINT>(room));
    if (!out)
        return 0;

    UINT written = 0;
    UINT at = 0;
    for (; length - at >= 3; at += 3) {
        const UINT group = (UINT{in[at]} << 16) | (UINT{in[at + 1]} << 8) | in[at + 2];
        out[written++] = kAlphabet[(group >> 18) & 0x3F];
        out[written++] = kAlphabet[(group >> 12) & 0x3F];
        out[written++] = kAlphabet[(group >> 6) & 0x3F];
        out[written++] = kAlphabet[group & 0x3F];
    }
    if (length - at == 1) {
        const UINT group = UINT{in[at]} << 16;
        out[written++] = kAlphabet[(group >> 18) & 0x3F];
        out[written++] = kAlphabet[(group >> 12) & 0x3F];
        out[written++] = '=';
        out[written++] = '=';
    } else if (length - at == 2) {
        const UINT group = (UINT{in[at]} << 16) | (UINT{in[at + 1]} << 8);
        out[written++] = kAlphabet[(group >> 18) & 0x3F];
        out[written++] = kAlphabet[(group >> 12) & 0x3F];
        out[written++] = kAlphabet[(group >> 6) & 0x3F];
        out[written++] = '=';
    }
    // Give back the reserved room that was not needed.
    buffer.SetSize(start + written);
    return written;
}
