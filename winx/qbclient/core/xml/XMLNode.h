#pragma once
// The nodes of the XML tree: the abstract CXMLNode, the owning node list, and
// the five kinds besides the element (XMLElement.h): text, comment,
// processing instruction, document type and CDATA section.
//
// Text nodes hold their text resolved: what the reader delivers after
// references are replaced ("a < b", not "a &lt; b"). Escaping happens only
// when the tree is written, so a text is never escaped twice and callers
// never see entity references.
//
// The tree is plain data: no parent pointers, no locking; one thread builds
// or changes a document at a time. A node list owns its nodes, and deleting a
// node deletes its subtree (without recursion, so a deep tree cannot exhaust
// the stack when it goes).

#include "qbclient/core/buffers/SmallBlockPool.h"
#include "qbclient/core/lifetime/RefCount.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <list>
#include <memory>
#include <string_view>

class CBuffer;
class CXMLCData;
class CXMLComment;
class CXMLContent;
class CXMLDocType;
class CXMLElement;
class CXMLPInstr;
class IXMLStream;
class IXMLTextOutput;

// Nodes are many and small in a document read from text: they come from the
// small block pool rather than the heap.
class CXMLNode : public CSmallBlockPooled {
public:
    virtual ~CXMLNode() = default;

    // Exactly one of these is true for each kind.
    virtual bool IsElement() const { return false; }
    virtual bool IsContent() const { return false; }
    virtual bool IsComment() const { return false; }
    virtual bool IsPInstr() const { return false; }
    virtual bool IsDocType() const { return false; }
    virtual bool IsCData() const { return false; }

    // A new node of the same kind (deep for elements); null when memory ran out.
    virtual std::unique_ptr<CXMLNode> Clone() const = 0;

    // Writes the node as text (XMLWriter.h has the flags). `level` is the
    // indentation level, 0 for the root. The result tells whether the output
    // ended with a line end, which the next sibling needs to know.
    virtual bool Write(IXMLTextOutput& output, DWORD flags, int level) const = 0;
    // Appends the node to a CBuffer as UTF-16 text.
    bool Write(CBuffer& buffer, DWORD flags, int level) const;
    // Writes the node to a stream (a file stream writes UTF-8).
    bool Write(IXMLStream& stream, DWORD flags, int level) const;
    // Creates or replaces the file with the node written as UTF-8. False
    // when the file cannot be written; the file is then left as it was.
    bool SaveToFile(const CString& path, DWORD flags, int level) const;

    // The element's name; empty for the other kinds.
    virtual const CString& GetName() const;
    // An element whose name equals `name` exactly (false for null).
    bool IsElementNamed(const char16_t* name) const;
};

// The source of a text too large to keep in the tree (a resource body of an
// export). A text node with a provider writes its own text, then the
// provider's, read in pieces. Reference-counted: the node holds one reference.
class CXMLContentProviderDelegate : public CRefCount<CXMLContentProviderDelegate> {
public:
    // Fills up to `capacity` units; the count written, 0 at the end.
    virtual size_t Read(char16_t* buffer, size_t capacity) = 0;
    // Starts again from the beginning.
    virtual void Reset() = 0;

    // Whether the text is ASCII that stands in mark-up as it is (base64 and
    // its line ends): the writer then takes it through ReadAscii and hands
    // it on unescaped, without a UTF-16 form, instead of calling Read.
    virtual bool IsRawAscii() const { return false; }
    // Fills up to `capacity` bytes of that text; the count written, 0 at
    // the end.
    virtual size_t ReadAscii(char* /*buffer*/, size_t /*capacity*/) { return 0; }
};

// The children of an element, or the top-level nodes of a document: owned
// nodes in document order.
class CXMLNodeList {
public:
    using Container = std::list<std::unique_ptr<CXMLNode>>;

    CXMLNodeList() = default;
    ~CXMLNodeList();
    CXMLNodeList(const CXMLNodeList&) = delete;
    CXMLNodeList& operator=(const CXMLNodeList&) = delete;

    Container::const_iterator begin() const { return m_nodes.begin(); }
    Container::const_iterator end() const { return m_nodes.end(); }
    size_t GetCount() const { return m_nodes.size(); }
    bool IsEmpty() const { return m_nodes.empty(); }
    CXMLNode* GetFirst() const { return m_nodes.empty() ? nullptr : m_nodes.front().get(); }
    CXMLNode* GetLast() const { return m_nodes.empty() ? nullptr : m_nodes.back().get(); }

    // Appends a node and returns it; the list owns it afterwards.
    CXMLNode* Append(std::unique_ptr<CXMLNode> node);
    // Takes a node out of the list and hands it over; null when it is not here.
    std::unique_ptr<CXMLNode> Detach(const CXMLNode* node);
    // Inserts a node just before `existing`, which must be in this list; the
    // list owns it afterwards. False (and `node` is deleted) otherwise.
    bool InsertBefore(std::unique_ptr<CXMLNode> node, const CXMLNode* existing);
    // Unlinks the node from the list and deletes it; false when it is not here.
    bool RemoveAndDelete(const CXMLNode* node);
    // Deletes every node.
    void Clear();

    // New nodes at the end, holding copies of the texts (null counts as
    // empty); null when memory ran out.
    // A text node with empty text and the provider (one reference taken).
    CXMLContent* AddContentProvider(CXMLContentProviderDelegate* provider);
    CXMLComment* AddComment(const char16_t* text);
    CXMLCData* AddCData(const char16_t* text);
    CXMLDocType* AddDocType(const char16_t* text);
    CXMLPInstr* AddPInstr(const char16_t* target, const char16_t* data);

    // Optionally deletes this list's nodes, then appends a clone of each
    // node of `source` in order (a node whose clone fails is skipped).
    void CopyFrom(const CXMLNodeList& source, bool clearFirst);
    // Optionally deletes this list's nodes, then moves every node of
    // `source` to the end of this list, leaving `source` empty.
    void TakeAll(CXMLNodeList& source, bool clearFirst);

private:
    friend class CXMLElement;
    Container m_nodes;
};

// Deletes every node of the list.
void DeletePtrList(CXMLNodeList& list);

// The common part of the kinds that hold one text.
class CXMLTextNode : public CXMLNode {
public:
    const CString& GetText() const { return m_text; }
    void SetText(const CString& text) { m_text = text; }
    void AppendText(std::u16string_view text) { m_text.Append(text.data(), static_cast<int>(text.size())); }

protected:
    explicit CXMLTextNode(const char16_t* text) : m_text(text) {}
    CString m_text;
};

// Character data, references resolved.
class CXMLContent : public CXMLTextNode {
public:
    explicit CXMLContent(const char16_t* text = nullptr) : CXMLTextNode(text) {}

    bool IsContent() const override { return true; }
    // Copies the text but not the provider.
    std::unique_ptr<CXMLNode> Clone() const override;
    bool Write(IXMLTextOutput& output, DWORD flags, int level) const override;
    using CXMLNode::Write;

    CXMLContentProviderDelegate* GetContentProvider() const { return m_provider.Get(); }
    // Takes a reference to `provider` (may be null) and drops the old one.
    void SetContentProvider(CXMLContentProviderDelegate* provider) { m_provider = CRefCountPtr(provider); }

private:
    CRefCountPtr<CXMLContentProviderDelegate> m_provider;
};

class CXMLComment : public CXMLTextNode {
public:
    explicit CXMLComment(const char16_t* text) : CXMLTextNode(text) {}
    bool IsComment() const override { return true; }
    std::unique_ptr<CXMLNode> Clone() const override;
    bool Write(IXMLTextOutput& output, DWORD flags, int level) const override;
    using CXMLNode::Write;
};

// A CDATA section's content.
class CXMLCData : public CXMLTextNode {
public:
    explicit CXMLCData(const char16_t* text) : CXMLTextNode(text) {}
    bool IsCData() const override { return true; }
    std::unique_ptr<CXMLNode> Clone() const override;
    bool Write(IXMLTextOutput& output, DWORD flags, int level) const override;
    using CXMLNode::Write;
};

// The document type declaration: its text after "<!DOCTYPE", trimmed.
class CXMLDocType : public CXMLTextNode {
public:
    explicit CXMLDocType(const char16_t* text) : CXMLTextNode(text) {}
    bool IsDocType() const override { return true; }
    std::unique_ptr<CXMLNode> Clone() const override;
    bool Write(IXMLTextOutput& output, DWORD flags, int level) const override;
    using CXMLNode::Write;
};

// A processing instruction, the XML declaration included.
class CXMLPInstr : public CXMLNode {
public:
    CXMLPInstr(const char16_t* target, const char16_t* data) : m_target(target), m_data(data) {}

    bool IsPInstr() const override { return true; }
    std::unique_ptr<CXMLNode> Clone() const override;
    bool Write(IXMLTextOutput& output, DWORD flags, int level) const override;
    using CXMLNode::Write;

    const CString& GetTarget() const { return m_target; }
    const CString& GetData() const { return m_data; }
    void SetData(const CString& data) { m_data = data; }

private:
    CString m_target;
    CString m_data;
};
