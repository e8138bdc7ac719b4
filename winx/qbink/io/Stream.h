#pragma once
// kx::io::Stream: the byte stream through which the ink library reads and
// writes documents, and its two in-memory forms.
//
// read answers the bytes read, 0 at the end, -1 on an error; write answers
// the bytes written or -1. A stream belongs to the one call or object that
// made it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::io {

class Stream {
public:
    virtual ~Stream() = default;
    // What a reset does is the class's (see below).
    virtual bool reset() = 0;
    virtual int32_t read(void* buffer, int32_t count) = 0;
    virtual int32_t write(const void* buffer, int32_t count) = 0;
};

// A read-only view of the caller's memory, which must outlive the reader.
// Writing fails with "cannot write to a read-only buffer" (KX::IO, 2);
// reset() closes the view (false when already closed).
class MemReader final : public Stream {
public:
    MemReader(const void* start, size_t length);
    explicit MemReader(std::string_view bytes) : MemReader(bytes.data(), bytes.size()) {}

    bool reset() override;
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;

private:
    const unsigned char* m_start;
    const unsigned char* m_position;
    const unsigned char* m_end;
};

// A growable in-memory file: writes at the position, growing as needed;
// reset() empties it. Running out of memory fails the write (-1, "out of
// memory").
class MemFile final : public Stream {
public:
    bool reset() override;
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;

    const std::string& content() const { return m_bytes; }
    size_t position() const { return m_position; }

private:
    std::string m_bytes;
    size_t m_position = 0;
};

}  // namespace kx::io
