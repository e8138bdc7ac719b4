#include "qbclient/core/buffers/Buffer.h"

#include "qbclient/core/buffers/BufferCallbacks.h"
#include "qbclient/core/resources/ResString.h"
#include "platform/String.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr ULONGLONG kMaxCapacity = std::numeric_limits<UINT>::max();
constexpr UINT kCharBytes = sizeof(char16_t);

// What the observer hears about a capacity that cannot even be asked for.
UINT ReportedCapacity(ULONGLONG capacity)
{
    return capacity > kMaxCapacity ? static_cast<UINT>(kMaxCapacity) : static_cast<UINT>(capacity);
}

void ReportAllocateFailed(ULONGLONG capacity)
{
    if (const auto callbacks = GetBufferCallbacks())
        callbacks->OnAllocateFailed(ReportedCapacity(capacity));
}

// A byte count that does not fit the buffer's 32-bit sizes is refused before
// any allocation; the observer hears of it as of any failed allocation.
bool CheckedByteCount(ULONGLONG bytes, UINT& out)
{
    if (bytes > kMaxCapacity) {
        ReportAllocateFailed(bytes);
        return false;
    }
    out = static_cast<UINT>(bytes);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life time

CBuffer::~CBuffer()
{
    std::free(m_data);
}

CBuffer::CBuffer(const CBuffer& other)
{
    Append(other.m_data, other.m_size);
}

CBuffer& CBuffer::operator=(const CBuffer& other)
{
    if (this != &other) {
        m_size = 0;
        Append(other.m_data, other.m_size);
    }
    return *this;
}

CBuffer::CBuffer(CBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_size(std::exchange(other.m_size, 0))
{
}

CBuffer& CBuffer::operator=(CBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Bytes

bool CBuffer::SetSize(UINT size)
{
    if (size > m_capacity)
        return false;
    m_size = size;
    return true;
}

UINT CBuffer::GrowthStep() const
{
    return m_capacity <= 128 ? 32 : m_capacity / 4 + 32;
}

bool CBuffer::Reallocate(ULONGLONG newCapacity)
{
    if (newCapacity > kMaxCapacity) {
        ReportAllocateFailed(newCapacity);
        return false;
    }
    const auto capacity = static_cast<UINT>(newCapacity);
    if (const auto callbacks = GetBufferCallbacks())
        callbacks->OnAllocate(capacity);
    void* moved = std::realloc(m_data, capacity);
    if (!moved) {
        if (const auto callbacks = GetBufferCallbacks())
            callbacks->OnAllocateFailed(capacity);
        return false;
    }
    m_data = static_cast<BYTE*>(moved);
    m_capacity = capacity;
    return true;
}

bool CBuffer::Grow(UINT n)
{
    const ULONGLONG wanted = std::max<ULONGLONG>(ULONGLONG{n} + 4, GrowthStep());
    return Reallocate(ULONGLONG{m_size} + wanted);
}

bool CBuffer::Reserve(UINT n)
{
    return Fits(n) || Grow(n);
}

BYTE* CBuffer::GetWritePointer(UINT n)
{
    if (!Fits(n) && !Grow(n))
        return nullptr;
    BYTE* end = m_data + m_size;
    m_size += n;
    return end;
}

bool CBuffer::Holds(const void* bytes) const
{
    // Compared as integers: pointers into different blocks have no order.
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    const auto begin = reinterpret_cast<std::uintptr_t>(m_data);
    return m_data && address >= begin && address < begin + m_capacity;
}

bool CBuffer::Append(const void* bytes, UINT n)
{
    if (n == 0)
        return true;
    // Bytes taken from this very buffer would move with a reallocation.
    const bool fromSelf = Holds(bytes);
    const std::size_t offset = fromSelf ? static_cast<const BYTE*>(bytes) - m_data : 0;
    if (!Fits(n) && !Grow(n))
        return false;
    const void* source = fromSelf ? m_data + offset : bytes;
    std::memmove(m_data + m_size, source, n);
    m_size += n;
    return true;
}

bool CBuffer::SetBytes(const void* bytes, UINT n)
{
    m_size = 0;
    return Append(bytes, n);
}

// ---------------------------------------------------------------------------
// Wide text

void CBuffer::TerminateText()
{
    if (Reserve(kCharBytes))
        std::memset(m_data + m_size, 0, kCharBytes);
}

bool CBuffer::StoreString(const char16_t* text)
{
    m_size = 0;
    if (!text) {
        // Only data that exists gets its terminator; an empty buffer stays
        // unallocated.
        if (m_data && Reserve(kCharBytes) && Text()[0] != 0)
            Text()[0] = 0;
        return true;
    }
    UINT bytes = 0;
    if (!CheckedByteCount((ULONGLONG{winx::WideLength(text)} + 1) * kCharBytes, bytes))
        return false;
    if (!Append(text, bytes))
        return false;
    m_size -= kCharBytes;
    return true;
}

void CBuffer::SetString(const char16_t* text)
{
    StoreString(text);
}

int CBuffer::AppendFormat(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int count = AppendFormatV(format, args);
    va_end(args);
    return count;
}

int CBuffer::AppendFormatV(const char16_t* format, va_list args)
{
    if (!format)
        return -1;

    // Room for twice the format's length, plus two characters.
    UINT firstRoom = 0;
    if (!CheckedByteCount(ULONGLONG{winx::WideLength(format)} * 4 + 4, firstRoom))
        return -1;
    if (!Reserve(firstRoom))
        return -1;

    // Two characters of the room stay free, so the terminator always fits
    // even when the text fills the rest exactly.
    const auto formatIntoRoom = [&]() {
        const UINT freeChars = (m_capacity - m_size) / kCharBytes;
        const std::size_t room = freeChars > 2 ? freeChars - 2 : 0;
        va_list attempt;
        va_copy(attempt, args);
        const int count = winx::FormatWideInto(reinterpret_cast<char16_t*>(m_data + m_size), room, format, attempt);
        va_end(attempt);
        return count;
    };

    int count = formatIntoRoom();
    while (count < 0) {
        const ULONGLONG wanted = std::max<ULONGLONG>(ULONGLONG{m_capacity} * 2 + 4, GrowthStep());
        if (!Reallocate(ULONGLONG{m_size} + wanted)) {
            // The attempts may have overwritten the terminator of the text
            // held so far.
            if (Fits(kCharBytes))
                std::memset(m_data + m_size, 0, kCharBytes);
            return -1;
        }
        count = formatIntoRoom();
    }

    m_size += static_cast<UINT>(count) * kCharBytes;
    std::memset(m_data + m_size, 0, kCharBytes);
    return count;
}

int CBuffer::ReplaceAll(const char16_t* find, const char16_t* replacement)
{
    if (!find || !*find)
        return 0;

    // The text ends at its first NUL, and never runs past the size.
    const std::size_t maxChars = m_size / kCharBytes;
    const std::u16string_view whole(m_data ? Text() : u"", m_data ? maxChars : 0);
    const std::u16string_view text = whole.substr(0, std::min(whole.find(u'\0'), maxChars));

    // Own copies: `find` or `replacement` may point into this buffer, which
    // can move below.
    std::u16string what;
    std::u16string with;
    try {
        what.assign(find);
        with.assign(replacement ? replacement : u"");
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (what.size() > maxChars)
        return 0;

    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::u16string_view::npos; at = text.find(what, at + what.size()))
        ++count;
    if (count == 0)
        return 0;

    const std::size_t oldChars = text.size();
    // Room for the result and its terminator: when the replacement is
    // longer the buffer grows by the difference (checked against 32 bits);
    // otherwise the result fits where the text was, and at most the
    // terminator may need room.
    UINT extra = kCharBytes;
    if (with.size() > what.size()) {
        const ULONGLONG growth = ULONGLONG{count} * (with.size() - what.size()) * kCharBytes;
        if (!CheckedByteCount(growth + kCharBytes, extra))
            return 0;
    }
    if (!Reserve(extra))
        return 0;
    const std::size_t newChars = oldChars + count * with.size() - count * what.size();

    // One pass from left to right. When the text grows it is first moved to
    // the end of the new room; the writer then never overtakes the reader,
    // and the matches are the ones a search from the left finds.
    char16_t* chars = Text();
    const std::size_t shift = newChars > oldChars ? newChars - oldChars : 0;
    if (shift)
        std::memmove(chars + shift, chars, oldChars * kCharBytes);
    const std::u16string_view source(chars + shift, oldChars);
    std::size_t read = 0;
    std::size_t write = 0;
    for (std::size_t at = source.find(what); at != std::u16string_view::npos; at = source.find(what, read)) {
        std::memmove(chars + write, chars + shift + read, (at - read) * kCharBytes);
        write += at - read;
        std::memcpy(chars + write, with.data(), with.size() * kCharBytes);
        write += with.size();
        read = at + what.size();
    }
    std::memmove(chars + write, chars + shift + read, (oldChars - read) * kCharBytes);
    chars[newChars] = 0;
    m_size = static_cast<UINT>(newChars * kCharBytes);
    return static_cast<int>(count);
}

void CBuffer::EscapeControlChars()
{
    if (m_size < kCharBytes)
        return;

    const UINT last = m_size / kCharBytes - 1;
    const bool endsInLineFeed = Text()[last] == u'\n';
    if (endsInLineFeed) {
        m_size = last * kCharBytes;
        Text()[last] = 0;
    }

    static constexpr std::pair<const char16_t*, const char16_t*> kEscapes[] = {
        {u"\a", u"\\a"}, {u"\b", u"\\b"}, {u"\f", u"\\f"}, {u"\n", u"\\n"},
        {u"\r", u"\\r"}, {u"\t", u"\\t"}, {u"\v", u"\\v"},
    };
    for (const auto& [control, escape] : kEscapes)
        ReplaceAll(control, escape);

    if (endsInLineFeed) {
        // The line feed's own room is still allocated, so it always comes
        // back, even when its terminator cannot.
        static constexpr char16_t kLineFeed[] = u"\n";
        if (Append(kLineFeed, sizeof kLineFeed))
            m_size -= kCharBytes;
        else
            Append(kLineFeed, kCharBytes);
    }
}

bool CBuffer::LoadMultiStringResource(UINT id)
{
    if (!StoreString(LoadResString(id).GetString()))
        return false;

    char16_t* chars = Text();
    std::replace(chars, chars + m_size / kCharBytes, u'\n', u'\0');

    static constexpr char16_t kListEnd[2] = {0, 0};
    if (!Append(kListEnd, sizeof kListEnd))
        return false;
    m_size -= kCharBytes;
    return true;
}

// ---------------------------------------------------------------------------
// CGlobalMemory

CGlobalMemory::CGlobalMemory(CGlobalMemory&& other) noexcept
    : m_block(std::move(other.m_block)),
      m_bytes(std::exchange(other.m_bytes, 0)),
      m_locked(std::exchange(other.m_locked, false))
{
}

CGlobalMemory& CGlobalMemory::operator=(CGlobalMemory&& other) noexcept
{
    if (this != &other) {
        Free();
        m_block = std::move(other.m_block);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_locked = std::exchange(other.m_locked, false);
    }
    return *this;
}

bool CGlobalMemory::Allocate(SIZE_T bytes)
{
    Free();
    m_block.reset(new (std::nothrow) BYTE[std::max<SIZE_T>(bytes, 1)]());
    m_bytes = m_block ? bytes : 0;
    return m_block != nullptr;
}

void* CGlobalMemory::Lock()
{
    if (!m_block)
        return nullptr;
    m_locked = true;
    return m_block.get();
}

void CGlobalMemory::Free()
{
    if (m_locked)
        Unlock();
    m_block.reset();
    m_bytes = 0;
}
