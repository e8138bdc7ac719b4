#include "qbclient/core/xml/XMLElement.h"

#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/xml/XMLCharClass.h"

#include <climits>
#include <cstdarg>
#include <new>
#include <utility>

namespace {

// wcstol/wcstoul in the C locale: leading white space, an optional sign and
// base-10 digits; out-of-range values are clamped. `complete` tells whether
// the text ended right after the number (an empty text counts as complete).
struct ParsedNumber {
    bool negative = false;
    unsigned long long magnitude = 0;
    bool overflow = false;
    bool complete = false;
};

ParsedNumber ParseDecimal(std::u16string_view text)
{
    ParsedNumber result;
    size_t i = 0;
    while (i < text.size() && IsCLocaleSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        result.negative = text[i++] == u'-';
    const size_t digitsAt = i;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (result.magnitude > (ULLONG_MAX - 9) / 10)
            result.overflow = true;
        else
            result.magnitude = result.magnitude * 10 + (text[i] - u'0');
    }
    // Without digits nothing was converted: the end is the start of the text.
    const bool converted = i != digitsAt;
    if (!converted)
        result.negative = false;
    result.complete = (converted ? i : 0) == text.size();
    return result;
}

LONG ToLong(const ParsedNumber& number)
{
    if (number.negative) {
        if (number.overflow || number.magnitude > static_cast<unsigned long long>(LONG_MAX) + 1)
            return INT32_MIN;
        return static_cast<LONG>(-static_cast<long long>(number.magnitude));
    }
    if (number.overflow || number.magnitude > static_cast<unsigned long long>(INT32_MAX))
        return INT32_MAX;
    return static_cast<LONG>(number.magnitude);
}

ULONG ToULong(const ParsedNumber& number)
{
    if (number.overflow || number.magnitude > UINT32_MAX)
        return UINT32_MAX;
    const auto value = static_cast<ULONG>(number.magnitude);
    // As wcstoul: a minus sign negates in unsigned arithmetic.
    return number.negative ? static_cast<ULONG>(0u - value) : value;
}

int HexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

}  // namespace

CXMLElement::CXMLElement(const char16_t* name) : m_name(name)
{
}

CXMLElement::CXMLElement(CString name) : m_name(std::move(name))
{
}

CXMLElement::CXMLElement(const CXMLElement& other) : CXMLNode(other), m_name(other.m_name), m_attributes(other.m_attributes)
{
    // Copied level by level with a work list rather than by recursion, so
    // that the depth of the tree does not matter.
    std::vector<std::pair<const CXMLElement*, CXMLElement*>> pending{{&other, this}};
    while (!pending.empty()) {
        const auto [source, target] = pending.back();
        pending.pop_back();
        for (const auto& child : source->m_children) {
            std::unique_ptr<CXMLNode> copy;
            if (child->IsElement()) {
                const auto& element = static_cast<const CXMLElement&>(*child);
                auto shallow = std::make_unique<CXMLElement>(element.m_name.GetString());
                shallow->m_name = element.m_name;
                shallow->m_attributes = element.m_attributes;
                pending.emplace_back(&element, shallow.get());
                copy = std::move(shallow);
            } else {
                copy = child->Clone();
            }
            if (copy)
                target->m_children.Append(std::move(copy));
        }
    }
}

std::unique_ptr<CXMLElement> CXMLElement::Create(const char16_t* name)
{
    if (!IsXMLName(name))
        return nullptr;
    try {
        return std::make_unique<CXMLElement>(name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CXMLNode> CXMLElement::Clone() const
{
    try {
        return std::make_unique<CXMLElement>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- Attributes

CXMLAttribute* CXMLElement::InsertAttribute(const char16_t* name, CString value)
{
    if (!IsXMLName(name))
        return nullptr;
    try {
        const auto [it, inserted] = m_attributes.try_emplace(CString(name), std::move(value));
        return inserted ? &*it : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CXMLAttribute* CXMLElement::AddAttribute(const char16_t* name)
{
    return InsertAttribute(name, CString());
}

CXMLAttribute* CXMLElement::AddAttribute(const char16_t* name, const char16_t* value)
{
    return InsertAttribute(name, CString(value));
}

CXMLAttribute* CXMLElement::AddAttribute(const char16_t* name, const CString& value)
{
    return InsertAttribute(name, value);
}

CXMLAttribute* CXMLElement::AddAttributeFormatted(const char16_t* name, const char16_t* format, ...)
{
    if (!IsXMLName(name) || m_attributes.count(CString(name)) != 0)
        return nullptr;
    CString value;
    va_list args;
    va_start(args, format);
    value.FormatV(format, args);
    va_end(args);
    return InsertAttribute(name, std::move(value));
}

bool CXMLElement::SetAttribute(const char16_t* name, const char16_t* value)
{
    if (name == nullptr)
        return false;
    const auto it = m_attributes.find(CString(name));
    if (value == nullptr || *value == 0) {
        if (it == m_attributes.end())
            return false;
        m_attributes.erase(it);
        return true;
    }
    if (it != m_attributes.end()) {
        if (it->second == value)
            return false;
        it->second = value;
        return true;
    }
    return InsertAttribute(name, CString(value)) != nullptr;
}

bool CXMLElement::SetAttributeFormatted(const char16_t* name, const char16_t* argument, const char16_t* format)
{
    if (argument == nullptr)
        return SetAttribute(name, nullptr);
    CString value;
    value.Format(format, argument);
    return SetAttribute(name, value);
}

const CString* CXMLElement::FindAttribute(const char16_t* name) const
{
    if (name == nullptr)
        return nullptr;
    const auto it = m_attributes.find(CString(name));
    return it == m_attributes.end() ? nullptr : &it->second;
}

bool CXMLElement::GetAttribute(const char16_t* name, CString& value) const
{
    const CString* found = FindAttribute(name);
    if (found == nullptr)
        return false;
    value = *found;
    return true;
}

CString CXMLElement::GetAttributeText(const char16_t* name) const
{
    const CString* found = FindAttribute(name);
    return found ? *found : CString();
}

bool CXMLElement::GetIntValue(const char16_t* name, LONG& value) const
{
    const CString* found = FindAttribute(name);
    if (found == nullptr)
        return false;
    const ParsedNumber number = ParseDecimal(found->View());
    value = ToLong(number);
    return number.complete;
}

bool CXMLElement::GetIntValue(const char16_t* name, ULONG& value) const
{
    const CString* found = FindAttribute(name);
    if (found == nullptr)
        return false;
    const ParsedNumber number = ParseDecimal(found->View());
    value = ToULong(number);
    return number.complete;
}

LONG CXMLElement::GetIntAttribute(const char16_t* name) const
{
    const CString* found = FindAttribute(name);
    return found ? ToLong(ParseDecimal(found->View())) : 0;
}

ULONG CXMLElement::GetUIntAttribute(const char16_t* name) const
{
    const CString* found = FindAttribute(name);
    return found ? ToULong(ParseDecimal(found->View())) : 0;
}

bool CXMLElement::GetColorValue(const char16_t* name, DWORD& color) const
{
    const CString* found = FindAttribute(name);
    if (found == nullptr)
        return false;
    const std::u16string_view text = found->View();
    if (text.empty() || text.front() != u'#')
        return false;
    size_t i = 1;
    DWORD channels[3] = {};
    for (DWORD& channel : channels) {
        int digits = 0;
        while (digits < 2 && i < text.size() && HexValue(text[i]) >= 0) {
            channel = channel * 16 + static_cast<DWORD>(HexValue(text[i]));
            ++i;
            ++digits;
        }
        if (digits == 0)
            return false;
    }
    color = channels[0] | (channels[1] << 8) | (channels[2] << 16);
    return true;
}

bool CXMLElement::GetGuidValue(const char16_t* name, GUID& guid) const
{
    const CString* found = FindAttribute(name);
    GUID parsed{};
    if (found == nullptr || StringToGuid(found->GetString(), parsed) == 0)
        return false;
    guid = parsed;
    return true;
}

bool CXMLElement::GetBoolValue(const char16_t* name, bool& value) const
{
    const CString* found = FindAttribute(name);
    if (found == nullptr)
        return false;
    value = *found == u"1";
    return true;
}

bool CXMLElement::HasTrueValue(const char16_t* name) const
{
    const CString* found = FindAttribute(name);
    return found != nullptr && *found == u"1";
}

// ---- Children

CXMLElement* CXMLElement::AddChildElement(CXMLNodeList& list, const char16_t* name)
{
    return static_cast<CXMLElement*>(list.Append(Create(name)));
}

CXMLContent* CXMLElement::AddText(CXMLNodeList& list, const char16_t* text)
{
    const std::u16string_view piece = text ? std::u16string_view(text) : std::u16string_view();
    try {
        CXMLNode* last = list.GetLast();
        if (last != nullptr && last->IsContent()) {
            auto* content = static_cast<CXMLContent*>(last);
            content->AppendText(piece);
            return content;
        }
        auto content = std::make_unique<CXMLContent>();
        content->AppendText(piece);
        return static_cast<CXMLContent*>(list.Append(std::move(content)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- Navigation

CXMLElement* CXMLElement::GetChildElement(const char16_t* name, size_t n) const
{
    for (const auto& child : m_children) {
        if (child->IsElementNamed(name) && n-- == 0)
            return static_cast<CXMLElement*>(child.get());
    }
    return nullptr;
}

CXMLElement* CXMLElement::GetChildElementById(const char16_t* id, size_t n) const
{
    if (id == nullptr)
        return nullptr;
    for (const auto& child : m_children) {
        if (!child->IsElement())
            continue;
        const CString* value = static_cast<const CXMLElement&>(*child).FindAttribute(u"id");
        if (value != nullptr && *value == id && n-- == 0)
            return static_cast<CXMLElement*>(child.get());
    }
    return nullptr;
}

CXMLContent* CXMLElement::GetTextNode(size_t n) const
{
    for (const auto& child : m_children) {
        if (child->IsContent() && n-- == 0)
            return static_cast<CXMLContent*>(child.get());
    }
    return nullptr;
}

bool CXMLElement::FindElements(const char16_t* name, std::vector<CXMLElement*>& found) const
{
    if (name != nullptr) {
        // Depth first in document order, with an explicit stack of the
        // children still to visit (pushed in reverse).
        std::vector<const CXMLNode*> pending;
        std::vector<const CXMLNode*> level;
        for (const auto& child : m_children)
            level.push_back(child.get());
        pending.assign(level.rbegin(), level.rend());
        while (!pending.empty()) {
            const CXMLNode* node = pending.back();
            pending.pop_back();
            if (!node->IsElement())
                continue;
            const auto* element = static_cast<const CXMLElement*>(node);
            if (element->m_name == name)
                found.push_back(const_cast<CXMLElement*>(element));
            level.clear();
            for (const auto& child : element->m_children)
                level.push_back(child.get());
            pending.insert(pending.end(), level.rbegin(), level.rend());
        }
    }
    return !found.empty();
}

bool CXMLElement::CollectText(CString& text, bool recursive, bool cdataOnly) const
{
    std::vector<const CXMLNode*> pending;
    std::vector<const CXMLNode*> level;
    for (const auto& child : m_children)
        level.push_back(child.get());
    pending.assign(level.rbegin(), level.rend());
    while (!pending.empty()) {
        const CXMLNode* node = pending.back();
        pending.pop_back();
        if (node->IsCData() || (!cdataOnly && node->IsContent())) {
            text += static_cast<const CXMLTextNode*>(node)->GetText();
        } else if (recursive && node->IsElement()) {
            level.clear();
            for (const auto& child : static_cast<const CXMLElement*>(node)->m_children)
                level.push_back(child.get());
            pending.insert(pending.end(), level.rbegin(), level.rend());
        }
    }
    return !text.IsEmpty();
}

bool CXMLElement::GetText(CString& text, bool recursive) const
{
    return CollectText(text, recursive, false);
}

bool CXMLElement::GetCDataText(CString& text, bool recursive) const
{
    return CollectText(text, recursive, true);
}

bool CXMLElement::GetChildText(const char16_t* name, size_t n, CString& text) const
{
    const CXMLElement* child = GetChildElement(name, n);
    return child != nullptr && child->GetText(text, false);
}

void CXMLElement::ReorderChildren(const char16_t* const* names, size_t count)
{
    if (names == nullptr || m_children.GetCount() < 2)
        return;
    CXMLNodeList::Container taken;
    for (size_t i = 0; i < count && names[i] != nullptr; ++i) {
        auto& nodes = m_children.m_nodes;
        for (auto it = nodes.begin(); it != nodes.end();) {
            auto next = std::next(it);
            if ((*it)->IsElementNamed(names[i]))
                taken.splice(taken.end(), nodes, it);
            it = next;
        }
    }
    m_children.m_nodes.splice(m_children.m_nodes.end(), taken);
}
