#pragma once
// CHTMLConvertor: arbitrary HTML (UTF-8) in, a QBML note document (UTF-8)
// out. The note editors save through it, and HTML from the clipboard, from
// HTML files and from HTML packages becomes note content through it.
//
// Four stages, each timed with the block profiler:
// 1. HTML Tidy makes a complete XHTML document of the page (HtmlTidy.h).
// 2. The program's XML parser reads that into a tree.
// 3. A fix-up pass walks the tree, guided by the QBML element table
//    (QBMLElementTable.h): removed elements go with their content (script,
//    style, iframe, form controls, ...), elements the table does not know are
//    replaced by their content, elements in a place the table does not allow
//    likewise, attributes are repaired or dropped by their declared types,
//    `href` and `src` must pass the link check, and images, encrypted blocks
//    and embedded objects become note resources through the caller's
//    callback. Then wrapper `div`s and `span`s are collapsed and blank
//    line-feed texts and empty `div`s removed.
// 4. The `qb-note` is written with the QBML prolog and, unless the caller
//    says otherwise, validated (QBMLValidator.h).
//
// Whatever the page holds, the result carries no script: besides what the
// table and the link check exclude, no attribute outside the table survives
// (so no `on…` handler), and an `href` or `src` a browser could run as
// script is dropped (UrlCheck.h).
//
// Every walk over the tree is bounded: Tidy refuses pages nested deeper than
// kMaxHtmlNestingDepth (HtmlTidy.h), and the XML reader refuses a cleaned
// document nested deeper than kXMLMaxNestingDepth (error code 3, with a
// message of source 0 that says why), so no page can exhaust the stack.
//
// Conversions may run on any thread, each with its own converter, callback
// and stream. The shared tables are set up once per process on the first
// conversion and only read afterwards.

#include "qbclient/markup/QBMLElementTable.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLElement.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CHTMLConvertor;
class CXMLDocument;

// Where the result goes.
class IHTMLConvertorStream {
public:
    // Consumes the result; a length of 0 is accepted and does nothing. False
    // after setting the converter's error code to 1 when it cannot.
    virtual bool Put(CHTMLConvertor& convertor, const BYTE* bytes, std::size_t length) = 0;

protected:
    ~IHTMLConvertorStream() = default;
};

// What the converter asks of its caller.
class IHTMLConvertorCallback {
public:
    // Message sources.
    static constexpr int kTidyMessage = 0;
    static constexpr int kValidationMessage = 1;

    // Answers of the resource operations.
    static constexpr int kDrop = 0;             // HandleExternalResource, GetCryptBlock: the image goes
    static constexpr int kKeep = 1;             // HandleExternalResource, GetCryptBlock: the image stays
    static constexpr int kConverted = 2;        // HandleExternalResource, GetCryptBlock: the values were set
    static constexpr int kObjectConverted = 1;  // HandleObjectResource: the values were set

    // One message: a Tidy report line (or why Tidy's output could not be
    // read), or a validation message.
    virtual void ReportMessage(CHTMLConvertor& convertor, int source, const CString& text) = 0;
    // Turns an image source into a note resource: 0 drops the image, 2 set
    // `hash` and `mimeType` (the image becomes a qb-media), anything else
    // keeps the image as it is.
    virtual int HandleExternalResource(const CString& sourceUrl, CString& hash, CString& mimeType) = 0;
    // The encrypted block of the note with that index: 0 unknown (the image
    // is dropped), 2 found (it becomes a qb-crypt), anything else keeps it.
    virtual int GetCryptBlock(UINT index, CString& payload, CString& hint, CString& cipher, CString& length) = 0;
    // Turns an embedded object into a note resource: 1 set `hash` and
    // `mimeType` (the object becomes a qb-media); anything else leaves the
    // object to the rule for unknown elements.
    virtual int HandleObjectResource(const CString& dataUrl, CString& hash, CString& mimeType) = 0;
    // 1 when the HTML comes from the markdown editor, else 0.
    virtual int IsMarkdownSource() = 0;

protected:
    ~IHTMLConvertorCallback() = default;
};

// The base of callers' callbacks: validation messages go to the log with the
// page's base and title; images and objects are kept as they are, encrypted
// blocks are unknown, and the source is not markdown.
class CHTMLConvertorCallback : public IHTMLConvertorCallback {
public:
    void ReportMessage(CHTMLConvertor& convertor, int source, const CString& text) override;
    int HandleExternalResource(const CString& sourceUrl, CString& hash, CString& mimeType) override;
    int GetCryptBlock(UINT index, CString& payload, CString& hint, CString& cipher, CString& length) override;
    int HandleObjectResource(const CString& dataUrl, CString& hash, CString& mimeType) override;
    int IsMarkdownSource() override;

protected:
    ~CHTMLConvertorCallback() = default;
};

class CHTMLConvertor {
public:
    // Flags of Convert.
    static constexpr DWORD kNoProlog = 0x1;          // no XML declaration and DOCTYPE
    static constexpr DWORD kNoValidation = 0x2;      // the result is not validated
    static constexpr DWORD kTrimLineBreaks = 0x4;    // one leading and one trailing CR or LF of the note go

    // Error codes.
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorStream = 1;       // the stream could not store the result (Convert still succeeds)
    static constexpr int kErrorTidy = 2;         // Tidy could not clean the HTML
    static constexpr int kErrorLoad = 3;         // the cleaned HTML could not be loaded as a document
    static constexpr int kErrorNoNote = 5;       // no `html` root, or no `qb-note` under it
    static constexpr int kErrorValidation = 6;   // the result is not valid QBML

    // Either may be null: no stream computes the result and drops it.
    explicit CHTMLConvertor(IHTMLConvertorStream* stream = nullptr, IHTMLConvertorCallback* callback = nullptr)
        : m_stream(stream), m_callback(callback)
    {
    }
    CHTMLConvertor(const CHTMLConvertor&) = delete;
    CHTMLConvertor& operator=(const CHTMLConvertor&) = delete;

    // Converts `html` (UTF-8; `length` in bytes, or -1 up to the first NUL).
    // True on success; the stream then received the result once.
    bool Convert(const char* html, int length, DWORD flags);
    // The same with relative `href` and `src` values resolved against `baseUrl`.
    bool Convert(const char* html, int length, const CString& baseUrl, DWORD flags);

    // Set on failure and by a failing stream; never reset by a later success.
    int GetErrorCode() const { return m_errorCode; }
    void SetErrorCode(int code) { m_errorCode = code; }

    // What the last conversion found in the page's head and root.
    const CString& GetBaseUrl() const { return m_baseUrl; }
    const CString& GetTitle() const { return m_title; }
    const CString& GetBaseHref() const { return m_baseHref; }
    const CString& GetBaseTarget() const { return m_baseTarget; }
    const CString& GetDir() const { return m_dir; }
    const CString& GetLang() const { return m_lang; }
    // One map per `meta` of the head, in document order, over every
    // conversion of this converter.
    const std::vector<std::map<CString, CString>>& GetMetas() const { return m_metas; }

private:
    // What the walk does with a node it has taken out of a child list.
    enum class Fate { Keep, Delete, Unwrap };

    // The removed-element set, the name index, the handlers and the fix-up
    // rules; built once per process (HtmlToQbmlTables.cpp).
    static void SetUpTables();
    static bool IsRemovedElement(std::u16string_view name);

    bool Tidy(const char* html, std::vector<unsigned char>& xhtml);
    bool Load(std::vector<unsigned char>& xhtml, CXMLDocument& document);
    bool FixUp(CXMLDocument& document, DWORD flags);
    void Save(const CXMLDocument& document, DWORD flags, std::string& bytes);
    void Report(int source, const CString& text);

    // The element walk over one child list; `parent` is the record of the
    // list's element, null at the top.
    void WalkChildren(CXMLNodeList& children, const CHTMLTag* parent);
    Fate WalkElement(std::unique_ptr<CXMLNode>& slot, const CHTMLTag* parent);
    void ProcessHead(const CXMLElement& head);
    bool ConvertObject(CXMLElement& element);
    // Replaces the element the walk is working on by one of another name
    // with the same attributes and children; the old reference is gone.
    CXMLElement& Rename(CXMLElement& element, const char16_t* name);
    static void FixText(CXMLNode& node);

    // Attribute repair and checks against the element's record; false when
    // a required attribute is invalid (the element is then unwrapped).
    bool FixAttributes(CXMLElement& element, const CHTMLTag& record);
    // 0 keep, 1 remove, 2 fail the element.
    int CheckAttribute(CXMLElement& element, const CString& name, const CHTMLTag::CAttrDesc& attribute);
    bool CheckUrl(CString& value, bool isHref) const;
    CString ResolveUrl(const CString& url) const;

    // Element handlers (installed on the table's records).
    int HandleAddress(CXMLElement& element);
    int HandleCenter(CXMLElement& element);
    int HandleImage(CXMLElement& element);
    int HandleTable(CXMLElement& element);
    int HandleList(CXMLElement& element);
    int ConvertCryptImage(CXMLElement& element, const CString& source);
    int ConvertMediaImage(CXMLElement& element, const CString& source);

    IHTMLConvertorStream* m_stream;
    IHTMLConvertorCallback* m_callback;
    int m_errorCode = kErrorNone;
    CString m_baseUrl;
    CString m_title;
    CString m_baseHref;
    CString m_baseTarget;
    CString m_dir;
    CString m_lang;
    std::vector<std::map<CString, CString>> m_metas;

    // State of one fix-up pass.
    bool m_headSeen = false;
    bool m_bodySeen = false;
    std::unique_ptr<CXMLNode>* m_current = nullptr;  // the slot of the element being handled
};

// ---- Streams

// Collects the result in itself.
class CHTMLToBuffer : public IHTMLConvertorStream, public CBuffer {
public:
    bool Put(CHTMLConvertor& convertor, const BYTE* bytes, std::size_t length) override;
};

// Appends the result to a caller's buffer.
class CHTMLToBufRef : public IHTMLConvertorStream {
public:
    explicit CHTMLToBufRef(CBuffer& buffer) : m_buffer(buffer) {}
    bool Put(CHTMLConvertor& convertor, const BYTE* bytes, std::size_t length) override;

private:
    CBuffer& m_buffer;
};

// Collects the result in a byte string.
class CHTMLToString : public IHTMLConvertorStream {
public:
    bool Put(CHTMLConvertor& convertor, const BYTE* bytes, std::size_t length) override;
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
};
