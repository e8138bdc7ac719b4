#pragma once
// CBuffer: the program's growable block of bytes.
//
// Files, streams, resources and HTTP bodies travel in it, and it doubles as a
// builder of UTF-16 text. All sizes are unsigned 32-bit byte counts.
//
// Growth follows one rule everywhere: the new capacity is
//   size + max(n + 4, capacity <= 128 ? 32 : capacity / 4 + 32)
// for n more bytes, so small buffers grow in steps of at least 32 bytes and
// large ones by a quarter, which keeps long series of appends linear. Every
// reallocation is announced to the process-wide allocation observer
// (BufferCallbacks.h) and a failed one is reported to it again.
//
// Every size sum is checked: a request whose total would pass 32 bits is
// refused like a failed allocation (the observer is told, the result is
// false, null, -1 or 0, and the buffer keeps its contents) instead of
// wrapping around into a block too small for what is then written.
//
// Wide-text convention: the operations that say so treat the bytes as UTF-16
// text whose size counts the bytes of the characters only, and leave a
// 16-bit NUL right after the size (inside the capacity), so that the data can
// be read as a NUL-terminated wide string. Those operations expect an even
// size.
//
// No operation throws. A buffer has no lock: one thread uses it at a time.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdarg>
#include <memory>
#include <string>

class CBuffer {
public:
    CBuffer() = default;
    ~CBuffer();

    // A copy copies the bytes; a buffer is never shared. When the copy cannot
    // be allocated the new buffer is empty.
    CBuffer(const CBuffer& other);
    // Self-assignment does nothing; otherwise the size becomes 0 and the
    // other's bytes are appended (the buffer stays empty when that fails).
    CBuffer& operator=(const CBuffer& other);
    // A move hands the block over and leaves the source empty.
    CBuffer(CBuffer&& other) noexcept;
    CBuffer& operator=(CBuffer&& other) noexcept;

    // The block (null while nothing was ever allocated), the bytes in use
    // and the bytes allocated.
    BYTE* GetData() { return m_data; }
    const BYTE* GetData() const { return m_data; }
    UINT GetSize() const { return m_size; }
    UINT GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_size == 0; }

    // Sets the count of bytes in use, for callers that wrote into the room
    // themselves or drop the tail. Never releases memory. False, and nothing
    // changes, when the size would pass the capacity.
    bool SetSize(UINT size);

    // Makes room for at least n more bytes by the growth rule, even when they
    // already fit (a buffer whose size is well below its capacity may move
    // to a smaller block). False when the allocation failed; the buffer is
    // unchanged then.
    bool Grow(UINT n);

    // True at once when n more bytes fit, otherwise grows by n.
    bool Reserve(UINT n);

    // Grows when n more bytes do not fit, then adds n to the size and
    // returns the old end: the n bytes there are uninitialised and the
    // caller fills them. Null when growth failed (size unchanged). For n = 0
    // it returns the end of the data and changes nothing (null for a buffer
    // that never allocated).
    BYTE* GetWritePointer(UINT n);

    // Appends n bytes (which may lie inside this buffer). n = 0 succeeds and
    // does nothing. False when growth failed; the buffer is unchanged then.
    bool Append(const void* bytes, UINT n);

    // Replaces the contents by a copy of n bytes; n = 0 leaves the buffer
    // empty and succeeds. False when growth failed, and the buffer is empty.
    bool SetBytes(const void* bytes, UINT n);

    // Wide text: holds `text` with its terminator, the size counting the
    // characters only. When the room cannot be had the buffer is left empty.
    // Null empties the buffer and leaves a NUL at the start of the data (when
    // there is data).
    void SetString(const char16_t* text);

    // Wide text: appends printf-formatted UTF-16 text (see platform/String.h
    // for the conventions) and leaves a NUL after it. Returns the count of
    // characters appended, or -1 when the room could not be had (or the
    // format is null); the size is unchanged then.
    int AppendFormat(const char16_t* format, ...);
    int AppendFormatV(const char16_t* format, va_list args);

    // Wide text: replaces every non-overlapping occurrence of `find`, left to
    // right, by `replacement` (null counts as empty); an inserted replacement
    // is not searched again. Only the text before the first NUL (and within
    // the size) is searched; the result is NUL-terminated and the size counts
    // its characters. Returns the count of replacements; 0 when `find` is
    // null, empty or longer than the text, when there are none, or when the
    // room could not be had (nothing is replaced then).
    int ReplaceAll(const char16_t* find, const char16_t* replacement);

    // Wide text: makes control characters visible, for log lines. BEL, BS,
    // FF, LF, CR, TAB and VT become the escapes \a \b \f \n \r \t \v; a final
    // line feed stays a real line feed.
    void EscapeControlChars();

    // Wide text: loads string resource `id` (empty when absent) as a list of
    // NUL-separated strings in the form of a file-dialog filter: each line
    // feed becomes a NUL and the list ends in a double NUL, the size counting
    // the first of the two. False only when the room could not be had.
    bool LoadMultiStringResource(UINT id);

    // ---- UTF-8 text (BufferText.cpp; the codec's rules are in Utf8.h) ----

    // Holds the UTF-8 form of NUL-terminated UTF-16 text with its terminator:
    // the size counts the UTF-8 bytes plus the one NUL byte. Null gives an
    // empty buffer.
    explicit CBuffer(const char16_t* text);

    // Appends the UTF-8 form of `count` UTF-16 units and returns the bytes
    // appended. Whenever fewer than 7 free bytes remain the buffer grows by
    // max(units still to convert, 32) bytes; when it cannot, the conversion
    // stops and returns 0 (what was appended stays).
    UINT AppendUtf8(const char16_t* units, UINT count);

    // The bytes decoded from UTF-8 (up to a NUL, which ends the text).
    CString ToCString() const;

    // The bytes as a string: up to the first NUL when the last byte is NUL,
    // else all of them (inner NULs included).
    std::string ToStdString() const;

private:
    // True when n more bytes fit without growing.
    bool Fits(UINT n) const { return n <= m_capacity - m_size; }
    // Moves the block to `newCapacity` bytes, telling the observer before and
    // on failure. A capacity past 32 bits is refused as a failure.
    bool Reallocate(ULONGLONG newCapacity);
    // The growth step of the current capacity.
    UINT GrowthStep() const;
    // Whether `bytes` points into this buffer's block.
    bool Holds(const void* bytes) const;
    // SetString that reports whether the text could be stored.
    bool StoreString(const char16_t* text);
    void TerminateText();
    char16_t* Text() { return reinterpret_cast<char16_t*>(m_data); }

    BYTE* m_data = nullptr;
    UINT m_capacity = 0;
    UINT m_size = 0;
};

// A movable global memory block, the currency of clipboard data: a heap block
// and whether it is locked, that is, whether its bytes are being accessed
// through the pointer Lock gave. Freed when the holder goes.
class CGlobalMemory {
public:
    CGlobalMemory() = default;
    ~CGlobalMemory() { Free(); }
    CGlobalMemory(const CGlobalMemory&) = delete;
    CGlobalMemory& operator=(const CGlobalMemory&) = delete;
    CGlobalMemory(CGlobalMemory&& other) noexcept;
    CGlobalMemory& operator=(CGlobalMemory&& other) noexcept;

    // Frees any block held, then allocates `bytes` zeroed bytes (at least
    // one, so a held block is never null). False when that failed.
    bool Allocate(SIZE_T bytes);

    // The bytes of the block, marking it locked; null when none is held.
    void* Lock();
    // Clears the locked mark; the pointer Lock gave must not be used after.
    void Unlock() { m_locked = false; }

    // Unlocks the block when it is locked, frees it and holds none.
    void Free();

    bool IsNull() const { return m_block == nullptr; }
    bool IsLocked() const { return m_locked; }
    // The size asked of Allocate; 0 when no block is held.
    SIZE_T GetSize() const { return m_block ? m_bytes : 0; }

private:
    std::unique_ptr<BYTE[]> m_block;
    SIZE_T m_bytes = 0;
    bool m_locked = false;
};
