#pragma once
// The program's own clipboard format, "QBML Format": the copied note
// mark-up as a small XML document with the resources it shows and the copy's
// ownership token.
//
//   <qb-clipboard Cookie="4817263"><qb-note>...</qb-note><resource>...</resource>...</qb-clipboard>
//
// followed by one NUL byte. A paste trusts the mark-up without validating it
// only when the token is the last one this process issued and the bytes are
// exactly the ones its last copy wrote; anything else is validated as QBML
// first, since any program can put a document (and a token read off the
// clipboard) there.
//
// Threads: the user-interface thread of the copying or pasting editor.

#include "qbclient/markup/QBML2HTML.h"
#include "qbclient/markup/clipboard/EditorHost.h"
#include "qbclient/markup/qbex/QBImport.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <map>

class CBuffer;
class CClipboardSnapshot;
class CQBBase;
class CXMLElement;
class Options;

// The resources a copy references, by hash (MD5 in lower-case hex).
using CClipboardResourceList = std::map<CString, CResourceData>;

// Writes the clipboard document of `qbml` (UTF-8) with the listed resources
// that its qb-media elements reference (once per reference, in document
// order) into `out`, and records it as this process's last copy. False when
// the mark-up does not load.
bool CreateCFQBMLData(CQBBase& database, const CClipboardResourceList& resources, const char* qbml, size_t length,
                      CBuffer& out);

// What a paste into an editor works with.
struct CQBMLPasteContext {
    IEditorPasteTarget& target;
    const Options& options;
    CString& out;  // receives the HTML to insert
};

// Pastes the clipboard document `data`: true when the context's out text
// holds the HTML to insert.
bool PasteQBMLClipboardData(CQBMLPasteContext& context, const BYTE* data, size_t size);
// The same with the "QBML Format" of a clipboard snapshot.
bool PasteQBMLClipboard(CQBMLPasteContext& context, const CClipboardSnapshot& snapshot);

// Adds the document's resource elements to the target's note (those its
// resource map lacks or has not loaded yet).
bool AddPastedResources(IEditorPasteTarget& target, const CXMLElement& document);

// The host of the pasted mark-up's conversion into editor HTML.
class CQBMLClipboardCallback : public IQBML2HTMLCallback {
public:
    explicit CQBMLClipboardCallback(CQBMLPasteContext& context) : m_context(context) {}

    bool ConvertHead(CXMLAttributeMap&, CString&) override { return false; }
    bool ConvertMedia(CXMLAttributeMap& attributes, CString& html) override;
    bool ConvertTodo(CXMLAttributeMap& attributes, CString& html, UINT& todoNumber, bool checked) override;
    bool ConvertCrypt(CXMLAttributeMap& attributes, CString& html, UINT& cryptNumber,
                      const CString& cipherText) override;
    bool ConvertLink(CXMLAttributeMap&, CString&) override { return false; }
    bool ConvertTable(CXMLAttributeMap&, CString&) override { return false; }

private:
    CQBMLPasteContext& m_context;
};
