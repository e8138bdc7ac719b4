#pragma once
// CXmlParser (8-bit) and CXmlParserW (UTF-16): the tokenizer with element
// names turned into small integer codes through a table, dispatched to three
// virtual handlers.
//
// The element table is borrowed and must outlive the parser. A parser built
// without a tokenizer only dispatches what another parser hands it (a
// compressed fragment parsed in place, for example).

#include "qbink/xml/XmlTokenizer.h"

#include <memory>
#include <string_view>

namespace kx::xml {

template <class Char>
struct BasicElementEntry {
    int32_t code;
    const Char* name;
};

template <class Char>
class XmlParserT {
public:
    using Attribute = BasicAttribute<Char>;
    using ElementEntry = BasicElementEntry<Char>;

    XmlParserT(const ElementEntry* table, int32_t entryCount, bool withoutTokenizer = false);
    virtual ~XmlParserT();
    XmlParserT(const XmlParserT&) = delete;
    XmlParserT& operator=(const XmlParserT&) = delete;

    // Starts a new document.
    void reset();
    // False only when the tokenizer fails (its buffer cannot grow).
    [[nodiscard]] bool parse(const Char* nulTerminated);
    [[nodiscard]] bool parse(const Char* piece, size_t length);

    // Code -1 stands for a name that is not in the table.
    virtual void elementStart(int32_t code, const Attribute* attributes) = 0;
    virtual void elementEnd(int32_t code) = 0;
    // The code of the element whose start came last and has not ended, -1
    // after any end.
    virtual void text(int32_t code, std::basic_string_view<Char> text) = 0;
    // The index of the first entry of exactly that name, else -1.
    virtual int32_t lookup(const Char* name) const;

    // What the tokenizer reports, by name (used by parsers that forward).
    void dispatchStart(const Char* name, const Attribute* attributes);
    void dispatchEnd(const Char* name);
    void dispatchText(std::basic_string_view<Char> text) { this->text(m_current, text); }
    int32_t codeOf(const Char* name) const;
    // Stops the rest of the current piece.
    void requestStop();

private:
    std::unique_ptr<BasicXmlTokenizer<Char>> m_tokenizer;
    const ElementEntry* m_table;
    int32_t m_entryCount;
    int32_t m_current = -1;
};

using CXmlParser = XmlParserT<char>;
using CXmlParserW = XmlParserT<char16_t>;

}  // namespace kx::xml
