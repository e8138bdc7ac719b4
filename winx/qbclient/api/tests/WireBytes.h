#pragma once
// Test helpers for Thrift binary bytes: hex text in and out, a small builder
// of replies, and a transport that records what a client sends and serves it
// the replies a test queued.

#include "qbclient/api/wire/RemainingInput.h"

#include <thrift/transport/TVirtualTransport.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orbis_test {

// "80 01 00 01 ..." (blanks ignored) to bytes.
inline std::string Bytes(std::string_view hex)
{
    std::string bytes;
    int pending = -1;
    for (const char c : hex) {
        if (c == ' ' || c == '\n') {
            continue;
        }
        int value = 0;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else {
            throw std::invalid_argument("not hex");
        }
        if (pending < 0) {
            pending = value;
        } else {
            bytes.push_back(static_cast<char>(pending * 16 + value));
            pending = -1;
        }
    }
    return bytes;
}

inline std::string Hex(std::string_view bytes)
{
    std::string text;
    char digits[4];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02x" : " %02x", static_cast<unsigned char>(c));
        text += digits;
    }
    return text;
}

// Builds binary-protocol bytes field by field.
class CWire {
public:
    CWire& Byte(uint8_t value)
    {
        m_bytes.push_back(static_cast<char>(value));
        return *this;
    }
    CWire& I16(int16_t value) { return Big(static_cast<uint16_t>(value), 2); }
    CWire& I32(int32_t value) { return Big(static_cast<uint32_t>(value), 4); }
    CWire& I64(int64_t value) { return Big(static_cast<uint64_t>(value), 8); }
    CWire& Str(std::string_view text)
    {
        I32(static_cast<int32_t>(text.size()));
        m_bytes.append(text);
        return *this;
    }
    CWire& Field(uint8_t type, int16_t id) { return Byte(type).I16(id); }
    CWire& Stop() { return Byte(0); }
    // A strict message header: version 1 with the kind, name, sequence id.
    CWire& Message(std::string_view name, uint8_t kind, int32_t seqid = 0)
    {
        return I32(static_cast<int32_t>(0x80010000u | kind)).Str(name).I32(seqid);
    }
    CWire& Raw(std::string_view bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }

    const std::string& Get() const { return m_bytes; }

private:
    CWire& Big(uint64_t value, int size)
    {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
            m_bytes.push_back(static_cast<char>((value >> shift) & 0xff));
        }
        return *this;
    }

    std::string m_bytes;
};

// A transport with two sides: what is written collects as the request, what
// is read comes from the replies queued by the test.
class CScriptedTransport : public apache::thrift::transport::TVirtualTransport<CScriptedTransport>,
                           public IRemainingInput {
public:
    void QueueReply(const std::string& bytes) { m_input += bytes; }
    std::string TakeRequest()
    {
        std::string request;
        request.swap(m_output);
        return request;
    }
    int Flushes() const { return m_flushes; }

    bool isOpen() const override { return true; }
    uint32_t read(uint8_t* buffer, uint32_t length)
    {
        const size_t count = std::min<size_t>(length, m_input.size() - m_readOffset);
        std::copy_n(m_input.data() + m_readOffset, count, buffer);
        m_readOffset += count;
        return static_cast<uint32_t>(count);
    }
    void write(const uint8_t* buffer, uint32_t length)
    {
        m_output.append(reinterpret_cast<const char*>(buffer), length);
    }
    void flush() override { ++m_flushes; }
    std::uint64_t RemainingInputBytes() const override { return m_input.size() - m_readOffset; }

private:
    std::string m_input;
    size_t m_readOffset = 0;
    std::string m_output;
    int m_flushes = 0;
};

}  // namespace orbis_test
