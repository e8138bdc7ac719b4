#pragma once
// CXMLParser: the program's own event-driven XML tokenizer.
//
// It is fed UTF-16 units one at a time (or UTF-8 bytes, or counted UTF-16
// text), runs them through a fixed automaton of 50 states and reports what
// it recognises to an IXMLParserCallback: element starts and ends, attribute
// names and values, text, references, comments, processing instructions,
// CDATA sections, the document type declaration and every line end. It checks
// well-formedness only as far as the automaton goes: matching end tags, a
// single root element and building a tree are the callback's business
// (CXMLDocumentLoader).
//
// The input is always Unicode: the byte entry point decodes UTF-8 and nothing
// else, an encoding named in an XML declaration is not looked at, and a byte
// order mark is an ordinary character (U+FEFF) that arrives as text.
//
// There is no end-of-input call: text still being collected when the input
// ends is never reported, and callers decide after the last chunk whether
// the document is complete.
//
// Elements may nest kXMLMaxNestingDepth deep; a start tag beyond that stops
// the parse in kStateTooDeep, so that no callback that follows the nesting
// (a tree builder, a recursive writer) can be driven into a stack overflow.
//
// One parser serves one document; after a call returned false it stays in
// its failed state and refuses further input.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <string_view>
#include <vector>

class IXMLParserCallback;

// The deepest nesting of elements the parser accepts.
inline constexpr size_t kXMLMaxNestingDepth = 512;

// The parser's flag: keep attribute values' white space as written (skip the
// trimming and the folding of white-space runs).
inline constexpr DWORD kXMLKeepAttributeSpace = 0x400;

class CXMLParser {
public:
    // States a callback may test (the automaton's states are 0 to 49).
    static constexpr int kStateContent = 0;
    static constexpr int kStateEmptyTagEnd = 5;  // after the "/" of "/>"
    // Failure states.
    static constexpr int kStateSyntaxError = -1;
    static constexpr int kStateCallbackRefused = -2;
    static constexpr int kStateNoMemory = -3;
    static constexpr int kStateTooDeep = -4;

    // `callback` is borrowed and may be null: the parser then only checks the
    // syntax.
    explicit CXMLParser(IXMLParserCallback* callback, DWORD flags = 0);
    CXMLParser(const CXMLParser&) = delete;
    CXMLParser& operator=(const CXMLParser&) = delete;

    // Processes one UTF-16 unit; true while the parse goes on.
    bool PutChar(char16_t unit);
    // PutChar for each unit in order, stopping at the first false.
    bool ParseText(const char16_t* units, size_t count);
    // Decodes UTF-8 one character at a time (DecodeUtf8CharToUtf16: the old
    // five- and six-byte forms decode, a value beyond U+10FFFF becomes "?")
    // and feeds its one or two units. False as soon as a sequence cannot be
    // decoded (the state is then left as it was).
    bool ParseUtf8(const char* bytes, size_t count);

    // Feeds the ASCII units at the start of the input, up to the first unit
    // beyond ASCII, exactly as PutChar would take them one by one, runs that
    // keep the state in one step. `taken` is how many units were consumed;
    // false when the parse stopped (the state is then negative), and then
    // the last unit taken is the one refused.
    bool PutAscii(const char* bytes, size_t count, size_t& taken);
    bool PutAscii(const char16_t* units, size_t count, size_t& taken);

    // Takes the longest run of ASCII units at the start of the input that
    // leave the state as it is (the inside of a text, a name, an attribute
    // value, a comment ...) in one step, as PutChar would take them one by
    // one: no line end, nothing that ends or starts a token. Returns how many
    // were taken; 0 when the next unit needs PutChar.
    size_t TakeRun(const char* bytes, size_t count);
    size_t TakeRun(const char16_t* units, size_t count);

    // The current state: 0 to 49 while parsing, negative after a failure.
    int GetState() const { return m_state; }
    DWORD GetFlags() const { return m_flags; }

    // The current token, the text of the event being reported.
    std::u16string_view GetToken() const { return m_token; }
    // The same as a NUL-terminated text.
    const char16_t* GetTokenText() const { return m_token.c_str(); }
    // Replaces the token. During OnUnknownEntity and OnBadCharRef the new
    // text is then parsed as input in place of the reference.
    void SetToken(std::u16string_view text);

    // The names of the open elements, outermost first.
    const std::vector<CString>& GetOpenElements() const { return m_openElements; }

    // A transition of the automaton (XMLParser.cpp holds the table).
    struct Transition;
    // The automaton's transitions for ASCII units, looked up instead of
    // searched (XMLParser.cpp).
    class AsciiTransitions;

private:
    template <class Unit>
    bool PutAsciiOf(const Unit* units, size_t count, size_t& taken);
    template <class Unit>
    size_t TakeRunOf(const Unit* units, size_t count);
    template <class Unit>
    size_t TakeLongRunOf(const Unit* units, size_t count);
    const Transition* FindTransition(char16_t unit);
    bool Take(const Transition& transition);
    bool PerformAction(int action);
    bool AppendCollected(char16_t unit);
    bool AppendAscii(const unsigned char* bytes, size_t count);
    bool AppendAscii(const char16_t* units, size_t count);
    bool Raise(bool (IXMLParserCallback::*event)(CXMLParser&));
    bool StartElement(bool tagEnds);
    bool EndElement();
    bool ResolveEntityReference();
    bool ResolveCharacterReference();
    bool ParseTokenAgain();
    void NormaliseAttributeValue();
    void EndCData();
    void TrimDocType();
    bool CountDocTypeChar(char16_t unit);
    bool Fail(int state);

    IXMLParserCallback* m_callback;
    const AsciiTransitions& m_ascii;
    DWORD m_flags;
    int m_state = kStateContent;
    std::u16string m_token;
    bool m_collecting = false;
    bool m_afterCR = false;
    bool m_surrogatePending = false;
    // The names kept while attributes are read; the first m_nameDepth
    // entries are in use, the others keep their storage for the next ones.
    std::vector<std::u16string> m_nameStack;
    size_t m_nameDepth = 0;
    std::vector<CString> m_openElements;
    // The document type declaration's bracket count.
    bool m_inSingleQuotes = false;
    bool m_inDoubleQuotes = false;
    int m_bracketDepth = 0;
};
