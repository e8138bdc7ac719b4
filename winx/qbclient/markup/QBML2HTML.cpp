#include "qbclient/markup/QBML2HTML.h"

#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/markup/QBMLWriter.h"
#include "qbclient/markup/UrlCheck.h"

#include <algorithm>

namespace {

struct MediaTypeRow {
    std::u16string_view prefix;
    DWORD flags;
};

constexpr MediaTypeRow kMediaTypes[] = {
    {u"image/svg+xml", 0x402},
    {u"image/", 0x2},
    {u"audio/", 0x4},
    {u"video/", 0x8},
    {u"text/", 0x10100},
    {u"application/pdf", 0x20100},
    {u"application/msword", 0x80100},
    {u"application/vnd.ms-word", 0x80100},
    {u"application/vnd.ms-excel", 0x100100},
    {u"application/vnd.ms-powerpoint", 0x200100},
    {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document", 0x80100},
    {u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 0x100100},
    {u"application/vnd.openxmlformats-officedocument.spreadsheetml.template", 0x100100},
    {u"application/vnd.openxmlformats-officedocument.presentationml.presentation", 0x200100},
    {u"application/vnd.openxmlformats-officedocument.presentationml.slideshow", 0x200100},
    {u"application/vnd.openxmlformats-officedocument.presentationml.template", 0x200100},
    {u"application/vnd.quillbox.ink", 0x110},
    {u"application/vnd.apple.keynote", 0x800100},
    {u"application/vnd.apple.numbers", 0x1000100},
    {u"application/vnd.apple.pages", 0x2000100},
    {u"application/x-iwork-keynote-sffkey", 0x800100},
    {u"application/x-iwork-numbers-sffnumbers", 0x1000100},
    {u"application/x-iwork-pages-sffpages", 0x2000100},
    {u"application/x-zip-compressed", 0x40100},
};

struct FlagName {
    DWORD bit;
    const char16_t* name;
};

constexpr FlagName kFlagNames[] = {
    {0x1, u"hasTextContent"},
    {0x2, u"hasImageContent"},
    {0x4, u"hasAudioContent"},
    {0x10, u"hasInkContent"},
    {0x20, u"hasEncryption"},
    {0x40, u"hasToDo"},
    {0x100, u"hasAttachment"},
    {0x200, u"hasMultipleAttachments"},
    {0x10000, u"hasTextAttachment"},
    {0x20000, u"hasPDFAttachment"},
    {0x80000, u"hasWordAttachment"},
    {0x100000, u"hasExcelAttachment"},
    {0x200000, u"hasPowerPointAttachment"},
    {0x8000000, u"hasUnknownAttachment"},
};

constexpr char16_t kPageStart[] =
    u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><html>\n";
constexpr char16_t kDefaultHead[] =
    u"<head>\n<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=utf-8\"/>\n"
    u"<meta name=\"generator\" content=\"Quillbox\"/>\n</head>\n";

bool IsContentSpace(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'\u00A0' || (c >= u'\u2000' && c <= u'\u200A') ||
           c == u'\u202F' || c == u'\u205F' || c == u'\u3000';
}

bool IsEventHandlerName(const CString& name)
{
    return name.GetLength() >= 2 && (name[0] == u'o' || name[0] == u'O') && (name[1] == u'n' || name[1] == u'N');
}

bool IsUrlAttribute(const CString& name)
{
    return name == u"href" || name == u"src";
}

const CHTMLTag* Record(std::u16string_view name)
{
    return CHTMLTag::Find(name);
}

// Keeps the attributes that the element's record allows and that cannot run
// script in a page.
void KeepAllowedAttributes(const CHTMLTag* record, CXMLAttributeMap& attributes)
{
    std::erase_if(attributes, [record](const CXMLAttribute& attribute) {
        const auto& [name, value] = attribute;
        return !record || !record->FindAttribute(name.View()) || IsEventHandlerName(name) ||
               (IsUrlAttribute(name) && IsScriptCapableUrl(value.View()));
    });
}

CString AttributeOr(const CXMLAttributeMap& attributes, const char16_t* name, const char16_t* fallback)
{
    auto found = attributes.find(CString(name));
    return found == attributes.end() ? CString(fallback) : found->second;
}

}  // namespace

DWORD CQBML2HTML::GetFlags(CQBMLWriter&)
{
    CHTMLTag::BuildIndex();
    // Every element and CDATA section comes here, so that nothing outside the
    // allow-list reaches the page.
    DWORD flags = kQBMLWantBreak | kQBMLWantRule | kQBMLWantTable | kQBMLWantLink | kQBMLWantElement |
                  kQBMLWantCData;
    if (Analysing()) {
        flags |= kQBMLWantText;
    }
    return flags;
}

void CQBML2HTML::AddMediaTypeFlags(std::u16string_view mimeType)
{
    const auto row = std::find_if(std::begin(kMediaTypes), std::end(kMediaTypes), [mimeType](const MediaTypeRow& r) {
        return mimeType.substr(0, r.prefix.size()) == r.prefix;
    });
    const DWORD flags = row == std::end(kMediaTypes) ? (kContentUnknownAttachment | kContentAttachment) : row->flags;
    if ((flags & kContentAttachment) && (m_contentFlags & kContentAttachment)) {
        m_contentFlags |= kContentMultipleAttachments;
    }
    m_contentFlags |= flags;
}

CString CQBML2HTML::FormatContentFlags(DWORD flags)
{
    CString text;
    DWORD named = 0;
    for (const FlagName& entry : kFlagNames) {
        named |= entry.bit;
        if (flags & entry.bit) {
            if (!text.IsEmpty()) {
                text += u' ';
            }
            text += entry.name;
        }
    }
    if (const DWORD rest = flags & ~named) {
        if (!text.IsEmpty()) {
            text += u' ';
        }
        text.AppendFormat(u"0x%08x", rest);
    }
    return text;
}

void CQBML2HTML::OnNote(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags)
{
    const bool end = (flags & kQBMLEnd) != 0;
    // Only the outermost note becomes the page; a nested one is unwrapped.
    if (end ? m_noteDepth-- > 1 : ++m_noteDepth > 1) {
        return;
    }
    if (end) {
        writer.WriteWide((flags & kQBMLFragment) ? u"</span>\n" : u"</body>\n</html>\n");
        return;
    }
    KeepAllowedAttributes(Record(kQBMLRootElement), attributes);
    attributes.erase(CString(u"xmlns"));  // the note's namespace is not the page's
    if (flags & kQBMLFragment) {
        writer.WriteTag(u"span", attributes, 0);
        return;
    }
    writer.WriteWide(kPageStart);
    CString head;
    if (m_host && m_host->ConvertHead(attributes, head)) {
        writer.WriteWide(head);
    } else {
        writer.WriteWide(kDefaultHead);
    }
    writer.WriteTag(u"body", attributes, 0);
}

void CQBML2HTML::OnMedia(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags)
{
    if (flags & kQBMLEnd) {
        return;
    }
    CString type = AttributeOr(attributes, u"type", u"");
    if (type.IsEmpty()) {
        type = u"application/octet-stream";
    }
    if (Analysing()) {
        AddMediaTypeFlags(type.View());
    }
    CString html;
    if (m_host && m_host->ConvertMedia(attributes, html)) {
        writer.WriteWide(html);
        return;
    }
    const auto hash = attributes.find(CString(u"hash"));
    if (hash == attributes.end() || IsScriptCapableUrl(hash->second.View())) {
        return;
    }
    const CString hashValue = hash->second;
    KeepAllowedAttributes(Record(u"qb-media"), attributes);
    attributes.erase(CString(u"hash"));
    attributes.erase(CString(u"type"));
    writer.WriteFormat(u"<img src=\"%s\" type=\"%s\"", EscapeAttribute(hashValue.View()).GetString(),
                       EscapeAttribute(type.View()).GetString());
    for (const auto& [name, value] : attributes) {
        writer.WriteFormat(u" %s=\"%s\"", name.GetString(), EscapeAttribute(value.View()).GetString());
    }
    writer.WriteWide(u"/>");
}

void CQBML2HTML::OnCrypt(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags)
{
    if (flags & kQBMLEnd) {
        if (!Analysing()) {
            writer.RemoveInterestFlags(kQBMLWantText);
        }
        if (m_cryptHasText) {
            WriteCrypt(writer);
        }
        m_cryptAttributes.clear();
        m_cryptText.Empty();
        m_cryptHasText = false;
        return;
    }
    if (Analysing()) {
        m_contentFlags |= kContentEncryption;
    } else {
        writer.AddInterestFlags(kQBMLWantText);
    }
    ++m_cryptNumber;
    m_cryptAttributes = attributes;
    m_cryptAttributes.emplace(CString(u"cipher"), CString(u"RC2"));
    m_cryptAttributes.emplace(CString(u"length"), CString(u"64"));
}

void CQBML2HTML::WriteCrypt(CQBMLWriter& writer)
{
    CString html;
    if (m_host && m_host->ConvertCrypt(m_cryptAttributes, html, m_cryptNumber, m_cryptText)) {
        writer.WriteWide(html);
        return;
    }
    writer.WriteFormat(u"<img src=\"qb-resource://database/pprotect:%u\" data-cipher=\"%s\" data-length=\"%s\" "
                       u"data-hint=\"%s\" data-ciphertext=\"%s\"/>",
                       m_cryptNumber, EscapeAttribute(AttributeOr(m_cryptAttributes, u"cipher", u"").View()).GetString(),
                       EscapeAttribute(AttributeOr(m_cryptAttributes, u"length", u"").View()).GetString(),
                       EscapeAttribute(AttributeOr(m_cryptAttributes, u"hint", u"").View()).GetString(),
                       EscapeAttribute(m_cryptText.View()).GetString());
}

void CQBML2HTML::OnTodo(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags)
{
    if (flags & kQBMLEnd) {
        return;
    }
    if (Analysing()) {
        m_contentFlags |= kContentToDo;
    }
    const bool checked = AttributeOr(attributes, u"checked", u"") == u"true";
    ++m_todoNumber;
    CString html;
    if (m_host && m_host->ConvertTodo(attributes, html, m_todoNumber, checked)) {
        writer.WriteWide(html);
    } else if (flags & kQBMLTodoAsAttribute) {
        writer.WriteFormat(u"<img class=\"qb-todo\" checked=\"%s\"/>", checked ? u"true" : u"false");
    } else {
        writer.WriteFormat(u"<img class=\"qb-todo%s\"/>", checked ? u" qb-todo-checked" : u"");
    }
}

void CQBML2HTML::OnLink(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags)
{
    if (flags & kQBMLEnd) {
        writer.WriteWide(u"</a>");
        return;
    }
    KeepAllowedAttributes(Record(u"a"), attributes);
    CString html;
    if (m_host && m_host->ConvertLink(attributes, html)) {
        writer.WriteWide(html);
        return;
    }
    writer.WriteTag(u"a", attributes, 0);
}

void CQBML2HTML::WriteEmptyTag(CQBMLWriter& writer, const char16_t* name, CXMLAttributeMap& attributes,
                               DWORD flags)
{
    if (flags & kQBMLEnd) {
        return;
    }
    KeepAllowedAttributes(Record(name), attributes);
    writer.WriteTag(name, attributes, kQBMLEmpty);
}

void CQBML2HTML::OnBreak(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags)
{
    WriteEmptyTag(writer, u"br", attributes, flags);
}

void CQBML2HTML::OnRule(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags)
{
    WriteEmptyTag(writer, u"hr", attributes, flags);
}

void CQBML2HTML::OnTable(CQBMLWriter& writer, CXMLAttributeMap& attributes, DWORD flags)
{
    KeepAllowedAttributes(Record(u"table"), attributes);
    CString html;
    if (m_host && m_host->ConvertTable(attributes, html)) {
        writer.WriteWide(html);
        return;
    }
    writer.WriteTag(u"table", attributes, flags & kQBMLEnd);
}

void CQBML2HTML::OnElement(CQBMLWriter& writer, const CString& name, CXMLAttributeMap& attributes, DWORD flags)
{
    const bool end = (flags & kQBMLEnd) != 0;
    if (!end && Analysing() && !(m_contentFlags & kContentFormatting) && name != u"div" && name != u"br" &&
        name != u"p") {
        m_contentFlags |= kContentFormatting;
    }
    const CHTMLTag* record = Record(name.View());
    if (!record) {
        return;  // not mark-up of a note: the tags go, the content stays
    }
    if (!end) {
        KeepAllowedAttributes(record, attributes);
    }
    writer.WriteTag(name.View(), attributes, flags & kQBMLEnd);
}

void CQBML2HTML::OnText(CQBMLWriter& writer, std::u16string_view text, DWORD flags)
{
    if (!m_cryptAttributes.empty()) {
        m_cryptText += CString(text);
        m_cryptHasText = true;
        return;
    }
    if (Analysing() && !(m_contentFlags & kContentText) &&
        std::any_of(text.begin(), text.end(), [](char16_t c) { return !IsContentSpace(c); })) {
        m_contentFlags |= kContentText;
    }
    writer.WriteText(text, flags);
}

void CQBML2HTML::OnCData(CQBMLWriter& writer, std::u16string_view text, DWORD flags)
{
    // A CDATA section is text like any other on its way into a page.
    OnText(writer, text, flags);
}
