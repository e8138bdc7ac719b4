#include "qbclient/markup/HtmlToQbml.h"

#include "qbclient/markup/HtmlTidy.h"
#include "qbclient/markup/MergeAdjacentTextNodes.h"
#include "qbclient/markup/QBMLValidator.h"
#include "qbclient/markup/UrlCheck.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLWriter.h"

#include <climits>
#include <cstring>
#include <utility>

namespace {

// The XHTML reader's flags: no document type, attribute values as written.
constexpr DWORD kXhtmlLoadFlags = kXMLLoadNoDocType | kXMLKeepAttributeSpace;

constexpr char16_t kCheckPrefix[] = u"qb-resource://database/check";       // 28 units
constexpr char16_t kCryptPrefix[] = u"qb-resource://database/pprotect:";   // 32 units

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool IsXmlSpace(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

bool IsWhiteSpaceText(const CXMLNode& node)
{
    if (!node.IsContent()) {
        return false;
    }
    for (char16_t c : static_cast<const CXMLContent&>(node).GetText().View()) {
        if (!IsXmlSpace(c)) {
            return false;
        }
    }
    return true;
}

// The space-separated words of the `class` attribute.
std::vector<std::u16string> ClassesOf(const CXMLElement& element)
{
    std::vector<std::u16string> classes;
    const CString text = element.GetAttributeText(u"class");
    const std::u16string_view view = text.View();
    std::size_t at = 0;
    while (at < view.size()) {
        const std::size_t end = std::min(view.find(u' ', at), view.size());
        if (end > at) {
            classes.emplace_back(view.substr(at, end - at));
        }
        at = end + 1;
    }
    return classes;
}

bool HasClass(const std::vector<std::u16string>& classes, std::u16string_view name)
{
    for (const std::u16string& word : classes) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

// The element's attribute names, so that the attributes can change while
// they are visited.
std::vector<CString> AttributeNames(const CXMLElement& element)
{
    std::vector<CString> names;
    names.reserve(element.GetAttributes().size());
    for (const auto& attribute : element.GetAttributes()) {
        names.push_back(attribute.first);
    }
    return names;
}

void RemoveAllAttributes(CXMLElement& element)
{
    for (const CString& name : AttributeNames(element)) {
        element.SetAttribute(name, nullptr);
    }
}

// Removes every `property` declaration that a semicolon ends, with the
// spaces after it; one without a semicolon stays.
void RemoveStyleDeclaration(std::u16string& style, std::u16string_view property)
{
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = style.find(property, from);
        if (at == std::u16string::npos) {
            return;
        }
        const std::size_t semicolon = style.find(u';', at + property.size());
        if (semicolon == std::u16string::npos) {
            return;
        }
        std::size_t end = semicolon + 1;
        while (end < style.size() && style[end] == u' ') {
            ++end;
        }
        style.erase(at, end - at);
        from = at;
    }
}

// The number after the encrypted-block prefix, read as the C library's
// unsigned conversion reads it (leading white space and a sign accepted,
// out-of-range values clamped to the largest 32-bit value). False when
// characters are left after the number; an empty text reads as 0.
bool ParseBlockIndex(std::u16string_view text, UINT& index)
{
    std::size_t at = 0;
    while (at < text.size() && (IsXmlSpace(text[at]) || text[at] == u'\v' || text[at] == u'\f')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    const std::size_t digitsStart = at;
    unsigned long long value = 0;
    bool overflow = false;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + static_cast<unsigned>(text[at] - u'0');
        if (value > UINT_MAX) {
            overflow = true;
            value = UINT_MAX;
        }
    }
    if (at == digitsStart) {
        index = 0;
        return text.empty();  // no number: everything is left over, unless there was nothing
    }
    if (at != text.size()) {
        return false;
    }
    index = overflow ? UINT_MAX : (negative ? static_cast<UINT>(0u - static_cast<UINT>(value)) : static_cast<UINT>(value));
    return true;
}

// Tidy writes a character reference such as "&#1;" as the character itself,
// which XML cannot hold and the reader refuses; such characters (the C0
// controls but TAB, LF and CR, U+FFFE and U+FFFF) become spaces, as they
// would in the note's text.
void ReplaceNonXmlCharacters(std::vector<unsigned char>& utf8)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i, ++out) {
        const unsigned char byte = utf8[i];
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            utf8[out] = ' ';
        } else if (byte == 0xEF && i + 2 < utf8.size() && utf8[i + 1] == 0xBF &&
                   (utf8[i + 2] == 0xBE || utf8[i + 2] == 0xBF)) {
            utf8[out] = ' ';
            i += 2;
        } else {
            utf8[out] = byte;
        }
    }
    utf8.resize(out);
}

// What a post-pass does with a node of a child list.
enum class PassFate { Keep, Delete, Unwrap };

// Rebuilds a child list node by node: `decide` may delete a node or replace
// it by its children, which are then decided in turn in the same list.
// Kept elements are descended into when `descend` says so, children first
// when `childrenFirst` is set. The depth of the recursion is that of the tree,
// which the XML reader has bounded.
template <class Decide>
void RebuildChildren(CXMLNodeList& list, Decide& decide, bool childrenFirst)
{
    CXMLNodeList pending;
    pending.TakeAll(list, false);
    while (CXMLNode* first = pending.GetFirst()) {
        std::unique_ptr<CXMLNode> node = pending.Detach(first);
        if (childrenFirst && node->IsElement()) {
            RebuildChildren(static_cast<CXMLElement&>(*node).GetChildren(), decide, childrenFirst);
        }
        switch (decide(*node)) {
        case PassFate::Delete:
            break;
        case PassFate::Unwrap: {
            CXMLNodeList children;
            children.TakeAll(static_cast<CXMLElement&>(*node).GetChildren(), false);
            children.TakeAll(pending, false);
            pending.TakeAll(children, false);
            break;
        }
        case PassFate::Keep:
            if (!childrenFirst && node->IsElement()) {
                RebuildChildren(static_cast<CXMLElement&>(*node).GetChildren(), decide, childrenFirst);
            }
            list.Append(std::move(node));
            break;
        }
    }
}

// Unwraps `name` elements without attributes that hold nothing but white
// space and elements of the same name.
void CollapseWrappers(CXMLElement& root, const char16_t* name)
{
    auto decide = [name](const CXMLNode& node) {
        if (!node.IsElementNamed(name)) {
            return PassFate::Keep;
        }
        const auto& element = static_cast<const CXMLElement&>(node);
        if (!element.GetAttributes().empty()) {
            return PassFate::Keep;
        }
        for (const auto& child : element.GetChildren()) {
            if (!IsWhiteSpaceText(*child) && !child->IsElementNamed(name)) {
                return PassFate::Keep;
            }
        }
        return PassFate::Unwrap;
    };
    RebuildChildren(root.GetChildren(), decide, false);
}

// Deletes `div`s without `style` that hold nothing but white space.
void RemoveEmptyDivs(CXMLElement& root)
{
    auto decide = [](const CXMLNode& node) {
        if (!node.IsElementNamed(u"div")) {
            return PassFate::Keep;
        }
        const auto& element = static_cast<const CXMLElement&>(node);
        CString style;
        if (element.GetAttribute(u"style", style)) {
            return PassFate::Keep;
        }
        for (const auto& child : element.GetChildren()) {
            if (!IsWhiteSpaceText(*child)) {
                return PassFate::Keep;
            }
        }
        return PassFate::Delete;
    };
    RebuildChildren(root.GetChildren(), decide, true);
}

// Deletes text nodes that are a single line feed.
void RemoveLineFeedTexts(CXMLElement& root)
{
    auto decide = [](const CXMLNode& node) {
        if (node.IsContent() && static_cast<const CXMLContent&>(node).GetText().View() == u"\n") {
            return PassFate::Delete;
        }
        return PassFate::Keep;
    };
    RebuildChildren(root.GetChildren(), decide, false);
}

// Removes one CR or LF at the start of the first text child and at the end
// of the last.
void TrimLineBreaks(CXMLElement& note)
{
    auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
    CXMLNode* first = note.GetChildren().GetFirst();
    if (first && first->IsContent()) {
        auto& text = static_cast<CXMLContent&>(*first);
        const std::u16string_view view = text.GetText().View();
        if (!view.empty() && isBreak(view.front())) {
            text.SetText(CString(std::u16string(view.substr(1))));
        }
    }
    CXMLNode* last = note.GetChildren().GetLast();
    if (last && last->IsContent()) {
        auto& text = static_cast<CXMLContent&>(*last);
        const std::u16string_view view = text.GetText().View();
        if (!view.empty() && isBreak(view.back())) {
            text.SetText(CString(std::u16string(view.substr(0, view.size() - 1))));
        }
    }
}

}  // namespace

// ---- The default callback

void CHTMLConvertorCallback::ReportMessage(CHTMLConvertor& convertor, int source, const CString& text)
{
    if (source == kValidationMessage) {
        qb::ProcessLogger().Warning(u"CHTMLConvertor: %s (base \"%s\", title \"%s\")", text.GetString(),
                                    convertor.GetBaseHref().GetString(), convertor.GetTitle().GetString());
    }
}

int CHTMLConvertorCallback::HandleExternalResource(const CString&, CString&, CString&)
{
    return kKeep;
}

int CHTMLConvertorCallback::GetCryptBlock(UINT, CString&, CString&, CString&, CString&)
{
    return kDrop;
}

int CHTMLConvertorCallback::HandleObjectResource(const CString&, CString&, CString&)
{
    return 0;
}

int CHTMLConvertorCallback::IsMarkdownSource()
{
    return 0;
}

// ---- Conversion

bool CHTMLConvertor::Convert(const char* html, int length, const CString& baseUrl, DWORD flags)
{
    m_baseUrl = baseUrl;
    return Convert(html, length, flags);
}

bool CHTMLConvertor::Convert(const char* html, int length, DWORD flags)
{
    // A NUL-terminated copy: Tidy reads up to the first NUL.
    std::size_t size = 0;
    if (html && length < 0) {
        size = std::strlen(html);
    } else if (html) {
        const void* nul = std::memchr(html, 0, static_cast<std::size_t>(length));
        size = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - html) : static_cast<std::size_t>(length);
    }
    const std::string text(html ? html : "", size);

    std::vector<unsigned char> xhtml;
    if (!Tidy(text.c_str(), xhtml)) {
        m_errorCode = kErrorTidy;
        return false;
    }
    CXMLDocument document;
    if (!Load(xhtml, document)) {
        m_errorCode = kErrorLoad;
        return false;
    }
    if (!FixUp(document, flags)) {
        m_errorCode = kErrorNoNote;
        return false;
    }
    std::string bytes;
    Save(document, flags, bytes);

    if (!(flags & kNoValidation)) {
        CQBMLValidator validator;
        const bool valid = validator.Validate(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)),
                                              CQBMLValidator::kExtraChecks);
        for (const CString& message : validator.GetMessages()) {
            Report(IHTMLConvertorCallback::kValidationMessage, message);
        }
        if (!valid || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
            m_errorCode = kErrorValidation;
            return false;
        }
    }

    if (m_stream) {
        m_stream->Put(*this, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    }
    return true;
}

void CHTMLConvertor::Report(int source, const CString& text)
{
    if (m_callback) {
        m_callback->ReportMessage(*this, source, text);
    }
}

bool CHTMLConvertor::Tidy(const char* html, std::vector<unsigned char>& xhtml)
{
    CBlockProfiler profiler(u"CHTMLConvertor::Convert: html tidyup in ", u"\n");
    CHTMLTidy tidy;
    const bool cleaned = tidy.TidyUp(xhtml, html);
    for (const CString& message : tidy.GetMessages()) {
        Report(IHTMLConvertorCallback::kTidyMessage, message);
    }
    return cleaned;
}

bool CHTMLConvertor::Load(std::vector<unsigned char>& xhtml, CXMLDocument& document)
{
    CBlockProfiler profiler(u"CHTMLConvertor::Convert: html loaded in ", u"\n");
    ReplaceNonXmlCharacters(xhtml);
    // The reader refuses nesting deeper than kXMLMaxNestingDepth, which
    // bounds the recursion of every pass that follows.
    if (!document.LoadUtf8(reinterpret_cast<const char*>(xhtml.data()), xhtml.size(), kXhtmlLoadFlags)) {
        CString message;
        message.Format(u"The cleaned document could not be read: %s, %s (line %d)",
                       GetXMLErrorName(document.GetErrorCode()), document.GetErrorText().GetString(),
                       document.GetLineNumber());
        Report(IHTMLConvertorCallback::kTidyMessage, message);
        return false;
    }
    return true;
}

bool CHTMLConvertor::FixUp(CXMLDocument& document, DWORD flags)
{
    CBlockProfiler profiler(u"CHTMLConvertor::Convert: xhtml fixed in ", u"\n");
    SetUpTables();
    m_title.Empty();
    m_baseHref.Empty();
    m_baseTarget.Empty();
    m_dir.Empty();
    m_lang.Empty();
    m_headSeen = false;
    m_bodySeen = false;

    CXMLElement* root = document.GetRoot();
    if (!root) {
        return false;
    }
    WalkChildren(root->GetChildren(), nullptr);
    CollapseWrappers(*root, u"div");
    CollapseWrappers(*root, u"span");
    RemoveEmptyDivs(*root);
    RemoveLineFeedTexts(*root);
    MergeAdjacentTextNodes(*root);

    // Finishing: the `qb-note` under the `html` root becomes the document.
    if (root->GetName() != CString(u"html")) {
        return false;
    }
    m_dir = root->GetAttributeText(u"dir");
    m_lang = root->GetAttributeText(u"lang");
    CString xmlLang;
    if (root->GetAttribute(u"xml:lang", xmlLang)) {
        m_lang = xmlLang;
    }
    CXMLElement* note = root->GetChildElement(kQBMLRootElement);
    if (!note) {
        return false;
    }
    std::unique_ptr<CXMLNode> detached = root->GetChildren().Detach(note);
    document.GetNodes().Clear();
    document.SetRoot(std::unique_ptr<CXMLElement>(static_cast<CXMLElement*>(detached.release())));
    if (flags & kTrimLineBreaks) {
        TrimLineBreaks(*document.GetRoot());
    }
    return true;
}

void CHTMLConvertor::Save(const CXMLDocument& document, DWORD flags, std::string& bytes)
{
    CBlockProfiler profiler(u"CHTMLConvertor::Convert: xhtml saved in ", u"\n");
    CBuffer body;
    CXMLUtf8BufferOutput output(body);
    document.GetRoot()->Write(output, 0, 0);

    if (!(flags & kNoProlog)) {
        bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE qb-note SYSTEM \"";
        bytes += kQBML2SystemId;
        bytes += "\">\r\n\r\n";
    }
    bytes.append(reinterpret_cast<const char*>(body.GetData()), body.GetSize());
}

// ---- The element walk

void CHTMLConvertor::WalkChildren(CXMLNodeList& children, const CHTMLTag* parent)
{
    // The list is rebuilt node by node, so that deleting a node or putting
    // an element's children in its place costs the same wherever it stands.
    CXMLNodeList pending;
    pending.TakeAll(children, false);
    while (CXMLNode* first = pending.GetFirst()) {
        std::unique_ptr<CXMLNode> node = pending.Detach(first);
        Fate fate = Fate::Keep;
        if (node->IsElement()) {
            fate = WalkElement(node, parent);
        } else if (node->IsComment()) {
            fate = Fate::Delete;
        } else if (node->IsCData()) {
            // Text nodes hold their text unescaped; the writer escapes it.
            node = std::make_unique<CXMLContent>(static_cast<const CXMLCData&>(*node).GetText().GetString());
            FixText(*node);
        } else if (node->IsContent()) {
            FixText(*node);
        }

        switch (fate) {
        case Fate::Keep:
            children.Append(std::move(node));
            break;
        case Fate::Delete:
            break;
        case Fate::Unwrap: {
            CXMLNodeList unwrapped;
            unwrapped.TakeAll(static_cast<CXMLElement&>(*node).GetChildren(), false);
            unwrapped.TakeAll(pending, false);
            pending.TakeAll(unwrapped, false);
            break;
        }
        }
    }
}

CHTMLConvertor::Fate CHTMLConvertor::WalkElement(std::unique_ptr<CXMLNode>& slot, const CHTMLTag* parent)
{
    if (IsRemovedElement(slot->GetName().View())) {
        return Fate::Delete;
    }
    const CHTMLTag* record = nullptr;
    for (;;) {
        m_current = &slot;
        auto* element = static_cast<CXMLElement*>(slot.get());
        const CString name = element->GetName();
        record = CHTMLTag::Find(name.View());
        if (!record) {
            if (name == CString(u"head") && !m_headSeen) {
                ProcessHead(*element);
                m_headSeen = true;
                return Fate::Unwrap;
            }
            if (name == CString(u"body") && !m_bodySeen) {
                Rename(*element, kQBMLRootElement);
                m_bodySeen = true;
                continue;
            }
            if (name == CString(u"object") && ConvertObject(*element)) {
                continue;
            }
            return Fate::Unwrap;
        }
        if (record->handler) {
            const int result = (this->*record->handler)(*element);
            if (result == CHTMLTag::kHandlerLookUpAgain) {
                continue;
            }
            if (result == CHTMLTag::kHandlerUnwrap) {
                return Fate::Unwrap;
            }
        }
        break;
    }
    m_current = nullptr;

    auto& element = static_cast<CXMLElement&>(*slot);
    if (parent && !parent->AllowsChild(record->id)) {
        return Fate::Unwrap;
    }
    if (!FixAttributes(element, *record)) {
        return Fate::Unwrap;
    }
    WalkChildren(element.GetChildren(), record);
    return Fate::Keep;
}

void CHTMLConvertor::ProcessHead(const CXMLElement& head)
{
    for (const auto& child : head.GetChildren()) {
        if (!child->IsElement()) {
            continue;
        }
        const auto& element = static_cast<const CXMLElement&>(*child);
        if (element.IsElementNamed(u"base")) {
            element.GetAttribute(u"href", m_baseHref);
            element.GetAttribute(u"target", m_baseTarget);
        } else if (element.IsElementNamed(u"meta")) {
            std::map<CString, CString> attributes;
            for (const auto& [name, value] : element.GetAttributes()) {
                attributes.emplace(name, value);
            }
            m_metas.push_back(std::move(attributes));
        } else if (element.IsElementNamed(u"title")) {
            m_title.Empty();
            element.GetText(m_title, false);
        }
    }
}

bool CHTMLConvertor::ConvertObject(CXMLElement& element)
{
    CString dataUrl = element.GetAttributeText(u"data");
    if (dataUrl.IsEmpty()) {
        for (const auto& child : element.GetChildren()) {
            if (child->IsElementNamed(u"param") &&
                static_cast<const CXMLElement&>(*child).GetAttributeText(u"name") == CString(u"data")) {
                dataUrl = static_cast<const CXMLElement&>(*child).GetAttributeText(u"value");
            }
        }
    }
    dataUrl = ResolveUrl(dataUrl);
    CString mimeType = element.GetAttributeText(u"type");
    if (!m_callback) {
        return false;
    }
    CString hash;
    if (m_callback->HandleObjectResource(dataUrl, hash, mimeType) != IHTMLConvertorCallback::kObjectConverted) {
        return false;
    }
    auto media = std::make_unique<CXMLElement>(u"qb-media");
    media->SetAttribute(u"hash", hash);
    media->SetAttribute(u"type", mimeType);
    *m_current = std::move(media);
    return true;
}

CXMLElement& CHTMLConvertor::Rename(CXMLElement& element, const char16_t* name)
{
    auto renamed = std::make_unique<CXMLElement>(name);
    for (const auto& [attribute, value] : element.GetAttributes()) {
        renamed->AddAttribute(attribute, value);
    }
    renamed->GetChildren().TakeAll(element.GetChildren(), false);
    CXMLElement& result = *renamed;
    *m_current = std::move(renamed);  // deletes `element`
    return result;
}

void CHTMLConvertor::FixText(CXMLNode& node)
{
    auto& content = static_cast<CXMLContent&>(node);
    std::u16string text = content.GetText().Str();
    bool changed = false;
    for (char16_t& c : text) {
        const bool allowed = c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
        if (!allowed) {
            c = u' ';
            changed = true;
        }
    }
    if (changed) {
        content.SetText(CString(std::move(text)));
    }
}

// ---- Attributes

bool CHTMLConvertor::FixAttributes(CXMLElement& element, const CHTMLTag& record)
{
    for (const auto& [attribute, rules] : record.fixups) {
        for (const auto& rule : rules) {
            CString value;
            if (!element.GetAttribute(attribute, value)) {
                break;
            }
            if (!rule->match.IsEmpty() && value != rule->match) {
                continue;
            }
            if (!rule->Apply(element, attribute)) {
                break;
            }
        }
    }

    for (const CString& name : AttributeNames(element)) {
        const CHTMLTag::CAttrDesc* allowed = record.FindAttribute(name.View());
        if (!allowed) {
            element.SetAttribute(name, nullptr);
            continue;
        }
        switch (CheckAttribute(element, name, *allowed)) {
        case 0:
            if (element.GetAttributeText(name).IsEmpty()) {
                element.SetAttribute(name, nullptr);
            }
            break;
        case 1:
            element.SetAttribute(name, nullptr);
            break;
        default:
            return false;
        }
    }
    return true;
}

int CHTMLConvertor::CheckAttribute(CXMLElement& element, const CString& name, const CHTMLTag::CAttrDesc& attribute)
{
    CString value = element.GetAttributeText(name);
    bool valid = true;
    if (attribute.type == CHTMLTag::AttrType::Enumeration) {
        valid = CHTMLTag::IsAllowedValue(attribute, value.View());
    } else if (name == CString(u"href") || name == CString(u"src")) {
        valid = CheckUrl(value, name == CString(u"href"));
        if (valid) {
            element.SetAttribute(name, value);
        }
    } else if (name == CString(u"style")) {
        std::u16string style = value.Str();
        RemoveStyleDeclaration(style, u"-webkit-user-select:");
        RemoveStyleDeclaration(style, u"-webkit-user-modify:");
        element.SetAttribute(name, CString(std::move(style)));
    }
    if (valid) {
        return 0;
    }
    switch (attribute.defaultKind) {
    case CHTMLTag::DefaultKind::Value:
    case CHTMLTag::DefaultKind::Fixed:
        element.SetAttribute(name, attribute.defaultValue);
        return 0;
    case CHTMLTag::DefaultKind::Required:
        return 2;
    case CHTMLTag::DefaultKind::Implied:
        break;
    }
    return 1;
}

bool CHTMLConvertor::CheckUrl(CString& value, bool isHref) const
{
    CString url = value;
    if (!StartsWithNoCase(url.View(), u"mailto:") && !StartsWithNoCase(url.View(), u"data:")) {
        url = ResolveUrl(url);
        // A fragment of this page has no scheme to canonicalise by.
        if (!url.IsEmpty() && url.View().front() != u'#' && !CanonicalizeUrl(url)) {
            return false;
        }
    }
    if (url.IsEmpty()) {
        return false;
    }
    if (url.View().front() == u'#') {
        if (!isHref) {
            return false;
        }
    } else if (ValidateLinkUrl(url.View()) != kLinkCheckValid || IsScriptCapableUrl(url.View())) {
        return false;
    }
    value = url;
    return true;
}

CString CHTMLConvertor::ResolveUrl(const CString& url) const
{
    const CString& base = m_baseUrl.IsEmpty() ? m_baseHref : m_baseUrl;
    if (base.IsEmpty()) {
        return url;
    }
    CString combined;
    return CombineUrl(combined, base, url) ? combined : url;
}

// ---- Element handlers

int CHTMLConvertor::HandleAddress(CXMLElement& element)
{
    if (m_callback && m_callback->IsMarkdownSource() == 1) {
        Rename(element, u"code");
    }
    return CHTMLTag::kHandlerContinue;
}

int CHTMLConvertor::HandleCenter(CXMLElement& element)
{
    if (!m_callback || m_callback->IsMarkdownSource() != 1) {
        return CHTMLTag::kHandlerContinue;
    }
    CXMLNode* last = element.GetChildren().GetLast();
    if (!last || !last->IsElementNamed(u"code")) {
        return CHTMLTag::kHandlerContinue;
    }
    if (const CXMLContent* text = static_cast<CXMLElement*>(last)->GetTextNode(0)) {
        element.GetChildren().Append(std::make_unique<CXMLContent>(text->GetText().GetString()));
    }
    element.GetChildren().RemoveAndDelete(last);
    return CHTMLTag::kHandlerContinue;
}

int CHTMLConvertor::HandleImage(CXMLElement& element)
{
    CString source;
    if (!element.GetAttribute(u"src", source)) {
        return CHTMLTag::kHandlerContinue;
    }
    const std::vector<std::u16string> classes = ClassesOf(element);
    if (HasClass(classes, u"qb-todo")) {
        const bool checked =
            HasClass(classes, u"qb-todo-checked") || element.GetAttributeText(u"checked") == CString(u"true");
        CXMLElement& todo = Rename(element, u"qb-todo");
        RemoveAllAttributes(todo);
        todo.SetAttribute(u"checked", checked ? u"true" : u"false");
        return CHTMLTag::kHandlerLookUpAgain;
    }
    if (HasClass(classes, u"qb-crypt")) {
        return ConvertCryptImage(element, source);
    }
    const std::u16string_view view = source.View();
    if (StartsWith(view, kCheckPrefix)) {
        const std::size_t prefixLength = std::char_traits<char16_t>::length(kCheckPrefix);
        CXMLElement& todo = Rename(element, u"qb-todo");
        RemoveAllAttributes(todo);
        const char16_t state = view.size() > prefixLength ? view[prefixLength] : u'\0';
        if (state == u'0' || state == u'1') {
            todo.SetAttribute(u"checked", state == u'1' ? u"true" : u"false");
            return CHTMLTag::kHandlerLookUpAgain;
        }
        return CHTMLTag::kHandlerUnwrap;
    }
    if (StartsWith(view, kCryptPrefix)) {
        return ConvertCryptImage(element, source);
    }
    return ConvertMediaImage(element, source);
}

int CHTMLConvertor::ConvertCryptImage(CXMLElement& element, const CString& source)
{
    const std::size_t prefixLength = std::char_traits<char16_t>::length(kCryptPrefix);
    UINT index = 0;
    if (source.View().size() < prefixLength || !ParseBlockIndex(source.View().substr(prefixLength), index)) {
        return CHTMLTag::kHandlerUnwrap;
    }
    if (!m_callback) {
        return CHTMLTag::kHandlerContinue;
    }
    CString payload, hint, cipher, length;
    const int answer = m_callback->GetCryptBlock(index, payload, hint, cipher, length);
    if (answer == IHTMLConvertorCallback::kDrop) {
        return CHTMLTag::kHandlerUnwrap;
    }
    if (answer != IHTMLConvertorCallback::kConverted) {
        return CHTMLTag::kHandlerContinue;
    }
    CXMLElement& crypt = Rename(element, u"qb-crypt");
    RemoveAllAttributes(crypt);
    crypt.SetAttribute(u"hint", hint);
    crypt.SetAttribute(u"cipher", cipher);
    crypt.SetAttribute(u"length", length);
    crypt.AddText(payload.GetString());
    return CHTMLTag::kHandlerLookUpAgain;
}

int CHTMLConvertor::ConvertMediaImage(CXMLElement& element, const CString& source)
{
    const CString resolved = ResolveUrl(source);
    if (!m_callback) {
        return CHTMLTag::kHandlerContinue;
    }
    CString hash, mimeType;
    const int answer = m_callback->HandleExternalResource(resolved, hash, mimeType);
    if (answer == IHTMLConvertorCallback::kDrop) {
        return CHTMLTag::kHandlerUnwrap;
    }
    if (answer != IHTMLConvertorCallback::kConverted) {
        return CHTMLTag::kHandlerContinue;
    }
    CXMLElement& media = Rename(element, u"qb-media");
    media.SetAttribute(u"hash", hash);
    media.SetAttribute(u"type", mimeType);
    media.SetAttribute(u"src", nullptr);
    for (const auto& [original, size] : {std::pair{u"originalwidth", u"width"}, std::pair{u"originalheight", u"height"}}) {
        CString value;
        if (media.GetAttribute(original, value)) {
            media.SetAttribute(original, nullptr);
            media.SetAttribute(size, nullptr);
            media.SetAttribute(size, value);
        }
    }
    return CHTMLTag::kHandlerLookUpAgain;
}

int CHTMLConvertor::HandleTable(CXMLElement& element)
{
    return element.GetChildElement(u"tbody") || element.GetChildElement(u"tr") ? CHTMLTag::kHandlerContinue
                                                                                : CHTMLTag::kHandlerUnwrap;
}

int CHTMLConvertor::HandleList(CXMLElement& element)
{
    // A list nested directly in a list of its kind (as editors write an
    // indented list) counts when some list down that chain has an item.
    const CString name = element.GetName();
    for (const CXMLElement* list = &element; list; list = list->GetChildElement(name)) {
        if (list->GetChildElement(u"li")) {
            return CHTMLTag::kHandlerContinue;
        }
    }
    return CHTMLTag::kHandlerUnwrap;
}
