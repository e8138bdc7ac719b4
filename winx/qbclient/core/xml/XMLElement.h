#pragma once
// CXMLElement: an element of the XML tree, with its attributes and children.
//
// Attributes are kept in the ordinal order of their names' UTF-16 units
// (case-sensitive), which is also the order in which they are written; the
// order of the source document is not kept. Names are unique.
//
// Numbers in attribute values are read in the C locale, whatever the user's
// locale.

#include "qbclient/core/xml/XMLNode.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <memory>
#include <vector>

using CXMLAttributeMap = std::map<CString, CString>;
// A name and its value.
using CXMLAttribute = CXMLAttributeMap::value_type;

class CXMLElement : public CXMLNode {
public:
    // An element with that name, no attributes and no children; the name is
    // not checked (Create checks it).
    explicit CXMLElement(const char16_t* name);
    explicit CXMLElement(CString name);
    // A deep copy: name, attributes and a clone of every child.
    CXMLElement(const CXMLElement& other);
    CXMLElement& operator=(const CXMLElement&) = delete;

    // A new element, or null when `name` is not an XML name.
    static std::unique_ptr<CXMLElement> Create(const char16_t* name);

    bool IsElement() const override { return true; }
    std::unique_ptr<CXMLNode> Clone() const override;
    bool Write(IXMLTextOutput& output, DWORD flags, int level) const override;
    using CXMLNode::Write;
    const CString& GetName() const override { return m_name; }

    // ---- Attributes
    // Each add checks the name (IsXMLName) and returns null, changing
    // nothing, for an invalid name or a name already present.
    CXMLAttribute* AddAttribute(const char16_t* name);
    CXMLAttribute* AddAttribute(const char16_t* name, const char16_t* value);
    CXMLAttribute* AddAttribute(const char16_t* name, const CString& value);
    // The value printf-formatted (numbers in the C locale).
    CXMLAttribute* AddAttributeFormatted(const char16_t* name, const char16_t* format, ...);

    // Null or empty value: removes the attribute (true when it existed).
    // The value it already has: false, nothing changes. Otherwise the value
    // is replaced or the attribute added (true).
    bool SetAttribute(const char16_t* name, const char16_t* value);
    // Null argument: removes as SetAttribute; otherwise the value is
    // `format` applied to the one text argument.
    bool SetAttributeFormatted(const char16_t* name, const char16_t* argument, const char16_t* format);

    // True and a copy of the value when present; `value` untouched otherwise.
    bool GetAttribute(const char16_t* name, CString& value) const;
    // The value, or the empty string when absent.
    CString GetAttributeText(const char16_t* name) const;
    // When present: `value` gets the base-10 number (leading white space and
    // a sign accepted, out-of-range values clamped), and the result tells
    // whether the whole value was a number (an empty value gives true and
    // 0). False when absent.
    bool GetIntValue(const char16_t* name, LONG& value) const;
    bool GetIntValue(const char16_t* name, ULONG& value) const;
    // The number as far as it goes; 0 when absent.
    LONG GetIntAttribute(const char16_t* name) const;
    ULONG GetUIntAttribute(const char16_t* name) const;
    // "#rrggbb" (hexadecimal, one or two digits per field): true and the
    // colour with red in the low byte, then green, then blue.
    bool GetColorValue(const char16_t* name, DWORD& color) const;
    // A GUID text with or without braces.
    bool GetGuidValue(const char16_t* name, GUID& guid) const;
    // True when present; `value` is whether the text is exactly "1".
    bool GetBoolValue(const char16_t* name, bool& value) const;
    // Present and exactly "1".
    bool HasTrueValue(const char16_t* name) const;

    const CXMLAttributeMap& GetAttributes() const { return m_attributes; }

    // ---- Children
    CXMLNodeList& GetChildren() { return m_children; }
    const CXMLNodeList& GetChildren() const { return m_children; }

    // A new element at the end of `list`; null when the name is not an XML name.
    static CXMLElement* AddChildElement(CXMLNodeList& list, const char16_t* name);
    // Appends text at the end of `list`: merged into the last node when that
    // is a text node, else as a new text node. Returns the text node.
    static CXMLContent* AddText(CXMLNodeList& list, const char16_t* text);
    // The same on this element's children.
    CXMLElement* AddChildElement(const char16_t* name) { return AddChildElement(m_children, name); }
    CXMLContent* AddText(const char16_t* text) { return AddText(m_children, text); }

    // ---- Navigation (names compared exactly; null names find nothing)
    // The n-th (from 0) child element with that name.
    CXMLElement* GetChildElement(const char16_t* name, size_t n = 0) const;
    // The n-th child element whose "id" attribute equals `id`.
    CXMLElement* GetChildElementById(const char16_t* id, size_t n = 0) const;
    // The n-th child text node.
    CXMLContent* GetTextNode(size_t n = 0) const;
    // Appends every descendant element with that name in document order,
    // parent before its descendants; true when `found` is not empty afterwards.
    bool FindElements(const char16_t* name, std::vector<CXMLElement*>& found) const;
    // Appends the text of the child text nodes and CDATA sections in order,
    // and with `recursive` that of child elements the same way; true when
    // `text` is not empty afterwards.
    bool GetText(CString& text, bool recursive) const;
    // As GetText, CDATA sections only.
    bool GetCDataText(CString& text, bool recursive) const;
    // GetText (not recursive) of the n-th child element with that name.
    bool GetChildText(const char16_t* name, size_t n, CString& text) const;
    // For each name in order (up to `count` names or a null entry), the child
    // elements of that name are taken out in document order and then
    // appended in the order taken; other children keep their order ahead of
    // them. Nothing happens with fewer than two children.
    void ReorderChildren(const char16_t* const* names, size_t count);

private:
    const CString* FindAttribute(const char16_t* name) const;
    CXMLAttribute* InsertAttribute(const char16_t* name, CString value);
    bool CollectText(CString& text, bool recursive, bool cdataOnly) const;

    CString m_name;
    CXMLAttributeMap m_attributes;
    CXMLNodeList m_children;
};
