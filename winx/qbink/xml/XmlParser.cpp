#include "qbink/xml/XmlParser.h"

namespace kx::xml {

template <class Char>
XmlParserT<Char>::XmlParserT(const ElementEntry* table, int32_t entryCount, bool withoutTokenizer)
    : m_table(table), m_entryCount(entryCount)
{
    if (withoutTokenizer)
        return;
    m_tokenizer = std::make_unique<BasicXmlTokenizer<Char>>();
    m_tokenizer->setCallbacks(
        [](void* user, const Char* name, const Attribute* attributes) {
            static_cast<XmlParserT*>(user)->dispatchStart(name, attributes);
        },
        [](void* user, std::basic_string_view<Char> text) { static_cast<XmlParserT*>(user)->dispatchText(text); },
        [](void* user, const Char* name) { static_cast<XmlParserT*>(user)->dispatchEnd(name); }, this);
}

template <class Char>
XmlParserT<Char>::~XmlParserT() = default;

template <class Char>
void XmlParserT<Char>::reset()
{
    if (m_tokenizer)
        m_tokenizer->reset();
    m_current = -1;
}

template <class Char>
bool XmlParserT<Char>::parse(const Char* nulTerminated)
{
    return m_tokenizer && m_tokenizer->parse(nulTerminated) == 0;
}

template <class Char>
bool XmlParserT<Char>::parse(const Char* piece, size_t length)
{
    return m_tokenizer && m_tokenizer->parse(piece, length) == 0;
}

template <class Char>
int32_t XmlParserT<Char>::lookup(const Char* name) const
{
    if (!name || !m_table)
        return -1;
    const std::basic_string_view<Char> wanted(name);
    for (int32_t i = 0; i < m_entryCount; ++i) {
        if (m_table[i].name && wanted == m_table[i].name)
            return i;
    }
    return -1;
}

template <class Char>
int32_t XmlParserT<Char>::codeOf(const Char* name) const
{
    const int32_t index = lookup(name);
    return index < 0 ? -1 : m_table[index].code;
}

template <class Char>
void XmlParserT<Char>::dispatchStart(const Char* name, const Attribute* attributes)
{
    m_current = codeOf(name);
    elementStart(m_current, attributes);
}

template <class Char>
void XmlParserT<Char>::dispatchEnd(const Char* name)
{
    elementEnd(codeOf(name));
    m_current = -1;
}

template <class Char>
void XmlParserT<Char>::requestStop()
{
    if (m_tokenizer)
        m_tokenizer->requestStop();
}

template class XmlParserT<char>;
template class XmlParserT<char16_t>;

}  // namespace kx::xml
