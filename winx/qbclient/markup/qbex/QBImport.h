#pragma once
// CQBImport: one import of a QBEX document into the note database, and the
// resource record that the QBEX reader and writer share.
//
// The caller builds the import with the database, the target notebook (a
// uid, a name to find or create, or neither for the default notebook), an
// optional progress object and an optional content decryptor, runs
// ImportFile or ImportMemory, and reads the outcome: the imported notes, the
// created tags, the error with its text, and the root's application,
// version and export date.
//
// A QBEX file is outside input. The import writes no file of its own:
// resource bytes go to the database, and every text (file names included)
// is stored as data. Declared entities are never expanded and nothing a
// document type names is read. The importer does not validate note content
// as QBML; progress objects do (OnImportNoteValidate).

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/text/NameComparison.h"
#include "qbclient/store/readers/ResourceLoader.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <map>
#include <vector>

class CItem;
class CQBBase;
class CQBImport;
class CTran;
class CXMLElement;

// Import error codes; 0 to 15 are the XML parser's own.
enum QBImportError : int {
    QBEX_IMPORT_NONE = 0,
    QBEX_IMPORT_NO_MEMORY = 1,
    QBEX_IMPORT_INVALID_ROOT = 4,
    QBEX_IMPORT_CANT_OPEN_FILE = 10,
    QBEX_IMPORT_BASE_NOT_OPEN = 16,
    QBEX_IMPORT_MISSING_TARGET_NOTEBOOK = 17,
    QBEX_IMPORT_INVALID_NOTEBOOK_NAME = 18,
    QBEX_IMPORT_CANT_CREATE_NOTEBOOK = 19,
    QBEX_IMPORT_CANT_SET_NOTEBOOK = 20,
    QBEX_IMPORT_CANT_CREATE_NOTE_ITEM = 21,
    QBEX_IMPORT_MISSING_NOTE_TITLE = 22,
    QBEX_IMPORT_INVALID_NOTE_TITLE = 23,
    QBEX_IMPORT_CANT_SET_NOTE_TITLE = 24,
    QBEX_IMPORT_MISSING_NOTE_CONTENT = 25,
    QBEX_IMPORT_INVALID_NOTE_CONTENT = 26,
    QBEX_IMPORT_CANT_SET_NOTE_CONTENT = 27,
    QBEX_IMPORT_CANT_SET_NOTE_CREATED_DATE = 30,
    QBEX_IMPORT_MISSING_NOTE_TAG = 34,
    QBEX_IMPORT_INVALID_NOTE_TAG = 35,
    QBEX_IMPORT_CANT_SET_NOTE_TAG = 36,
    QBEX_IMPORT_CANT_ADD_NOTE_RESOURCE = 54,
    QBEX_IMPORT_CANT_ADD_ALT_RESOURCE = 55,
    QBEX_IMPORT_INVALID_RESOURCE_DATA_ENCODING = 57,
    QBEX_IMPORT_MISSING_RESOURCE_DATA = 58,
    QBEX_IMPORT_INVALID_RESOURCE_DATA = 59,
    QBEX_IMPORT_MISSING_RESOURCE_MIME = 60,
    QBEX_IMPORT_CANT_SET_RESOURCE_MIME = 62,
    QBEX_IMPORT_MISSING_RESOURCE_WIDTH = 63,
    QBEX_IMPORT_INVALID_RESOURCE_WIDTH = 64,
    QBEX_IMPORT_CANT_SET_RESOURCE_WIDTH = 65,
    QBEX_IMPORT_MISSING_RESOURCE_HEIGHT = 66,
    QBEX_IMPORT_INVALID_RESOURCE_HEIGHT = 67,
    QBEX_IMPORT_CANT_SET_RESOURCE_HEIGHT = 68,
    QBEX_IMPORT_MISSING_RESOURCE_DURATION = 69,
    QBEX_IMPORT_INVALID_RESOURCE_DURATION = 70,
    QBEX_IMPORT_CANT_SET_RESOURCE_DURATION = 71,
    QBEX_IMPORT_CANT_SET_RESOURCE_RECOGNITION = 74,
    QBEX_IMPORT_CANT_CREATE_TAG_ITEM = 89,
    QBEX_IMPORT_COMMIT_FAILED = 90,
    QBEX_IMPORT_COMMIT_LIMIT_REACHED = 91,
    QBEX_IMPORT_COMMIT_QUOTA_EXCEEDED = 92,
    QBEX_IMPORT_IMPORT_CANCELLED = 93,
};

// The name of an import error; the number for a code not in the table.
CString GetImportErrorName(int code);

// The caller's view of an import.
class IQBImportProgress {
public:
    virtual void OnImportStart(CQBImport& import) = 0;
    virtual void OnImportNoteParsed(CQBImport& import, CTran& tran, CItem& note) = 0;
    // False refuses the note.
    virtual bool OnImportNoteValidate(CQBImport& import, CTran& tran, CItem& note) = 0;
    // True drops the refused note and goes on; false stops the import.
    virtual bool OnImportNoteFailed(CQBImport& import, const CXMLElement& note) = 0;
    virtual void OnImportProgress(CQBImport& import, UINT percent, UINT scale, bool& cancel) = 0;
    // After parsing, also after a failure.
    virtual void OnImportEnd(CQBImport& import) = 0;

protected:
    ~IQBImportProgress() = default;
};

// The empty base: accepts every note, stops at the first refused one.
class CQBImportProgress : public IQBImportProgress {
public:
    void OnImportStart(CQBImport&) override {}
    void OnImportNoteParsed(CQBImport&, CTran&, CItem&) override {}
    bool OnImportNoteValidate(CQBImport&, CTran&, CItem&) override { return true; }
    bool OnImportNoteFailed(CQBImport&, const CXMLElement&) override { return false; }
    void OnImportProgress(CQBImport&, UINT, UINT, bool&) override {}
    void OnImportEnd(CQBImport&) override {}

protected:
    ~CQBImportProgress() = default;
};

class CQBImport {
public:
    // Decrypts "base64:aes" content in place; false on failure.
    using ContentDecryptor = std::function<bool(CString& text)>;

    // Names of one kind of item in the database's natural, case-insensitive
    // order; the first of equal names keeps its uid.
    class Items {
    public:
        // False (and logged) for a name already present.
        bool Add(const CString& name, UINT uid);
        UINT Find(const CString& name) const;

    private:
        struct Less {
            bool operator()(const CString& a, const CString& b) const;
        };
        std::map<CString, UINT, Less> m_items;
    };

    CQBImport(CQBBase& database, UINT notebook, const CString& notebookName, IQBImportProgress* progress,
              ContentDecryptor decryptor = {});
    CQBImport(const CQBImport&) = delete;
    CQBImport& operator=(const CQBImport&) = delete;

    // Flags: bit 0 leaves tags out, bit 1 takes no dates from the file.
    // Regular files only.
    [[nodiscard]] bool ImportFile(const CString& path, DWORD flags);
    [[nodiscard]] bool ImportMemory(const void* data, size_t size, DWORD flags);
    // Reads a `resource` element into the record; false for a null element
    // or one of another name.
    bool ReadResource(const CXMLElement* element, CResourceData& out);

    // Each imported note takes the last uid of these (consumed from the
    // end); a uid of an existing note makes the import update that note.
    void SetTargetNotes(std::vector<UINT> notes) { m_targetNotes = std::move(notes); }

    CQBBase& GetDatabase() const { return m_database; }
    IQBImportProgress* GetProgress() const { return m_progress; }
    int GetError() const { return m_error; }
    const CString& GetErrorText() const { return m_errorText; }
    const CString& GetApplication() const { return m_application; }
    const CString& GetVersion() const { return m_version; }
    double GetExportDate() const { return m_exportDate; }
    const std::vector<UINT>& GetImportedNotes() const { return m_importedNotes; }
    const std::vector<UINT>& GetCreatedTags() const { return m_createdTags; }

private:
    friend class CQBDocumentLoader;

    // Sets the error; true when it was 0 before.
    void SetError(int code) { m_error = code; }
    void SetErrorText(const CString& text) { m_errorText = text; }
    bool DecodeBase64Element(const CXMLElement& element, CBuffer& bytes);
    UINT ParseUnsigned(const CXMLElement& element, int missing, int invalid, bool& ok);

    CQBBase& m_database;
    CString m_notebookName;
    UINT m_notebook;
    bool m_business = false;
    IQBImportProgress* m_progress;
    int m_error = QBEX_IMPORT_NONE;
    CString m_errorText;
    CString m_application;
    CString m_version;
    double m_exportDate = 0;
    std::vector<UINT> m_importedNotes;
    std::vector<UINT> m_createdTags;
    std::vector<UINT> m_targetNotes;
    ContentDecryptor m_decryptor;
    Items m_tags;
    std::map<UINT, Items> m_linkedTags;
};
