#include "qbclient/markup/clipboard/QBMLClipboard.h"

#include "qbclient/app/base/clipboard/ClipboardController.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLWriter.h"
#include "qbclient/markup/QBMLElementTable.h"  // kQBML2SystemId
#include "qbclient/markup/QBMLParserCallback.h"
#include "qbclient/markup/QBMLToBuffer.h"
#include "qbclient/markup/QBMLValidator.h"
#include "qbclient/markup/QBMLWriter.h"
#include "qbclient/markup/files/ResourceFragments.h"
#include "qbclient/markup/qbex/QBExporter.h"
#include "qbclient/ui/common/ClipboardGuard.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// The exporter writes resource elements into a tree here, never to a stream.
class CNoExportStream : public IQBExportStream {
public:
    bool Write(CQBExporter&, const void*, UINT) override { return false; }
};

CString AttributeOr(const CXMLAttributeMap& attributes, const char16_t* name, const char16_t* fallback)
{
    const auto found = attributes.find(name);
    return found != attributes.end() ? found->second : CString(fallback);
}

}  // namespace

bool CreateCFQBMLData(CQBBase& database, const CClipboardResourceList& resources, const char* qbml, size_t length,
                      CBuffer& out)
{
    CBlockProfiler profiler(u"CHTMLClipboardConvertorCallback::CreateCFQBMLData: executed in ", u"\n");
    CXMLDocument document;
    if (!document.LoadUtf8(qbml, length) || !document.GetRoot())
        return false;
    auto root = std::make_unique<CXMLElement>(u"qb-clipboard");
    root->GetChildren().Append(document.GetRoot()->Clone());
    CClipboardController* controller = CClipboardController::Instance();
    if (!controller)
        return false;
    root->SetAttribute(u"Cookie", controller->NewOwnershipToken().GetString());

    std::vector<CXMLElement*> media;
    root->FindElements(u"qb-media", media);
    std::vector<CString> hashes;
    for (const CXMLElement* element : media)
        hashes.push_back(element->GetAttributeText(u"hash"));
    CNoExportStream stream;
    CQBExporter exporter(database, stream);
    for (const CString& hash : hashes) {
        if (const auto found = resources.find(hash); found != resources.end())
            exporter.AddResourceElementFromData(*root, found->second);
    }
    document.SetRoot(std::move(root));

    CBuffer written;
    if (!document.ToUtf8(written, 0))
        return false;
    controller->RememberOwnedData(written.GetData(), written.GetSize());
    const BYTE nul = 0;
    return out.Append(written.GetData(), written.GetSize()) && out.Append(&nul, 1);
}

bool PasteQBMLClipboardData(CQBMLPasteContext& context, const BYTE* data, size_t size)
{
    if (!data)
        return false;
    while (size > 0 && data[size - 1] == 0)
        --size;
    if (size == 0)
        return false;
    CXMLDocument document;
    const CXMLElement* root = nullptr;
    if (!document.LoadUtf8(reinterpret_cast<const char*>(data), size) || !(root = document.GetRoot()) ||
        root->GetName() != u"qb-clipboard")
        return false;
    const CXMLElement* note = root->GetChildElement(u"qb-note");
    if (!note)
        return false;
    CBuffer noteText;
    CXMLUtf8BufferOutput output(noteText);
    note->Write(output, 0, 0);
    if (noteText.IsEmpty() || noteText.GetSize() > static_cast<UINT>(INT_MAX))
        return false;
    const char* qbml = reinterpret_cast<const char*>(noteText.GetData());
    const int qbmlLength = static_cast<int>(noteText.GetSize());

    const CString cookie = root->GetAttributeText(u"Cookie");
    CClipboardController* controller = CClipboardController::Instance();
    const bool ours = !cookie.IsEmpty() && controller && controller->IsOwnershipToken(cookie) &&
                      controller->IsOwnedData(data, size);
    if (!ours) {
        // The note is checked against the QBML document type, never one the
        // pasted document might bring along.
        std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE qb-note SYSTEM \"";
        document += kQBML2SystemId;
        document += "\">\r\n";
        document.append(qbml, static_cast<size_t>(qbmlLength));
        CQBMLValidator validator;
        if (document.size() > static_cast<size_t>(INT_MAX) ||
            !validator.Validate(document.data(), static_cast<int>(document.size()), CQBMLValidator::kExtraChecks)) {
            ILogger& logger = qb::ProcessLogger();
            logger.Error(u"Could not paste QBML: validation failed.");
            for (const CString& message : validator.GetMessages())
                logger.Error(u"%s", message.GetString());
            return false;
        }
    }
    AddPastedResources(context.target, *root);

    CQBMLToBuffer html;
    CQBMLClipboardCallback host(context);
    CQBML2HTML convertor(&host, 0);
    CQBMLWriter writer(&html, &convertor);
    if (!ConvertQBML(writer, qbml, qbmlLength, kQBMLFragment | kQBMLTodoAsAttribute))
        return false;
    context.out = html.ToCString();
    return true;
}

bool PasteQBMLClipboard(CQBMLPasteContext& context, const CClipboardSnapshot& snapshot)
{
    const BYTE* data = nullptr;
    UINT size = 0;
    return CF_QBML && snapshot.GetFormatData(CF_QBML, data, size) && size != 0 &&
           PasteQBMLClipboardData(context, data, size);
}

bool AddPastedResources(IEditorPasteTarget& target, const CXMLElement& document)
{
    CQBImport import(target.GetDatabase(), 0, CString(), nullptr);
    for (const auto& node : document.GetChildren()) {
        if (!node->IsElement() || node->GetName() != u"resource")
            continue;
        CResourceData record;
        if (!import.ReadResource(static_cast<const CXMLElement*>(node.get()), record))
            continue;
        CString hash = record.hash;
        hash.MakeLower();
        const CEditorResource* entry = target.FindResource(hash);
        if (!entry || entry->notLoaded)
            target.CreateResource(record);  // one the editor cannot create is skipped
    }
    return true;
}

bool CQBMLClipboardCallback::ConvertMedia(CXMLAttributeMap& attributes, CString& html)
{
    const auto hashAttribute = attributes.find(u"hash");
    if (hashAttribute == attributes.end())
        return false;
    CString hash = hashAttribute->second;
    hash.MakeLower();
    CEditorResource* entry = m_context.target.FindResource(hash);
    if (!entry || entry->uid == 0)
        return false;
    const CString url = MakeResourceUrl(entry->uid, entry->useCounter++);
    CString type = entry->mimeType;
    if (type.IsEmpty())
        type = AttributeOr(attributes, u"type", u"");
    if (type.IsEmpty())
        type = u"application/octet-stream";
    CString fileName = entry->fileName;
    if (fileName.IsEmpty()) {
        if (CMimeTypeHelper* helper = CSingletonT<CMimeTypeHelper>::Instance())
            helper->GetDefaultFileName(fileName, type.GetString());
    }
    if (WriteResourceFragment(m_context.target.GetDatabase(), m_context.options, html, url, fileName, type,
                              entry->attachment, false))
        return true;
    html.AppendFormat(u"<img src=\"%s\" type=\"%s\" data-filename=\"%s\"", EscapeAttribute(url.View()).GetString(),
                      EscapeAttribute(type.View()).GetString(), EscapeAttribute(fileName.View()).GetString());
    const bool pdf = (CMimeTypeHelper::GetMimeTypeFlags(type.GetString()) & MIMETYPE_FLAG_PDF) != 0;
    if (!entry->attachment && !pdf) {
        for (const auto& [name, value] : attributes) {
            if (name != u"hash" && name != u"type")
                html.AppendFormat(u" %s=\"%s\"", EscapeAttribute(name.View()).GetString(),
                                  EscapeAttribute(value.View()).GetString());
        }
    }
    html += u"/>";
    return true;
}

bool CQBMLClipboardCallback::ConvertTodo(CXMLAttributeMap&, CString&, UINT& todoNumber, bool)
{
    todoNumber = ++m_context.target.TodoCounter();
    return false;
}

bool CQBMLClipboardCallback::ConvertCrypt(CXMLAttributeMap& attributes, CString&, UINT& cryptNumber,
                                          const CString& cipherText)
{
    m_context.target.RegisterCryptBlock(cipherText, AttributeOr(attributes, u"hint", u""),
                                        AttributeOr(attributes, u"cipher", u"RC2"),
                                        AttributeOr(attributes, u"length", u"64"), cryptNumber);
    return false;
}
