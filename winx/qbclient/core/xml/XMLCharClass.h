#pragma once
// The character classes of the XML reader and writer, the built-in entities,
// and the name checks built on them.
//
// Names follow the letter classes of XML 1.0 (second edition): a name starts
// with a letter, "_" or ":" and goes on with letters, digits, "-", ".",
// combining characters and extenders. Characters beyond U+FFFF (surrogate
// units) never belong to a name.

#include "platform/Types.h"

#include <string_view>

// TAB, LF, CR and SPACE.
bool IsXMLSpace(char16_t ch);
// "0"-"9".
bool IsXMLDecimalDigit(char16_t ch);
// "0"-"9", "A"-"F", "a"-"f".
bool IsXMLHexDigit(char16_t ch);
// A unit that may stand in text, attribute values, comments, processing
// instructions and CDATA sections: TAB, LF, CR, U+0020-U+007F and every unit
// from U+0080 up except U+FFFE and U+FFFF. Surrogate units pass; the parser
// checks that they come in pairs.
bool IsXMLTextChar(char16_t ch);
// A unit that may start a name: an ASCII letter, "_", ":" or a letter.
bool IsXMLNameStartChar(char16_t ch);
// A unit that may continue a name: a name start, "-", ".", an ASCII digit, a
// combining character or an extender.
bool IsXMLNameChar(char16_t ch);

// White space as the C runtime's iswspace classifies it in the C locale
// (TAB, LF, VT, FF, CR and SPACE). Attribute values and the document type
// declaration are trimmed with it; the set is fixed so that reading a file
// never depends on the user's locale.
bool IsCLocaleSpace(char16_t ch);

// A NUL-terminated text that is one name; the empty text and null are none.
bool IsXMLName(const char16_t* text);
bool IsXMLName(std::u16string_view text);
// One or more names separated by single spaces, nothing else.
bool IsXMLNameList(const char16_t* text);

// One of the six entities the reader resolves and the writer produces.
struct XMLEntity {
    char16_t character;
    const char16_t* name;     // "amp"
    const char16_t* escaped;  // "&amp;"
};

inline constexpr int kXMLEntityCount = 6;
// In this order: "&", ">", "<", "'", the double quote, U+00A0.
inline constexpr XMLEntity kXMLEntities[kXMLEntityCount] = {
    {u'&', u"amp", u"&amp;"},
    {u'>', u"gt", u"&gt;"},
    {u'<', u"lt", u"&lt;"},
    {u'\'', u"apos", u"&apos;"},
    {u'"', u"quot", u"&quot;"},
    {u'\u00A0', u"nbsp", u"&nbsp;"},
};

// The 1-based position in kXMLEntities of a unit that has an entity, 0 for
// every other unit (one table lookup: the escaper asks for every unit).
int XMLEntityIndexOf(char16_t ch);
// The entity of a name ("amp"), compared exactly; null when there is none.
const XMLEntity* FindXMLEntity(std::u16string_view name);
