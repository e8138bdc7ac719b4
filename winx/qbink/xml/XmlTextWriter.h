#pragma once
// XmlTextWriter: writes XML text through a 200-byte buffer to a sink.
//
// Nothing is escaped: callers write only text that needs none, or escape it
// themselves. The sink gets at most 200 bytes at a time. The sink and its
// user pointer are borrowed. One document, one thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx::xml {

class XmlTextWriter {
public:
    // Answers what the sink's stream answers (bytes written, or -1).
    using Sink = int32_t (*)(void* user, const char* bytes, int32_t count);

    static constexpr size_t kBufferSize = 200;

    void setSink(Sink sink) { m_sink = sink; }
    void setUser(void* user) { m_user = user; }

    void write(std::string_view bytes);
    void writeString(const char* nulTerminated) { write(nulTerminated ? std::string_view(nulTerminated) : ""); }
    void startTag(std::string_view name);
    // The attribute is written only when both its name and value are given.
    void startTag(std::string_view name, const char* attribute, const char* value);
    void endTag(std::string_view name);
    // Start tag, the text when given, end tag.
    void element(std::string_view name, const char* text);
    void element(std::string_view name, const char* attribute, const char* value, const char* text);
    // "<name/>".
    void emptyElement(std::string_view name);
    // Passes the held bytes to the sink; the sink's result (0 with nothing
    // held).
    int32_t flush();

private:
    Sink m_sink = nullptr;
    void* m_user = nullptr;
    size_t m_held = 0;
    char m_buffer[kBufferSize];
};

}  // namespace kx::xml
