// The UTF-8 members of CBuffer.
#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "qbclient/core/encoding/Utf8.h"

#include <algorithm>
#include <cstring>

namespace {

// Room below which the next character might not fit (4 bytes) with a margin.
constexpr UINT kLowWater = 7;
constexpr UINT kMinimumGrowth = 32;

}  // namespace

CBuffer::CBuffer(const char16_t* text)
{
    if (text)
        AppendUtf8(text, static_cast<UINT>(winx::WideLength(text)) + 1);
}

UINT CBuffer::AppendUtf8(const char16_t* units, UINT count)
{
    if (!units || count == 0)
        return 0;
    UINT appended = 0;
    for (UINT at = 0; at < count;) {
        if (m_capacity - m_size < kLowWater && !Grow(std::max(count - at, kMinimumGrowth)))
            return 0;
        UINT used = 0;
        const UINT n = EncodeUtf8Char(units + at, count - at, used, reinterpret_cast<char*>(m_data + m_size));
        m_size += n;
        appended += n;
        at += used;
    }
    return appended;
}

CString CBuffer::ToCString() const
{
    CString text;
    AppendUtf8ToString(reinterpret_cast<const char*>(m_data), m_size, text);
    return text;
}

std::string CBuffer::ToStdString() const
{
    if (!m_data || m_size == 0)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(m_data);
    if (bytes[m_size - 1] == 0)
        return std::string(bytes, std::strlen(bytes));
    return std::string(bytes, m_size);
}
