#pragma once
// Copying a note selection: the selection's HTML becomes QBML, and the
// clipboard gets three formats: "QBML Format" (the program's own document),
// Unicode text, and "HTML Format" for other programs. Other programs cannot
// read the program's resource URLs, so every resource is written to a file
// in the clipboard folder ("qbhtmlclip" in the private temporary folder);
// pictures are also embedded as data URIs, and other files become links
// around a picture of their first page (PDF) or their attachment block.
//
// Clipboard files are created exclusively and never through a link; a later
// copy reuses a file whose content matches and never overwrites one that
// differs. Every value written into HTML is escaped.
//
// Threads: the copying editor's user-interface thread.

#include "qbclient/markup/HtmlToQbml.h"
#include "qbclient/markup/QBML2HTML.h"
#include "qbclient/markup/clipboard/QBMLClipboard.h"
#include "qbclient/markup/files/AttachmentBlockPainter.h"

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <functional>
#include <map>

class CQBBase;

// An encrypted block of the copying editor.
struct CCryptBlock {
    CString cipherText;
    CString hint;
    CString cipher;
    CString length;
};

// A resource of the copying editor that is not stored yet, by its
// "qb-resource://resourcemap/" URL.
struct CPendingResource {
    UINT uid = 0;
    CString mimeType;
    CBuffer data;
    bool attachment = false;
    CString fileName;
    CString sourceUrl;
};

struct CClipboardCopyContext {
    CQBBase& database;
    CString sourceUrl;  // the note's source URL; may be empty
    const std::map<UINT, CCryptBlock>* cryptRegister = nullptr;
    const std::map<CString, CPendingResource>* pendingResources = nullptr;
    HWND window = nullptr;  // the clipboard's owner
};

// Replaces a link to a note of the account by that note's web link; false
// leaves it. The notes layer registers it; without it links stay.
using NoteWebLinkResolver = std::function<bool(CString& href)>;
void SetNoteWebLinkResolver(NoteWebLinkResolver resolver);

// The clipboard folder with a trailing separator; created when missing.
// Empty when the private temporary folder cannot be had.
CString GetClipboardFolder(bool create);

// The path in `folder` for the record's data: its file name's last component
// (else the MIME type's default name), then " (n)" numbers before the
// extension until the path is free or holds exactly this data.
void MakeClipboardFileName(const CString& folder, const CResourceData& record, CString& path);

// A file URL with unsafe characters escaped; the URL unchanged when it
// cannot be canonicalised.
CString CanonicalizeFileUrl(const CString& url);

// Loads a stored resource with its data into a record; false when the uid
// is no resource or has no data.
bool LoadResourceRecord(CQBBase& database, UINT uid, CResourceData& record);

// Puts the selection on the clipboard; true when the clipboard was filled
// (even when one of the three formats could not be built).
bool CopyHTMLToClipboard(const CString& selection, CClipboardCopyContext& context, bool emptyFirst);

// The converter's callback during the copy: resolves the selection's
// resource URLs into the resource list.
class CHTMLClipboardConvertorCallback : public CHTMLConvertorCallback {
public:
    explicit CHTMLClipboardConvertorCallback(CClipboardCopyContext& context) : m_context(context) {}
    ~CHTMLClipboardConvertorCallback() = default;

    void ReportMessage(CHTMLConvertor& convertor, int source, const CString& text) override;
    int HandleExternalResource(const CString& sourceUrl, CString& hash, CString& mimeType) override;
    int GetCryptBlock(UINT index, CString& payload, CString& hint, CString& cipher, CString& length) override;
    int HandleObjectResource(const CString& dataUrl, CString& hash, CString& mimeType) override;

    // Writes the "QBML Format" document of the copied QBML.
    bool CreateCFQBMLData(const char* qbml, size_t length, CBuffer& out);

    const CClipboardResourceList& GetResources() const { return m_resources; }

private:
    // Lists a stored resource (once per hash) and gives its hash and type.
    bool ListStoredResource(UINT uid, CString& hash, CString& mimeType);

    CClipboardCopyContext& m_context;
    CClipboardResourceList m_resources;
};

// The host of the copied QBML's conversion into HTML for other programs.
class CQBML2HTMLClipboardCallback : public IQBML2HTMLCallback {
public:
    CQBML2HTMLClipboardCallback(CHTMLClipboardConvertorCallback& copy, CQBBase& database, const CString& folder)
        : m_copy(copy), m_database(database), m_folder(folder)
    {
    }

    bool ConvertHead(CXMLAttributeMap&, CString&) override { return false; }
    bool ConvertMedia(CXMLAttributeMap& attributes, CString& html) override;
    bool ConvertTodo(CXMLAttributeMap& attributes, CString& html, UINT& todoNumber, bool checked) override;
    bool ConvertCrypt(CXMLAttributeMap& attributes, CString& html, UINT& cryptNumber,
                      const CString& cipherText) override;
    bool ConvertLink(CXMLAttributeMap& attributes, CString& html) override;
    bool ConvertTable(CXMLAttributeMap&, CString&) override { return false; }

private:
    // The picture of a non-image resource as a PNG file; empty when none.
    CString MakeLinkPicture(const CResourceData& record);

    CHTMLClipboardConvertorCallback& m_copy;
    CQBBase& m_database;
    CString m_folder;
    CAttachmentBlockPainter m_painter;
    CPDFPageRenderer m_renderer;
};
