#include "qbclient/core/encoding/WideText.h"

#include "qbclient/core/buffers/Buffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kUnit = sizeof(char16_t);

char16_t* Units(CBuffer& buffer)
{
    return reinterpret_cast<char16_t*>(buffer.GetData());
}

// Puts a NUL unit just after the counted text, growing when there is no room.
bool Terminate(CBuffer& buffer)
{
    if (buffer.GetCapacity() - buffer.GetSize() < kUnit && !buffer.Reserve(kUnit))
        return false;
    std::memset(buffer.GetData() + buffer.GetSize(), 0, kUnit);
    return true;
}

}  // namespace

int DeleteWideText(CBuffer& buffer, int start, int count)
{
    const int length = static_cast<int>(buffer.GetSize() / kUnit);
    if (length < 1)
        return 0;
    if (count <= 0)
        return length;
    int first = start;
    int removed = 0;
    if (start < 0) {
        removed = std::min(count, length);
        first = length - removed;
    } else if (start >= length) {
        return length;
    } else {
        removed = std::min(count, length - start);
    }
    char16_t* units = Units(buffer);
    std::memmove(units + first, units + first + removed, static_cast<size_t>(length - first - removed) * kUnit);
    buffer.SetSize(static_cast<UINT>(length - removed) * kUnit);
    Terminate(buffer);
    return length - removed;
}

bool TakeWideText(CBuffer& buffer, CBuffer& other)
{
    if (&buffer == &other)
        return Terminate(buffer);
    buffer = std::move(other);
    UINT size = buffer.GetSize() / kUnit * kUnit;
    const char16_t* units = Units(buffer);
    while (size >= kUnit && units[size / kUnit - 1] == 0)
        size -= kUnit;
    buffer.SetSize(size);
    if (!buffer.GetData())
        return true;
    return Terminate(buffer);
}

CString GetWideText(const CBuffer& buffer)
{
    const UINT length = buffer.GetSize() / kUnit;
    if (length == 0)
        return CString();
    return CString(reinterpret_cast<const char16_t*>(buffer.GetData()), static_cast<int>(length));
}
