#pragma once
// CXMLDocument: an XML document as a tree, with its loads and writes.
//
// A document holds the top-level nodes before the root element (the XML
// declaration, comments, the document type, white space), the root element,
// and the outcome of the last load: an error code (named by GetXMLErrorName),
// an error text and the line reached.
//
// Loads (see CXMLDocumentLoader for how the tree is built) return true only
// when the document ends with a root element, no open elements and no error;
// after a failure the document keeps what was built up to it. Writes produce
// the top-level nodes, then the root, as XMLWriter.h describes.

#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLNode.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <array>
#include <memory>

class CBuffer;
class CXMLDocumentLoader;
class IXMLStream;
class IXMLTextOutput;

// Error codes of a load.
enum XMLError : int {
    XML_ERROR_NONE = 0,
    XML_ERROR_NO_MEMORY = 1,
    XML_ERROR_INVALID_REF = 2,       // reserved
    XML_ERROR_INVALID_DOC = 3,
    XML_ERROR_INVALID_ROOT = 4,      // reserved
    XML_ERROR_INCOMPLETE_DOC = 5,
    XML_ERROR_UNEXPECTED_CHAR = 6,
    XML_ERROR_DUPLICATE_ATTR = 7,
    XML_ERROR_UNKNOWN_ERROR = 8,     // reserved
    XML_ERROR_CANCELLED = 9,
    XML_ERROR_CANT_OPEN_FILE = 10,
    XML_ERROR_CANT_SEEK_FILE = 11,
    XML_ERROR_CANT_SIZE_FILE = 12,
    XML_ERROR_CANT_READ_FILE = 13,
    XML_ERROR_CANT_WRITE_FILE = 14,  // reserved
    XML_ERROR_INVALID_UTF8_DATA = 15,
};

// "NONE", "NO_MEMORY", ... for the codes above; "<unknown>" for others.
const char16_t* GetXMLErrorName(int code);

// Load flags, one word given to both the parser and the loader.
// Text that is one LF followed only by TABs (the writer's indentation) is dropped.
inline constexpr DWORD kXMLLoadDropIndentation = 0x001;
inline constexpr DWORD kXMLLoadNoComments = 0x010;
inline constexpr DWORD kXMLLoadNoPInstrs = 0x020;
inline constexpr DWORD kXMLLoadNoCData = 0x040;
inline constexpr DWORD kXMLLoadNoDocType = 0x080;
// Stop at the first element inside the root: the load ends with
// XML_ERROR_CANCELLED after the root's start tag and attributes.
inline constexpr DWORD kXMLLoadRootOnly = 0x100;
// A mismatched end tag records XML_ERROR_INVALID_DOC but parsing goes on.
inline constexpr DWORD kXMLLoadTolerateMismatch = 0x200;
// (kXMLKeepAttributeSpace, 0x400, of XMLParser.h also applies.)

// The largest stream chunk a load reads at once.
inline constexpr ULONGLONG kXMLStreamChunkSize = 0x80000;

class CXMLDocument {
public:
    CXMLDocument() = default;
    ~CXMLDocument();
    CXMLDocument(const CXMLDocument&) = delete;
    CXMLDocument& operator=(const CXMLDocument&) = delete;

    // Deletes the nodes and the root and forgets the last load's outcome.
    void Clear();

    CXMLNodeList& GetNodes() { return m_nodes; }
    const CXMLNodeList& GetNodes() const { return m_nodes; }
    CXMLElement* GetRoot() const { return m_root.get(); }
    // Deletes the old root and takes the new one (which may be null).
    bool SetRoot(std::unique_ptr<CXMLElement> root);
    // Deletes the old root and makes a new one; false (and no root) when the
    // name is not an XML name.
    [[nodiscard]] bool CreateRoot(const char16_t* name);

    int GetErrorCode() const { return m_errorCode; }
    const CString& GetErrorText() const { return m_errorText; }
    void SetError(int code, const CString& text);
    // 1 after construction and every reset; each line end read adds 1.
    int GetLineNumber() const { return m_lineNumber; }
    void AddLine() { ++m_lineNumber; }

    // ---- Loading. `loader` lets a caller build the tree with a loader of
    // its own; without one a CXMLDocumentLoader is made for the load.
    [[nodiscard]] bool LoadUtf8(const char* bytes, size_t count, DWORD flags = 0,
                                CXMLDocumentLoader* loader = nullptr);
    [[nodiscard]] bool LoadText(const char16_t* text, size_t count, DWORD flags = 0,
                                CXMLDocumentLoader* loader = nullptr);
    // Reads the stream in chunks of at most kXMLStreamChunkSize bytes.
    [[nodiscard]] bool LoadStream(IXMLStream& stream, DWORD flags = 0, CXMLDocumentLoader* loader = nullptr);
    // Reads a regular file.
    [[nodiscard]] bool LoadFromFile(const CString& path, DWORD flags = 0, CXMLDocumentLoader* loader = nullptr);
    // Loads an XML resource of the program with kXMLLoadDropIndentation.
    // `name` is a resource name as ResourceData.h describes it ("Themes.xml"
    // is the resource THEMES of type XML; the resource module is searched
    // before the main module). With `allowOverride` a file of that name in
    // the program's folder is tried first, and the resource only when that
    // file is missing or does not load. `digest`, when given, receives the
    // MD5 of the bytes read. A resource that is not there fails with
    // XML_ERROR_CANT_OPEN_FILE and the text "<name>, error: <system code>".
    [[nodiscard]] bool LoadFile(const CString& name, bool allowOverride, std::array<BYTE, 16>* digest = nullptr);

    // ---- Writing (flags of XMLWriter.h)
    [[nodiscard]] bool ToString(CString& text, DWORD flags) const;
    // Appends UTF-8 (no byte order mark, no terminator).
    [[nodiscard]] bool ToUtf8(CBuffer& buffer, DWORD flags) const;
    // Appends UTF-16 (wide-text convention).
    [[nodiscard]] bool WriteTo(CBuffer& buffer, DWORD flags) const;
    // Creates or replaces the file with the document as UTF-8. The file is
    // written beside its final name and moved over it once complete, so a
    // failure never leaves a half-written file; false when it cannot be written.
    [[nodiscard]] bool SaveToFile(const CString& path, DWORD flags) const;
    // Writes the document to an output.
    void Write(IXMLTextOutput& output, DWORD flags) const;

private:
    friend class CXMLDocumentLoader;

    // Forgets the tree and the last load's outcome before a load.
    void Reset();
    // Records why the parser refused the input of a byte or text load.
    void ReportRefusal(const class CXMLParser& parser, size_t inputSize);

    CXMLNodeList m_nodes;
    std::unique_ptr<CXMLElement> m_root;
    int m_errorCode = XML_ERROR_NONE;
    CString m_errorText;
    int m_lineNumber = 1;
};
