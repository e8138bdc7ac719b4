#include "qbclient/core/encoding/Base64Text.h"

#include "qbclient/core/encoding/Base64.h"
#include "qbclient/core/buffers/Buffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCharactersPerBlock = 76;
constexpr UINT kBytesPerBlock = 57;

}  // namespace

bool Base64DecodeToBuffer(const CString& text, CBuffer& buffer)
{
    const char16_t* units = text.GetString();
    const int length = text.GetLength();
    for (int at = 0; at < length; at += kCharactersPerBlock) {
        const int blockLength = std::min(kCharactersPerBlock, length - at);
        const UINT room = static_cast<UINT>(blockLength) / 4 * 3;
        if (room == 0)
            return false;
        const UINT oldSize = buffer.GetSize();
        BYTE* out = buffer.GetWritePointer(room);
        if (!out)
            return false;
        const UINT decoded = Base64Decode(units + at, blockLength, out, room);
        buffer.SetSize(oldSize + decoded);
        if (decoded == 0)
            return false;
    }
    return true;
}

bool AppendBase64ToString(const void* bytes, int count, CString& text)
{
    if (!bytes)
        return count <= 0;
    const BYTE* data = static_cast<const BYTE*>(bytes);
    const size_t size = count < 0 ? std::strlen(static_cast<const char*>(bytes)) : static_cast<size_t>(count);
    for (size_t at = 0; at < size; at += kBytesPerBlock) {
        const UINT piece = static_cast<UINT>(std::min<size_t>(kBytesPerBlock, size - at));
        CBuffer encoded;
        const UINT characters = Base64Encode(data + at, piece, encoded);
        if (characters == 0)
            return false;
        const char* ascii = reinterpret_cast<const char*>(encoded.GetData());
        text.Append(CString(std::u16string(ascii, ascii + characters)));
    }
    return true;
}
