#pragma once
// Writing XML: the write flags, the outputs a tree can be written to, the
// escaping functions, and CXMLWriter, which the node kinds write through.
//
// The program's XML files are UTF-8 without a byte order mark, with CR LF
// line ends and one TAB per level when pretty-printed.
//
// Whatever the writer produces, the program's own parser reads back to the
// same tree: besides the six entities, units that are not XML characters
// (the C0 controls other than TAB, LF and CR, U+FFFE, U+FFFF) and unpaired
// surrogates are written as character references ("&#x1;") in text and in
// attribute values; a CR in text, and in attribute values TAB, LF, CR and a
// SPACE that the reader's white-space folding would lose, are written as
// references too. NUL units, which the reader never keeps, are left out.
// Where references cannot stand (comments, processing instructions, CDATA
// sections, the document type) such units become "?". Comments turn "--"
// into ".." and a final "-" into "."; processing-instruction data turns "?>"
// into ".." and any other "?" into ".", and an instruction without a target
// is written "<??>". CDATA sections escape "]]>" as "]]&gt;", which the
// reader turns back.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <string_view>

class CBuffer;
class IXMLStream;

// Write flags, passed down the tree with the indentation level.
// CR LF after each element, comment, processing instruction and document
// type, and one TAB of indentation per level.
inline constexpr DWORD kXMLWritePretty = 0x01;
// CR LF line ends as for kXMLWritePretty, without indentation.
inline constexpr DWORD kXMLWriteLineEnds = 0x02;
// Attribute values in single quotes instead of double quotes.
inline constexpr DWORD kXMLWriteSingleQuotes = 0x04;
// The output ends with a line end written by the previous node (set and
// cleared by the writer itself as it goes).
inline constexpr DWORD kXMLWriteAfterLineEnd = 0x08;
inline constexpr DWORD kXMLWriteNoComments = 0x10;
inline constexpr DWORD kXMLWriteNoPInstrs = 0x20;
inline constexpr DWORD kXMLWriteNoCData = 0x40;
inline constexpr DWORD kXMLWriteNoDocType = 0x80;

// Where written text goes.
class IXMLTextOutput {
public:
    virtual void Write(std::u16string_view text) = 0;
    // ASCII text, written as Write would write its UTF-16 form; outputs
    // that store bytes take it as it is.
    virtual void WriteAscii(std::string_view text);
    // Removes the line end (CR LF) that the output ends with, so that text
    // can follow the preceding tag directly.
    virtual void TakeBackLineEnd() = 0;

protected:
    ~IXMLTextOutput() = default;
};

// Appends UTF-16 text to a CBuffer (wide-text convention: NUL-terminated).
// A piece the buffer cannot take is skipped.
class CXMLBufferOutput final : public IXMLTextOutput {
public:
    explicit CXMLBufferOutput(CBuffer& buffer) : m_buffer(buffer) {}
    void Write(std::u16string_view text) override;
    void TakeBackLineEnd() override;

private:
    CBuffer& m_buffer;
};

// Appends UTF-8 bytes to a CBuffer (no terminator).
class CXMLUtf8BufferOutput final : public IXMLTextOutput {
public:
    explicit CXMLUtf8BufferOutput(CBuffer& buffer) : m_buffer(buffer) {}
    void Write(std::u16string_view text) override;
    void WriteAscii(std::string_view text) override;
    void TakeBackLineEnd() override;

private:
    CBuffer& m_buffer;
};

// Appends UTF-16 text to a string.
class CXMLStringOutput final : public IXMLTextOutput {
public:
    explicit CXMLStringOutput(std::u16string& text) : m_text(text) {}
    void Write(std::u16string_view text) override { m_text += text; }
    void TakeBackLineEnd() override;

private:
    std::u16string& m_text;
};

// Writes to a stream (a file stream stores UTF-8). Write failures are
// remembered, not reported piece by piece.
class CXMLStreamOutput final : public IXMLTextOutput {
public:
    explicit CXMLStreamOutput(IXMLStream& stream) : m_stream(stream) {}
    void Write(std::u16string_view text) override;
    void TakeBackLineEnd() override;
    // Whether every write so far succeeded.
    bool Succeeded() const { return m_succeeded; }

private:
    IXMLStream& m_stream;
    bool m_succeeded = true;
};

// Writes the pieces of XML mark-up, escaped as the header comment says.
class CXMLWriter {
public:
    explicit CXMLWriter(IXMLTextOutput& output) : m_output(output) {}

    // Mark-up written as it is.
    void Raw(std::u16string_view text) { m_output.Write(text); }
    void RawAscii(std::string_view text) { m_output.WriteAscii(text); }
    void LineEnd() { m_output.Write(u"\r\n"); }
    void TakeBackLineEnd() { m_output.TakeBackLineEnd(); }
    // `level` TABs when pretty-printing after a line end.
    void Indent(DWORD flags, int level);
    // Whether the flags ask for line ends.
    static bool WritesLineEnds(DWORD flags) { return (flags & (kXMLWritePretty | kXMLWriteLineEnds)) != 0; }

    // Character data. A high surrogate at the end of a piece is held back
    // until the next piece (or FlushText), so that a pair split between the
    // pieces of a provider is written whole.
    void Text(std::u16string_view text);
    void FlushText();
    // An attribute value (without the quotes).
    void AttributeValue(std::u16string_view value, char16_t quote);
    // The inside of a comment, a processing instruction's data, a CDATA
    // section and a document type.
    void CommentText(std::u16string_view text);
    void PInstrData(std::u16string_view data);
    void CDataText(std::u16string_view text);
    void DocTypeText(std::u16string_view text);

private:
    void CharRef(char32_t value);

    IXMLTextOutput& m_output;
    char16_t m_pendingHigh = 0;
};

// ---- Escaping functions; each returns the number of replacements.

// "&", ">", "<", "'", the double quote and U+00A0 become "&amp;", "&gt;",
// "&lt;", "&apos;", "&quot;" and "&nbsp;" (the ampersands first, so the
// replacements are not escaped again).
int EscapeXMLEntities(CString& text);
// The same on UTF-16 text in a CBuffer (wide-text convention).
int EscapeXMLEntities(CBuffer& text);
// Every unit that is not an XML character (U+0000-U+0008, U+000B, U+000C,
// U+000E-U+001F, U+FFFE, U+FFFF) becomes "&#x%x;".
int EscapeInvalidXMLChars(CString& text);
// Removes TAB, LF, CR and SPACE from the chosen ends.
void TrimXMLSpace(CString& text, bool leading, bool trailing);
