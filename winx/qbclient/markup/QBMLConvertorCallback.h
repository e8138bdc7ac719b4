#pragma once
// The pieces of a QBML conversion (QBMLParserCallback.h runs it): the output
// stream, the convertor that decides what chosen elements become, and the
// flags that pass between them.
//
// The serialiser knows XML events and escaping, the convertor knows what an
// element becomes, the stream knows where the bytes go.

#include "qbclient/core/xml/XMLElement.h"  // CXMLAttributeMap

#include "platform/String.h"
#include "platform/Types.h"

#include <string_view>

class CQBMLWriter;

// Event flags: given by the caller of a conversion and passed, with the end
// and empty bits added by the serialiser, to every element handler.
inline constexpr DWORD kQBMLFragment = 0x1;      // a fragment, not a whole page
inline constexpr DWORD kQBMLScriptSafe = 0x2;    // U+2028/U+2029 in text become "\u2028"/"\u2029"
inline constexpr DWORD kQBMLEnd = 0x4;           // the end of an element
inline constexpr DWORD kQBMLEmpty = 0x8;         // an empty-element tag ("/>")
inline constexpr DWORD kQBMLTodoAsAttribute = 0x10;  // qb-todo becomes an image with `checked`

// Interest flags: the convertor's GetFlags answer, which events it wants.
inline constexpr DWORD kQBMLWantBreak = 0x1;
inline constexpr DWORD kQBMLWantRule = 0x2;
inline constexpr DWORD kQBMLWantTable = 0x4;
inline constexpr DWORD kQBMLWantLink = 0x8;
inline constexpr DWORD kQBMLWantElement = 0x10;
inline constexpr DWORD kQBMLWantText = 0x100;
inline constexpr DWORD kQBMLWantCData = 0x200;
inline constexpr DWORD kQBMLWantScript = 0x800;

// Where the UTF-8 bytes of a conversion go.
class IQBMLConvertorStream {
public:
    // True when the bytes were taken; a length of 0 is accepted and does
    // nothing. A stream that cannot store them sets the writer's error flag.
    virtual bool Write(CQBMLWriter& writer, const char* bytes, UINT length) = 0;

protected:
    ~IQBMLConvertorStream() = default;
};

// What chosen elements and events become. The element operations receive the
// attributes of the element (empty for the end event) and the event flags;
// a convertor may change the map it is given.
class IQBMLConvertorCallback {
public:
    virtual DWORD GetFlags(CQBMLWriter& writer) = 0;
    virtual void OnNote(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnMedia(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnCrypt(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnTodo(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnLink(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnBreak(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnRule(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnTable(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnScript(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnElement(CQBMLWriter& writer, const CString& name, CXMLAttributeMap& attributes, DWORD flags) = 0;
    virtual void OnText(CQBMLWriter& writer, std::u16string_view text, DWORD flags) = 0;
    virtual void OnCData(CQBMLWriter& writer, std::u16string_view text, DWORD flags) = 0;

protected:
    ~IQBMLConvertorCallback() = default;
};

// The base of convertors: no interest, and every operation does nothing.
class CQBMLConvertorCallback : public IQBMLConvertorCallback {
public:
    DWORD GetFlags(CQBMLWriter&) override { return 0; }
    void OnNote(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnMedia(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnCrypt(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnTodo(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnLink(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnBreak(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnRule(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnTable(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnScript(CQBMLWriter&, CXMLAttributeMap&, DWORD) override {}
    void OnElement(CQBMLWriter&, const CString&, CXMLAttributeMap&, DWORD) override {}
    void OnText(CQBMLWriter&, std::u16string_view, DWORD) override {}
    void OnCData(CQBMLWriter&, std::u16string_view, DWORD) override {}

protected:
    ~CQBMLConvertorCallback() = default;
};
