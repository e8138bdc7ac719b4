#include "qbclient/core/xml/XMLDocumentLoader.h"

#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLParser.h"

#include <new>

namespace {

// The writer's indentation: one LF followed only by TABs.
bool IsIndentation(std::u16string_view text)
{
    if (text.empty() || text.front() != u'\n')
        return false;
    return text.find_first_not_of(u'\t', 1) == std::u16string_view::npos;
}

}  // namespace

CXMLDocumentLoader::CXMLDocumentLoader(CXMLDocument& document, DWORD flags)
    : m_document(document), m_flags(flags)
{
}

bool CXMLDocumentLoader::Fail(int code, const CString& text)
{
    m_document.SetError(code, text);
    return false;
}

CXMLNodeList* CXMLDocumentLoader::GetTargetList()
{
    if (m_openElements.empty())
        return &m_document.GetNodes();
    CXMLElement* top = m_openElements.back();
    return top ? &top->GetChildren() : nullptr;
}

bool CXMLDocumentLoader::IsRootClosed() const
{
    return m_document.GetRoot() != nullptr && m_openElements.empty();
}

bool CXMLDocumentLoader::OnStartElement(CXMLParser& parser)
{
    const std::u16string_view name = parser.GetToken();
    if (m_openElements.size() >= kXMLMaxNestingDepth)
        return Fail(XML_ERROR_INVALID_DOC, u"nesting too deep: " + CString(name));
    CXMLElement* top = m_openElements.empty() ? nullptr : m_openElements.back();
    if (top != nullptr && (m_flags & kXMLLoadRootOnly))
        return Fail(XML_ERROR_CANCELLED, CString(name));
    if (top == nullptr && m_document.GetRoot() != nullptr)
        return Fail(XML_ERROR_INVALID_DOC, CString(name));
    try {
        auto element = std::make_unique<CXMLElement>(CString(name));
        CXMLElement* added = element.get();
        if (top != nullptr) {
            if (top->GetChildren().Append(std::move(element)) == nullptr)
                return Fail(XML_ERROR_NO_MEMORY, CString(name));
        } else {
            m_document.SetRoot(std::move(element));
        }
        m_openElements.push_back(added);
    } catch (const std::bad_alloc&) {
        return Fail(XML_ERROR_NO_MEMORY, CString(name));
    }
    return true;
}

bool CXMLDocumentLoader::OnEndElement(CXMLParser& parser)
{
    const std::u16string_view name = parser.GetToken();
    CXMLElement* top = m_openElements.empty() ? nullptr : m_openElements.back();
    if (top != nullptr && top->GetName().View() == name) {
        m_openElements.pop_back();
        return true;
    }
    m_document.SetError(XML_ERROR_INVALID_DOC, CString(name));
    return (m_flags & kXMLLoadTolerateMismatch) != 0;
}

bool CXMLDocumentLoader::OnAttributeName(CXMLParser& parser)
{
    m_pendingAttribute = nullptr;
    if (m_openElements.empty())
        return Fail(XML_ERROR_INVALID_DOC, CString(parser.GetToken()));
    CXMLElement* top = m_openElements.back();
    if (top == nullptr)
        return true;  // the element's content, attributes included, is not kept
    // The parser's names are XML names, so an add fails only for a name
    // already present or for want of memory.
    m_pendingAttribute = top->AddAttribute(parser.GetTokenText());
    if (m_pendingAttribute != nullptr)
        return true;
    const CString name(parser.GetToken());
    if (top->GetAttributes().count(name) != 0)
        return Fail(XML_ERROR_DUPLICATE_ATTR, name);
    return Fail(XML_ERROR_NO_MEMORY, name);
}

bool CXMLDocumentLoader::OnAttributeValue(CXMLParser& parser)
{
    if (m_pendingAttribute != nullptr) {
        try {
            m_pendingAttribute->second = CString(parser.GetToken());
        } catch (const std::bad_alloc&) {
            return Fail(XML_ERROR_NO_MEMORY, m_pendingAttribute->first);
        }
        m_pendingAttribute = nullptr;
    }
    return true;
}

bool CXMLDocumentLoader::OnText(CXMLParser& parser)
{
    const std::u16string_view text = parser.GetToken();
    if ((m_flags & kXMLLoadDropIndentation) && IsIndentation(text))
        return true;
    CXMLNodeList* target = GetTargetList();
    if (IsRootClosed() || target == nullptr)
        return true;
    if (CXMLElement::AddText(*target, parser.GetTokenText()) == nullptr)
        return Fail(XML_ERROR_NO_MEMORY, u"root content");
    return true;
}

bool CXMLDocumentLoader::OnComment(CXMLParser& parser)
{
    CXMLNodeList* target = GetTargetList();
    if ((m_flags & kXMLLoadNoComments) || IsRootClosed() || target == nullptr)
        return true;
    return target->AddComment(parser.GetTokenText()) != nullptr || Fail(XML_ERROR_NO_MEMORY, u"root comment");
}

bool CXMLDocumentLoader::OnCData(CXMLParser& parser)
{
    CXMLNodeList* target = GetTargetList();
    if ((m_flags & kXMLLoadNoCData) || IsRootClosed() || target == nullptr)
        return true;
    return target->AddCData(parser.GetTokenText()) != nullptr || Fail(XML_ERROR_NO_MEMORY, u"root CDATA");
}

bool CXMLDocumentLoader::OnPITarget(CXMLParser& parser)
{
    CXMLNodeList* target = GetTargetList();
    m_pinstrDropped = (m_flags & kXMLLoadNoPInstrs) || IsRootClosed() || target == nullptr;
    if (m_pinstrDropped)
        return true;
    return target->AddPInstr(parser.GetTokenText(), nullptr) != nullptr || Fail(XML_ERROR_NO_MEMORY, u"root PInstr");
}

bool CXMLDocumentLoader::OnPIData(CXMLParser& parser)
{
    if ((m_flags & kXMLLoadNoPInstrs) || m_pinstrDropped)
        return true;
    CXMLNodeList* target = GetTargetList();
    CXMLNode* last = target ? target->GetLast() : nullptr;
    if (last == nullptr || !last->IsPInstr())
        return true;
    try {
        static_cast<CXMLPInstr*>(last)->SetData(CString(parser.GetToken()));
    } catch (const std::bad_alloc&) {
        return Fail(XML_ERROR_NO_MEMORY, u"root PInstr");
    }
    return true;
}

bool CXMLDocumentLoader::OnDocType(CXMLParser& parser)
{
    if (m_flags & kXMLLoadNoDocType)
        return true;
    return m_document.GetNodes().AddDocType(parser.GetTokenText()) != nullptr ||
           Fail(XML_ERROR_NO_MEMORY, u"root DocType");
}

bool CXMLDocumentLoader::OnNewLine(CXMLParser&)
{
    m_document.AddLine();
    return true;
}

bool CXMLDocumentLoader::CheckComplete()
{
    if (m_document.GetRoot() == nullptr)
        return Fail(XML_ERROR_INVALID_DOC, u"no root element");
    if (!m_openElements.empty()) {
        CString path;
        for (const CXMLElement* element : m_openElements) {
            if (!path.IsEmpty())
                path += u' ';
            path += u'/';
            if (element != nullptr)
                path += element->GetName();
        }
        return Fail(XML_ERROR_INCOMPLETE_DOC, path);
    }
    return m_document.GetErrorCode() == XML_ERROR_NONE;
}
