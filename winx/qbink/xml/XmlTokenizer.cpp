#include "qbink/xml/XmlTokenizer.h"

#include "qbink/kx/Error.h"

#include <limits>
#include <new>
#include <vector>

namespace kx::xml {

namespace {

template <class Char>
bool IsSpace(Char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Appends to the buffer within the cap; false when it cannot grow.
template <class Char>
bool Collect(std::basic_string<Char>& buffer, const Char* from, size_t count)
{
    if (buffer.size() + count > BasicXmlTokenizer<Char>::kMaxToken) {
        raiseOutOfMemory();
        return false;
    }
    try {
        if (buffer.capacity() == 0)
            buffer.reserve(32);
        buffer.append(from, count);
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
        return false;
    }
    return true;
}

}  // namespace

template <class Char>
void BasicXmlTokenizer<Char>::setCallbacks(StartCallback start, TextCallback text, EndCallback end, void* user)
{
    m_start = start;
    m_text = text;
    m_end = end;
    m_user = user;
}

template <class Char>
void BasicXmlTokenizer<Char>::reset()
{
    m_stop = false;
    m_outside = true;
    m_buffer.clear();
}

template <class Char>
int BasicXmlTokenizer<Char>::parse(const Char* nulTerminated)
{
    if (!nulTerminated)
        return 0;
    return parse(nulTerminated, std::char_traits<Char>::length(nulTerminated));
}

template <class Char>
int BasicXmlTokenizer<Char>::parse(const Char* piece, size_t length)
{
    m_stop = false;
    size_t at = 0;
    while (at < length && !m_stop) {
        const Char delimiter = m_outside ? Char('<') : Char('>');
        size_t next = at;
        while (next < length && piece[next] != delimiter)
            ++next;
        if (!Collect(m_buffer, piece + at, next - at))
            return 1;
        if (next == length)
            break;  // the token goes on in the next piece
        at = next + 1;
        if (m_outside) {
            if (!m_buffer.empty() && m_text)
                m_text(m_user, std::basic_string_view<Char>(m_buffer));
            m_buffer.clear();
            m_outside = false;
        } else {
            try {
                HandleTag();
            } catch (const std::bad_alloc&) {
                raiseOutOfMemory();
                return 1;
            }
            m_buffer.clear();
            m_outside = true;
        }
    }
    return 0;
}

template <class Char>
void BasicXmlTokenizer<Char>::HandleTag()
{
    std::basic_string<Char>& tag = m_buffer;
    // Names and values are handed out as NUL-terminated strings: a tag ends
    // at a NUL, so what a callback sees is all the tag holds.
    const size_t nul = tag.find(Char(0));
    if (nul != std::basic_string<Char>::npos)
        tag.resize(nul);
    if (tag.empty() || tag[0] == '!' || tag[0] == '?')
        return;
    if (tag[0] == '/') {
        if (m_end)
            m_end(m_user, tag.c_str() + 1);
        return;
    }
    const bool empty = tag.back() == '/';
    if (empty)
        tag.pop_back();

    // The name and the attributes are cut out of the buffer in place.
    size_t at = 0;
    while (at < tag.size() && !IsSpace(tag[at]))
        ++at;
    const size_t nameEnd = at;
    std::vector<std::pair<size_t, size_t>> offsets;  // name, value
    while (at < tag.size()) {
        while (at < tag.size() && IsSpace(tag[at]))
            ++at;
        if (at >= tag.size())
            break;
        const size_t name = at;
        while (at < tag.size() && tag[at] != '=')
            ++at;
        if (at >= tag.size())
            break;  // a word without a value ends the attributes
        size_t nameStop = at;
        while (nameStop > name && IsSpace(tag[nameStop - 1]))
            --nameStop;
        tag[nameStop] = Char(0);
        ++at;
        while (at < tag.size() && IsSpace(tag[at]))
            ++at;
        size_t value = at;
        if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
            const Char quote = tag[at];
            value = ++at;
            while (at < tag.size() && tag[at] != quote)
                ++at;
            if (at < tag.size())
                tag[at++] = Char(0);
        } else {
            at = tag.size();  // an unquoted value runs to the end of the tag
        }
        offsets.emplace_back(name, value);
    }
    if (nameEnd < tag.size())
        tag[nameEnd] = Char(0);
    // A start tag without a name ("< a>", or a name that begins with a NUL)
    // is no element: it is ignored like an empty tag.
    if (tag.c_str()[0] == Char(0))
        return;

    std::vector<Attribute> attributes;
    attributes.reserve(offsets.size() + 1);
    for (const auto& [name, value] : offsets)
        attributes.push_back(Attribute{tag.c_str() + name, tag.c_str() + value});
    attributes.push_back(Attribute{nullptr, nullptr});
    if (m_start)
        m_start(m_user, tag.c_str(), attributes.data());
    if (empty && m_end && !m_stop)
        m_end(m_user, tag.c_str());
}

template class BasicXmlTokenizer<char>;
template class BasicXmlTokenizer<char16_t>;

namespace {

template <class Char>
const Char* FindIn(const BasicAttribute<Char>* attributes, const Char* name)
{
    if (!attributes || !name)
        return nullptr;
    for (; attributes->name; ++attributes) {
        if (std::basic_string_view<Char>(attributes->name) == name)
            return attributes->value;
    }
    return nullptr;
}

}  // namespace

template <class Char>
int32_t parseDecimal(std::basic_string_view<Char> text)
{
    size_t at = 0;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

template int32_t parseDecimal<char>(std::string_view);
template int32_t parseDecimal<char16_t>(std::u16string_view);

const char* find(const BasicAttribute<char>* attributes, const char* name)
{
    return FindIn(attributes, name);
}

const char16_t* find(const BasicAttribute<char16_t>* attributes, const char16_t* name)
{
    return FindIn(attributes, name);
}

std::optional<int32_t> findInt(const BasicAttribute<char>* attributes, const char* name)
{
    const char* value = FindIn(attributes, name);
    if (!value)
        return std::nullopt;
    return parseDecimal(std::string_view(value));
}

std::optional<int32_t> findInt(const BasicAttribute<char16_t>* attributes, const char16_t* name)
{
    const char16_t* value = FindIn(attributes, name);
    if (!value)
        return std::nullopt;
    return parseDecimal(std::u16string_view(value));
}

}  // namespace kx::xml
