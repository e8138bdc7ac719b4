#pragma once
// CQBExporter: writes notes of the note database as a QBEX document.
//
// The owner gives the database, a stream, an optional progress object, the
// application and version texts of the root tag and an optional content
// transformer (which may encrypt the content; its output is then marked
// "base64:aes"). Each note is read, built as an element tree, serialised and
// written while the database's read hold is kept for that note alone. A
// failed note, resource or attribute never stops the export: the note is
// written with what succeeded, the error names the last failure and the
// result is false.

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/xml/XMLNode.h"

#include "platform/Com.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

class CAttr;
class CItem;
class CQBBase;
class CQBExporter;
class CTran;
class CXMLElement;
struct CResourceData;

// Export error codes.
enum QBExportError : int {
    QBEX_EXPORT_NONE = 0,
    QBEX_EXPORT_BASE_NOT_OPEN = 1,
    QBEX_EXPORT_ITEM_NOT_FOUND = 2,
    QBEX_EXPORT_INVALID_ITEM_TYPE = 3,
    QBEX_EXPORT_INVALID_ATTR_DATA = 4,
    QBEX_EXPORT_INVALID_ATTR_TYPE = 5,
    QBEX_EXPORT_CANT_WRITE_STREAM = 6,
    QBEX_EXPORT_CANT_ADD_ELEMENT = 7,
    QBEX_EXPORT_EXPORT_CANCELLED = 8,
};

// "NONE", "BASE_NOT_OPEN", ...; the number for a code not in the table.
CString GetExportErrorName(int code);

// Flags of ExportNotes.
inline constexpr DWORD kQBExportNoTags = 0x1;
inline constexpr DWORD kQBExportCoEditingContent = 0x2;

// Where the document's bytes go.
class IQBExportStream {
public:
    // False when the bytes were refused; the exporter's error is then
    // CANT_WRITE_STREAM.
    virtual bool Write(CQBExporter& exporter, const void* bytes, UINT count) = 0;

protected:
    ~IQBExportStream() = default;
};

// A file its owner opened for writing.
class CQBExportFile final : public IQBExportStream, public CFile {
public:
    bool Write(CQBExporter& exporter, const void* bytes, UINT count) override;
};

// A COM stream of the owner's; success is its Write answering S_OK.
class CQBExportStreamRef final : public IQBExportStream {
public:
    explicit CQBExportStreamRef(IStream* stream) : m_stream(stream) {}
    bool Write(CQBExporter& exporter, const void* bytes, UINT count) override;

private:
    IStream* m_stream;
};

// The owner's view of an export.
class CQBExportProgress {
public:
    virtual void OnExportStart(CQBExporter&) {}
    // Each finished note element before it is serialised; it may be changed.
    virtual void OnExportNote(CQBExporter&, CXMLElement&, UINT /*note*/) {}
    virtual void OnExportProgress(CQBExporter&, UINT /*index*/, UINT /*total*/, bool& /*cancel*/) {}
    virtual void OnExportEnd(CQBExporter&) {}

protected:
    ~CQBExportProgress() = default;
};

// The base64 text of a large resource, encoded while the tree is written:
// CR LF, then lines of kQBEXBase64LineLength characters, each followed by
// CR LF. The text is raw ASCII, so the tree writer hands it on as it is.
class CQBExportBase64ContentProvider final : public CXMLContentProviderDelegate {
public:
    // Owns the bytes.
    explicit CQBExportBase64ContentProvider(CBuffer bytes);
    // Borrows the bytes, which must stay as they are while the provider is
    // read: a resource item's own value, for the one write of its note.
    CQBExportBase64ContentProvider(const BYTE* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    size_t Read(char16_t* buffer, size_t capacity) override;
    void Reset() override { m_position = 0; }
    bool IsRawAscii() const override { return true; }
    size_t ReadAscii(char* buffer, size_t capacity) override;

private:
    template <class Unit>
    size_t ReadLines(Unit* buffer, size_t capacity);

    CBuffer m_owned;
    const BYTE* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
};

class CQBExporter {
public:
    // Turns content into the form written; false refuses the note's content.
    using ContentTransformer = std::function<bool(const CString& input, CString& output)>;

    CQBExporter(CQBBase& database, IQBExportStream& stream, CQBExportProgress* progress = nullptr);
    CQBExporter(const CQBExporter&) = delete;
    CQBExporter& operator=(const CQBExporter&) = delete;

    void SetApplication(const CString& application, const CString& version);
    void SetContentTransformer(ContentTransformer transformer) { m_transformer = std::move(transformer); }

    // True when every note was written without an error.
    [[nodiscard]] bool ExportNotes(const std::vector<UINT>& notes, DWORD flags);
    // Appends one resource element built from the record (always true once
    // the element exists).
    bool AddResourceElementFromData(CXMLElement& parent, const CResourceData& record);

    int GetError() const { return m_error; }
    void SetError(int error) { m_error = error; }

private:
    struct AppData {
        CString key;
        CString value;
    };
    using AppDataMap = std::map<UINT, AppData>;

    // Asks the progress object; a cancel sets EXPORT_CANCELLED.
    bool IsCancelled(UINT index, UINT total);
    void WriteHeader();
    void WriteFooter();
    bool WriteNote(UINT note, DWORD flags);
    bool BuildNote(CTran& tran, CItem& note, DWORD flags, CXMLElement& element);
    bool AddResourceElement(CTran& tran, CXMLElement& parent, UINT resource);
    // Takes the bytes: a large resource moves into its content provider.
    bool AddBase64Element(CXMLElement& parent, CBuffer bytes, const char16_t* name);
    // The resource data of an item. A large value stored as plain bytes is
    // encoded straight from the item, which lives until its note is
    // written: it is never copied. False when the data cannot be read
    // (nothing is added then); `added` tells whether the element was added.
    bool AddItemDataElement(CXMLElement& parent, CItem& item, const char16_t* name, bool& added);
    bool AddBase64Provider(CXMLElement& parent, CRefCountPtr<CXMLContentProviderDelegate> provider,
                           const char16_t* name);
    bool AddValueElement(CXMLElement& parent, const char16_t* name, const CString& text, bool cdata);
    bool AddAttributeElement(CXMLElement& parent, const char16_t* name, CAttr& value, bool cdata, bool rteNote);
    bool AddApplicationDataElement(CXMLElement& parent, const AppData& data);
    bool CollectAppData(CAttr& value, bool isKey, AppDataMap& map);
    bool AttrToText(CAttr& value, CString& text);
    CXMLElement* GetOrAddChild(CXMLElement& parent, CXMLElement*& child, const char16_t* name);
    bool WriteText(std::u16string_view text);
    bool WriteBytes(std::string_view bytes);

    CQBBase& m_database;
    IQBExportStream& m_stream;
    CQBExportProgress* m_progress;
    int m_error = QBEX_EXPORT_NONE;
    CString m_application;
    CString m_version;
    ContentTransformer m_transformer;
};
