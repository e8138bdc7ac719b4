#include "qbclient/core/xml/XMLNode.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLFileStream.h"
#include "qbclient/core/xml/XMLWriter.h"

#include <new>
#include <vector>

namespace {

// Makes a node, or null when memory ran out (the tree's operations report
// that by their result instead of throwing).
template <class T, class... Args>
std::unique_ptr<T> MakeNode(Args&&... args)
{
    try {
        return std::make_unique<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A new node of a text-bearing kind holding a copy of `text`.
template <class T>
std::unique_ptr<CXMLNode> CloneWithText(const CString& text)
{
    try {
        auto node = std::make_unique<T>(nullptr);
        node->SetText(text);
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// ---- CXMLNode

bool CXMLNode::Write(CBuffer& buffer, DWORD flags, int level) const
{
    CXMLBufferOutput output(buffer);
    return Write(output, flags, level);
}

bool CXMLNode::Write(IXMLStream& stream, DWORD flags, int level) const
{
    CXMLStreamOutput output(stream);
    return Write(output, flags, level);
}

bool CXMLNode::SaveToFile(const CString& path, DWORD flags, int level) const
{
    return SaveXMLFile(path, [&](IXMLTextOutput& output) { Write(output, flags, level); });
}

const CString& CXMLNode::GetName() const
{
    static const CString kNoName;
    return kNoName;
}

bool CXMLNode::IsElementNamed(const char16_t* name) const
{
    return name != nullptr && IsElement() && GetName() == name;
}

// ---- CXMLNodeList

CXMLNodeList::~CXMLNodeList()
{
    Clear();
}

void CXMLNodeList::Clear()
{
    // Each element's children are spliced in ahead of the rest before the
    // element is deleted, so that no destructor recurses into a subtree and
    // no work list has to be allocated: the nodes go in document order.
    while (!m_nodes.empty()) {
        std::unique_ptr<CXMLNode> node = std::move(m_nodes.front());
        m_nodes.pop_front();
        if (node->IsElement())
            m_nodes.splice(m_nodes.begin(), static_cast<CXMLElement&>(*node).GetChildren().m_nodes);
    }
}

CXMLNode* CXMLNodeList::Append(std::unique_ptr<CXMLNode> node)
{
    if (!node)
        return nullptr;
    try {
        m_nodes.push_back(std::move(node));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return m_nodes.back().get();
}

std::unique_ptr<CXMLNode> CXMLNodeList::Detach(const CXMLNode* node)
{
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->get() == node) {
            std::unique_ptr<CXMLNode> detached = std::move(*it);
            m_nodes.erase(it);
            return detached;
        }
    }
    return nullptr;
}

bool CXMLNodeList::InsertBefore(std::unique_ptr<CXMLNode> node, const CXMLNode* existing)
{
    if (!node)
        return false;
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->get() == existing) {
            m_nodes.insert(it, std::move(node));
            return true;
        }
    }
    return false;
}

bool CXMLNodeList::RemoveAndDelete(const CXMLNode* node)
{
    return Detach(node) != nullptr;
}

CXMLContent* CXMLNodeList::AddContentProvider(CXMLContentProviderDelegate* provider)
{
    auto node = MakeNode<CXMLContent>();
    if (!node)
        return nullptr;
    node->SetContentProvider(provider);
    return static_cast<CXMLContent*>(Append(std::move(node)));
}

CXMLComment* CXMLNodeList::AddComment(const char16_t* text)
{
    return static_cast<CXMLComment*>(Append(MakeNode<CXMLComment>(text)));
}

CXMLCData* CXMLNodeList::AddCData(const char16_t* text)
{
    return static_cast<CXMLCData*>(Append(MakeNode<CXMLCData>(text)));
}

CXMLDocType* CXMLNodeList::AddDocType(const char16_t* text)
{
    return static_cast<CXMLDocType*>(Append(MakeNode<CXMLDocType>(text)));
}

CXMLPInstr* CXMLNodeList::AddPInstr(const char16_t* target, const char16_t* data)
{
    return static_cast<CXMLPInstr*>(Append(MakeNode<CXMLPInstr>(target, data)));
}

void CXMLNodeList::CopyFrom(const CXMLNodeList& source, bool clearFirst)
{
    if (clearFirst)
        Clear();
    for (const auto& node : source)
        Append(node->Clone());
}

void CXMLNodeList::TakeAll(CXMLNodeList& source, bool clearFirst)
{
    if (&source == this)
        return;
    if (clearFirst)
        Clear();
    m_nodes.splice(m_nodes.end(), source.m_nodes);
}

void DeletePtrList(CXMLNodeList& list)
{
    list.Clear();
}

// ---- Text-bearing kinds

std::unique_ptr<CXMLNode> CXMLContent::Clone() const
{
    return CloneWithText<CXMLContent>(m_text);
}

std::unique_ptr<CXMLNode> CXMLComment::Clone() const
{
    return CloneWithText<CXMLComment>(m_text);
}

std::unique_ptr<CXMLNode> CXMLCData::Clone() const
{
    return CloneWithText<CXMLCData>(m_text);
}

std::unique_ptr<CXMLNode> CXMLDocType::Clone() const
{
    return CloneWithText<CXMLDocType>(m_text);
}

std::unique_ptr<CXMLNode> CXMLPInstr::Clone() const
{
    try {
        auto node = std::make_unique<CXMLPInstr>(nullptr, nullptr);
        node->m_target = m_target;
        node->m_data = m_data;
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
