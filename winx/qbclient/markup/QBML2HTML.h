#pragma once
// CQBML2HTML: the convertor that turns a QBML note into HTML, a whole XHTML
// 1.0 Transitional page or (with kQBMLFragment) a `span` to insert into one.
// Run it with ConvertQBML (QBMLParserCallback.h).
//
// The note's own elements become HTML: qb-note the page's html, head and
// body (or the span), qb-media an image, qb-crypt a placeholder image that
// carries the cipher text, qb-todo a check-box image. A host can replace
// each of these, and the start tags of links and tables, with its own HTML.
//
// What reaches the page is limited to the mark-up's allow-list, whatever the
// stored note holds (a note need not have passed validation): only elements
// of the QBML element table are written (the tags of any other are dropped,
// their content kept), only the attributes the table allows them, never an
// `on…` attribute, never an `href` or `src` that a browser could run as
// script (UrlCheck.h), and CDATA text is escaped like other text. A nested
// qb-note writes nothing of its own.
//
// With option kAnalyse the convertor also works out content flags of the
// note while it converts (text, images, audio, ink, encryption, to-dos,
// attachments by kind, formatting beyond plain blocks).

#include "qbclient/markup/QBMLConvertorCallback.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <string_view>

// The host of a conversion. Each operation returns true when it produced the
// HTML itself in `html`, false to let the convertor write its default.
class IQBML2HTMLCallback {
public:
    virtual bool ConvertHead(CXMLAttributeMap& attributes, CString& html) = 0;
    virtual bool ConvertMedia(CXMLAttributeMap& attributes, CString& html) = 0;
    virtual bool ConvertTodo(CXMLAttributeMap& attributes, CString& html, UINT& todoNumber, bool checked) = 0;
    virtual bool ConvertCrypt(CXMLAttributeMap& attributes, CString& html, UINT& cryptNumber,
                              const CString& cipherText) = 0;
    // The whole start tag of a link; the host may also change the map.
    virtual bool ConvertLink(CXMLAttributeMap& attributes, CString& html) = 0;
    // The start and the end tag of a table.
    virtual bool ConvertTable(CXMLAttributeMap& attributes, CString& html) = 0;

protected:
    ~IQBML2HTMLCallback() = default;
};

// Content flags.
inline constexpr DWORD kContentText = 0x1;
inline constexpr DWORD kContentImage = 0x2;
inline constexpr DWORD kContentAudio = 0x4;
inline constexpr DWORD kContentVideo = 0x8;
inline constexpr DWORD kContentInk = 0x10;
inline constexpr DWORD kContentEncryption = 0x20;
inline constexpr DWORD kContentToDo = 0x40;
inline constexpr DWORD kContentFormatting = 0x80;  // an element other than div, br and p
inline constexpr DWORD kContentAttachment = 0x100;
inline constexpr DWORD kContentMultipleAttachments = 0x200;
inline constexpr DWORD kContentUnknownAttachment = 0x8000000;

class CQBML2HTML : public CQBMLConvertorCallback {
public:
    // Options.
    static constexpr DWORD kAnalyse = 0x1;

    explicit CQBML2HTML(IQBML2HTMLCallback* host = nullptr, DWORD options = 0) : m_host(host), m_options(options) {}

    DWORD GetContentFlags() const { return m_contentFlags; }
    // Adds the flags of one MIME type (the media type table) to the content
    // flags; a second attachment adds kContentMultipleAttachments.
    void AddMediaTypeFlags(std::u16string_view mimeType);

    // The names of the named bits that are set, in table order, separated by
    // single spaces; then any other bits together as "0x%08x".
    static CString FormatContentFlags(DWORD flags);

    DWORD GetFlags(CQBMLWriter& writer) override;
    void OnNote(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnMedia(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnCrypt(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnTodo(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnLink(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnBreak(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnRule(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnTable(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnElement(CQBMLWriter& writer, const CString& name, CXMLAttributeMap& attributes, DWORD flags) override;
    void OnText(CQBMLWriter& writer, std::u16string_view text, DWORD flags) override;
    void OnCData(CQBMLWriter& writer, std::u16string_view text, DWORD flags) override;

private:
    bool Analysing() const { return (m_options & kAnalyse) != 0; }
    void WriteEmptyTag(CQBMLWriter& writer, const char16_t* name, CXMLAttributeMap& attributes, DWORD flags);
    // The placeholder of the encrypted block just ended, with all its text.
    void WriteCrypt(CQBMLWriter& writer);

    IQBML2HTMLCallback* m_host;
    DWORD m_options;
    DWORD m_contentFlags = 0;
    UINT m_cryptNumber = 0;
    CXMLAttributeMap m_cryptAttributes;
    // The cipher text may arrive in pieces (around a character reference or
    // a CDATA section): it is gathered until the block's end tag.
    CString m_cryptText;
    bool m_cryptHasText = false;
    UINT m_todoNumber = 0;
    UINT m_noteDepth = 0;
};
