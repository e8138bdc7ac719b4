#pragma once
// CQBDocumentLoader: the parser callback that drives one QBEX import.
//
// The document is streamed: each `note` element is built as a small tree,
// turned into items of one long-lived transaction when its end tag is read,
// and dropped; the transaction is committed whenever its pending items
// grow past 32 MiB and once more at the end of the document.

#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLDocumentLoader.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <vector>

class CItem;
class CQBImport;
class CTran;
class IXMLStream;

class CQBDocumentLoader final : public CXMLDocumentLoader {
public:
    // The estimated size of pending items that makes a commit.
    static constexpr UINT kCommitThreshold = 0x2000000;

    // `tree` receives the root and the note being read.
    CQBDocumentLoader(CQBImport& import, CXMLDocument& tree, IXMLStream& stream, DWORD flags);
    ~CQBDocumentLoader() override;

    // The whole run; true when the parse succeeded and no error was set.
    [[nodiscard]] bool Load();
    [[nodiscard]] bool CommitTran(bool force);

    bool OnStartElement(CXMLParser& parser) override;
    bool OnEndElement(CXMLParser& parser) override;

private:
    bool Progress(bool force);
    bool ImportNote(CXMLElement& element);
    CItem* CreateTargetNote();
    bool ResolveNotebook();
    void ApplyTitle(CItem& note, const CXMLElement& element);
    void ApplyContent(CItem& note, const CXMLElement& element);
    void ApplyTag(CItem& note, const CXMLElement& element);
    void ApplyNoteAttributes(CItem& note, const CXMLElement& element);
    void ApplyResource(CItem& note, const CXMLElement& element);
    bool ApplyResourceChild(CItem& resource, const CXMLElement& child);
    void ApplyResourceAttributes(CItem& resource, const CXMLElement& element);
    bool ApplyAltResource(CItem& resource, const CXMLElement& element);
    void SetAppData(CItem& item, const CXMLElement& element);
    bool RefuseNote(CItem& note, const CXMLElement& element);
    void DropNote(CItem& note);
    bool Fail(int code);

    CQBImport& m_import;
    IXMLStream& m_stream;
    DWORD m_importFlags;
    std::unique_ptr<CTran> m_tran;
    UINT m_lastPercent = 0;
    UINT m_scale = 100;
    bool m_rootAttributesRead = false;
    bool m_notebookResolved = false;
    bool m_linkedNotebook = false;
    // The notes of the pending transaction, for the imported list's sake.
    size_t m_committedNotes = 0;
};
