#include "qbclient/markup/QBMLParserCallback.h"

#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/markup/QBMLWriter.h"
#include "qbclient/markup/XhtmlEntities.h"

#include "qbclient/core/xml/XMLParser.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

enum class ElementKind { Other, Note, Media, Crypt, Todo, Link, Break, Rule, Table, Script };

struct DispatchRow {
    const char16_t* name;
    ElementKind kind;
};

constexpr DispatchRow kDispatchRows[] = {
    {u"qb-note", ElementKind::Note}, {u"qb-media", ElementKind::Media}, {u"qb-crypt", ElementKind::Crypt},
    {u"qb-todo", ElementKind::Todo}, {u"a", ElementKind::Link},         {u"br", ElementKind::Break},
    {u"hr", ElementKind::Rule},      {u"table", ElementKind::Table},    {u"script", ElementKind::Script},
};

// The element handlers by exact name: a hash index of 29 buckets, built once.
class CDispatchIndex {
public:
    CDispatchIndex()
    {
        for (const DispatchRow& row : kDispatchRows) {
            Bucket& bucket = m_buckets[CHTMLTag::HashName(row.name) % kBuckets];
            bucket.rows[bucket.count++] = &row;
        }
    }

    ElementKind Find(std::u16string_view name) const
    {
        const Bucket& bucket = m_buckets[CHTMLTag::HashName(name) % kBuckets];
        for (std::size_t i = 0; i < bucket.count; ++i) {
            if (name == bucket.rows[i]->name) {
                return bucket.rows[i]->kind;
            }
        }
        return ElementKind::Other;
    }

private:
    static constexpr std::size_t kBuckets = 29;
    struct Bucket {
        std::array<const DispatchRow*, std::size(kDispatchRows)> rows{};
        std::size_t count = 0;
    };
    std::array<Bucket, kBuckets> m_buckets{};
};

const CDispatchIndex& DispatchIndex()
{
    static const CDispatchIndex index;
    return index;
}

}  // namespace

bool CQBMLParserCallback::OnStartElement(CXMLParser&)
{
    m_attributes.clear();
    return true;
}

bool CQBMLParserCallback::OnAttributeName(CXMLParser& parser)
{
    m_attributeName = CString(parser.GetToken());
    return true;
}

bool CQBMLParserCallback::OnAttributeValue(CXMLParser& parser)
{
    m_attributeValue = CString(parser.GetToken());
    m_attributes.emplace(m_attributeName, m_attributeValue);  // an earlier value of the name wins
    return true;
}

bool CQBMLParserCallback::OnStartTagEnd(CXMLParser& parser)
{
    Dispatch(CString(parser.GetToken()), m_eventFlags);
    m_attributes.clear();
    return true;
}

bool CQBMLParserCallback::OnEndElement(CXMLParser& parser)
{
    DWORD flags = m_eventFlags | kQBMLEnd;
    const CString name = GetCurrentElementName(parser);
    if (parser.GetState() == CXMLParser::kStateEmptyTagEnd) {
        flags |= kQBMLEmpty;
    } else if (parser.GetToken() != name.View()) {
        return false;  // an end tag that closes another element: not well-formed
    }
    m_attributes.clear();
    Dispatch(name, flags);
    return true;
}

bool CQBMLParserCallback::OnText(CXMLParser& parser)
{
    const std::u16string_view text = parser.GetToken();
    if (m_skipDepth > 0 || text.empty()) {
        return true;
    }
    IQBMLConvertorCallback* convertor = m_writer.GetConvertor();
    if (convertor && (m_writer.GetInterestFlags() & kQBMLWantText)) {
        convertor->OnText(m_writer, text, m_eventFlags);
    } else {
        m_writer.WriteText(text, m_eventFlags);
    }
    return true;
}

bool CQBMLParserCallback::OnCData(CXMLParser& parser)
{
    const std::u16string_view text = parser.GetToken();
    if (m_skipDepth > 0 || text.empty()) {
        return true;
    }
    IQBMLConvertorCallback* convertor = m_writer.GetConvertor();
    if (convertor && (m_writer.GetInterestFlags() & kQBMLWantCData)) {
        convertor->OnCData(m_writer, text, m_eventFlags);
    } else {
        m_writer.WriteWide(text);
    }
    return true;
}

bool CQBMLParserCallback::OnUnknownEntity(CXMLParser& parser)
{
    // The XHTML entities a note may carry become their characters: the
    // parser reads the reference put in their place.
    char16_t character;
    if (FindXhtmlEntity(parser.GetToken(), character)) {
        parser.SetToken(winx::FormatWideArgs(u"&#%u;", static_cast<unsigned>(character)));
        return true;
    }
    return OnBadCharRef(parser);
}

bool CQBMLParserCallback::OnBadCharRef(CXMLParser&)
{
    // The rest of the reference follows as text; the ampersand is escaped
    // so that the output stays well-formed and shows what the note holds.
    if (m_skipDepth == 0 && m_writer.GetConvertor()) {
        m_writer.WriteWide(u"&amp;");
    }
    return true;
}

void CQBMLParserCallback::Dispatch(const CString& name, DWORD flags)
{
    IQBMLConvertorCallback* convertor = m_writer.GetConvertor();
    const DWORD interest = m_writer.GetInterestFlags();
    const bool end = (flags & kQBMLEnd) != 0;
    auto wants = [&](DWORD bit) { return convertor && (interest & bit); };

    switch (DispatchIndex().Find(name.View())) {
    case ElementKind::Note:
        if (convertor) {
            convertor->OnNote(m_writer, m_attributes, flags);
        }
        return;
    case ElementKind::Media:
        if (convertor) {
            convertor->OnMedia(m_writer, m_attributes, flags);
        }
        return;
    case ElementKind::Crypt:
        if (convertor) {
            convertor->OnCrypt(m_writer, m_attributes, flags);
        }
        return;
    case ElementKind::Todo:
        if (convertor) {
            convertor->OnTodo(m_writer, m_attributes, flags);
        }
        return;
    case ElementKind::Link:
        if (wants(kQBMLWantLink)) {
            convertor->OnLink(m_writer, m_attributes, flags);
        } else {
            m_writer.WriteTag(name.View(), m_attributes, flags);
        }
        return;
    case ElementKind::Break:
    case ElementKind::Rule: {
        const bool isBreak = name == u"br";
        if (wants(isBreak ? kQBMLWantBreak : kQBMLWantRule)) {
            if (isBreak) {
                convertor->OnBreak(m_writer, m_attributes, flags);
            } else {
                convertor->OnRule(m_writer, m_attributes, flags);
            }
        } else if (!end) {
            m_writer.WriteTag(name.View(), m_attributes, flags | kQBMLEmpty);
        }
        return;
    }
    case ElementKind::Table:
        if (wants(kQBMLWantTable)) {
            convertor->OnTable(m_writer, m_attributes, flags);
        } else {
            m_writer.WriteTag(name.View(), m_attributes, flags);
        }
        return;
    case ElementKind::Script:
        if (wants(kQBMLWantScript)) {
            convertor->OnScript(m_writer, m_attributes, flags);
        } else if (end) {
            m_skipDepth -= m_skipDepth > 0 ? 1 : 0;
        } else {
            ++m_skipDepth;
        }
        return;
    case ElementKind::Other:
        if (wants(kQBMLWantElement)) {
            convertor->OnElement(m_writer, name, m_attributes, flags);
        } else {
            m_writer.WriteTag(name.View(), m_attributes, flags);
        }
        return;
    }
}

bool ConvertQBML(CQBMLWriter& writer, const char* text, int length, DWORD eventFlags)
{
    if (!text) {
        return false;
    }
    const std::size_t size = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    CQBMLParserCallback callback(writer, eventFlags);
    if (IQBMLConvertorCallback* convertor = writer.GetConvertor()) {
        writer.SetInterestFlags(convertor->GetFlags(writer));
    }
    CXMLParser parser(&callback);
    if (!parser.ParseUtf8(text, size)) {
        return false;
    }
    // A text that ends inside an element, a tag, a comment or the like is not
    // a document; white space after the root element is (the automaton is
    // then in content or in the character data that follows it).
    constexpr int kStateCharacterData = 1;
    const int state = parser.GetState();
    return parser.GetOpenElements().empty() && (state == CXMLParser::kStateContent || state == kStateCharacterData);
}
