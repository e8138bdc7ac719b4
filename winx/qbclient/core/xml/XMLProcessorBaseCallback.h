#pragma once
// CXMLProcessorBaseCallback: writes parser events straight back out as XML
// text, without building a tree. Its output is the input's canonical form:
// attributes sorted by name and double-quoted, references re-escaped, white
// space inside tags normalised, line ends outside text dropped. The note
// mark-up import derives from it to rewrite mark-up on the fly.
//
// Text and attribute values are escaped as the tree writer escapes them
// (XMLWriter.h), so that the output always reads back.

#include "qbclient/core/xml/XMLParserCallback.h"

#include "platform/String.h"

#include <cstdarg>
#include <map>

// Where the re-serialiser's text goes.
class IXMLProcessorBaseOutputWriter {
public:
    // A NUL-terminated text (null writes nothing).
    virtual void Write(const char16_t* text) = 0;
    // `count` units of a text.
    virtual void Write(const char16_t* text, int count) = 0;
    virtual void WriteFormatV(const char16_t* format, va_list args) = 0;
    void WriteFormat(const char16_t* format, ...);
    // Takes back the last `count` units written (all when there are fewer).
    virtual void RemoveLast(int count) = 0;
    virtual ~IXMLProcessorBaseOutputWriter() = default;
};

// Appends to a CString it is given (borrowed).
class CXMLProcessorBaseStringOutputWriter final : public IXMLProcessorBaseOutputWriter {
public:
    explicit CXMLProcessorBaseStringOutputWriter(CString& out) : m_out(out) {}
    void Write(const char16_t* text) override;
    void Write(const char16_t* text, int count) override;
    void WriteFormatV(const char16_t* format, va_list args) override;
    void RemoveLast(int count) override;
    using IXMLProcessorBaseOutputWriter::WriteFormat;

private:
    CString& m_out;
};

class CXMLProcessorBaseCallback : public CXMLParserCallback {
public:
    // `output` is borrowed and may be null: nothing is written then.
    explicit CXMLProcessorBaseCallback(IXMLProcessorBaseOutputWriter* output) : m_output(output) {}
    virtual ~CXMLProcessorBaseCallback() = default;
    CXMLProcessorBaseCallback(const CXMLProcessorBaseCallback&) = delete;
    CXMLProcessorBaseCallback& operator=(const CXMLProcessorBaseCallback&) = delete;

    bool OnStartElement(CXMLParser& parser) override;
    bool OnStartTagEnd(CXMLParser& parser) override;
    bool OnEndElement(CXMLParser& parser) override;
    bool OnAttributeName(CXMLParser& parser) override;
    bool OnAttributeValue(CXMLParser& parser) override;
    bool OnText(CXMLParser& parser) override;
    bool OnUnknownEntity(CXMLParser& parser) override;
    bool OnBadCharRef(CXMLParser& parser) override;
    bool OnComment(CXMLParser& parser) override;
    bool OnPITarget(CXMLParser& parser) override;
    bool OnPIData(CXMLParser& parser) override;
    bool OnCData(CXMLParser& parser) override;
    bool OnDocType(CXMLParser& parser) override;
    bool OnNewLine(CXMLParser& parser) override;

protected:
    IXMLProcessorBaseOutputWriter* m_output;
    CString m_attributeName;
    CString m_attributeValue;
    // The attributes of the current start tag, ordered by name.
    std::map<CString, CString> m_attributes;

private:
    void Write(std::u16string_view text);
};
