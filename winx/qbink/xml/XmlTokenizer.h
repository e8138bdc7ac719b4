#pragma once
// The ink library's streaming XML tokenizer, for 8-bit and UTF-16 text.
//
// Push-driven: the caller hands it pieces of any size as they arrive and it
// calls back for element starts, texts and ends; a tag or a text may be split
// anywhere between pieces. It knows nothing of entities, character sets,
// comments or CDATA beyond skipping declarations: texts and attribute values
// reach the callbacks exactly as written (nothing is expanded). That is all
// the vocabularies the library writes need, and no input can make it fetch
// or expand anything.
//
// Memory grows only with the longest single tag or text, and never past
// kMaxToken characters: a longer one is refused like a failure to grow
// (result 1, "out of memory").
//
// Ownership: the callbacks and the user pointer are borrowed. One document,
// one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::xml {

// One attribute; a list ends with an entry whose name is null. The strings
// point into the tokenizer's tag buffer: valid only during the callback.
template <class Char>
struct BasicAttribute {
    const Char* name;
    const Char* value;
};

template <class Char>
class BasicXmlTokenizer {
public:
    using Attribute = BasicAttribute<Char>;
    using StartCallback = void (*)(void* user, const Char* name, const Attribute* attributes);
    using TextCallback = void (*)(void* user, std::basic_string_view<Char> text);
    using EndCallback = void (*)(void* user, const Char* name);

    // The longest tag or text the tokenizer collects.
    static constexpr size_t kMaxToken = size_t(64) << 20;

    void setCallbacks(StartCallback start, TextCallback text, EndCallback end, void* user);
    // Back to the start: outside a tag, nothing collected, no stop pending.
    void reset();
    // Both answer 0, or 1 when the buffer cannot grow.
    int parse(const Char* nulTerminated);
    int parse(const Char* piece, size_t length);
    // From a callback: the rest of the current piece is not processed.
    void requestStop() { m_stop = true; }

private:
    void HandleTag();

    StartCallback m_start = nullptr;
    TextCallback m_text = nullptr;
    EndCallback m_end = nullptr;
    void* m_user = nullptr;
    bool m_stop = false;
    bool m_outside = true;
    std::basic_string<Char> m_buffer;
};

using XmlTokenizer = BasicXmlTokenizer<char>;
using XmlTokenizerW = BasicXmlTokenizer<char16_t>;

// The value of the first attribute of exactly that name, or null.
const char* find(const BasicAttribute<char>* attributes, const char* name);
const char16_t* find(const BasicAttribute<char16_t>* attributes, const char16_t* name);
// That value as a signed decimal integer (leading blanks skipped, digits up
// to the first other character, clamped to 32 bits); nothing when absent.
std::optional<int32_t> findInt(const BasicAttribute<char>* attributes, const char* name);
std::optional<int32_t> findInt(const BasicAttribute<char16_t>* attributes, const char16_t* name);

// The same conversion of a text.
template <class Char>
int32_t parseDecimal(std::basic_string_view<Char> text);

}  // namespace kx::xml
