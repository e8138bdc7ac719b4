#include "qbclient/store/search/NoteTextBuilder.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLParserCallback.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

namespace {

constexpr UINT kManyAfl = FLINK | MULTI;  // 0x50: a note's resources, a resource's alternatives
constexpr UINT kMaxAltDepth = 16;

std::atomic<UINT> g_extractionFlags{0};
std::atomic<IPdfTextFilter*> g_pdfFilter{nullptr};

// The elements after which the text gets a line break.
constexpr std::u16string_view kLineBreakElements[] = {
    u"br", u"p", u"td", u"th", u"tr", u"li", u"div", u"hr", u"qb-media", u"ul", u"ol", u"qb-crypt", u"qb-todo",
    u"qb-note",
};

bool IsLineBreakElement(std::u16string_view name)
{
    return std::find(std::begin(kLineBreakElements), std::end(kLineBreakElements), name) !=
           std::end(kLineBreakElements);
}

// Blocks that hold text of their own; their text starts a new line.
bool IsBlockStart(std::u16string_view name)
{
    static constexpr std::u16string_view kBlocks[] = {u"div", u"p", u"li", u"tr", u"td", u"th", u"ul", u"ol"};
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

bool IsWordSeparator(char16_t unit)
{
    return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ' || unit == 0x00A0;
}

// A text of recognition XML counts when it holds more than blanks.
bool HasNonBlank(std::u16string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char16_t unit) {
        return unit != u' ' && unit != u'\t' && unit != u'\n' && unit != u'\r';
    });
}

void AppendLineSeparation(CString& output)
{
    if (!output.IsEmpty())
        output += u"\r\n";
}

// The text of a note's QBML: words with one separator each, block elements
// ending in a line break, encrypted sections left out; it notes whether the
// note has encrypted text and which kinds of to-do.
class CNoteTextQBMLScanner : public CXMLParserCallback {
public:
    explicit CNoteTextQBMLScanner(CString& output) : m_output(output) {}

    bool OnStartElement(CXMLParser& parser) override
    {
        const std::u16string_view name = parser.GetToken();
        m_elementStack.emplace_back(name);
        // A block that starts right after text ("list<div>milk") must not
        // join the last word before it to its first one.
        if (IsBlockStart(name) && m_cryptDepth == 0 && !m_output.IsEmpty() &&
            !IsWordSeparator(m_output[m_output.GetLength() - 1]))
            m_output += u"\n";
        if (name == u"qb-todo") {
            ++m_todoDepth;
            m_currentTodoChecked = false;
        } else if (name == u"qb-crypt") {
            ++m_cryptDepth;
        }
        return true;
    }

    bool OnAttributeName(CXMLParser& parser) override
    {
        if (m_todoDepth > 0)
            m_attributeName = CString(parser.GetToken());
        return true;
    }

    bool OnAttributeValue(CXMLParser& parser) override
    {
        if (m_todoDepth == 0 || (m_hasCheckedTodo && m_hasUncheckedTodo) || m_attributeName != u"checked" ||
            m_elementStack.empty() || m_elementStack.back() != u"qb-todo")
            return true;
        m_currentTodoChecked = true;
        const std::u16string_view value = parser.GetToken();
        if (value == u"true" || value == u"1")
            m_hasCheckedTodo = true;
        else
            m_hasUncheckedTodo = true;
        return true;
    }

    bool OnText(CXMLParser& parser) override
    {
        if (m_cryptDepth == 0)
            EmitWords(parser.GetToken());
        return true;
    }

    bool OnEndElement(CXMLParser&) override
    {
        if (m_elementStack.empty())
            return true;
        const CString name = m_elementStack.back();
        m_elementStack.pop_back();
        if (name == u"qb-todo") {
            --m_todoDepth;
            // A to-do without a "checked" attribute counts as unchecked.
            if (!m_hasUncheckedTodo && !m_currentTodoChecked)
                m_hasUncheckedTodo = true;
        } else if (name == u"qb-crypt") {
            --m_cryptDepth;
            m_hasCrypt = true;
        }
        if (IsLineBreakElement(name.View()))
            m_output += u"\n";
        return true;
    }

    void AppendMarkers() const
    {
        if (m_hasCrypt)
            m_output += u" _qb_crypt";
        if (m_hasCheckedTodo)
            m_output += u" _qb_todo_checked";
        if (m_hasUncheckedTodo)
            m_output += u" _qb_todo_unchecked";
    }

private:
    // Each word with the one separator that ends it; a separator that opens
    // the text is kept, the rest of a run of separators is dropped.
    void EmitWords(std::u16string_view text)
    {
        size_t wordStart = std::u16string_view::npos;
        for (size_t i = 0; i < text.size(); ++i) {
            if (!IsWordSeparator(text[i])) {
                if (wordStart == std::u16string_view::npos)
                    wordStart = i;
                continue;
            }
            if (wordStart != std::u16string_view::npos) {
                m_output.Append(text.data() + wordStart, static_cast<int>(i + 1 - wordStart));
                wordStart = std::u16string_view::npos;
            } else if (i == 0) {
                m_output.AppendChar(text[0]);
            }
        }
        if (wordStart != std::u16string_view::npos)
            m_output.Append(text.data() + wordStart, static_cast<int>(text.size() - wordStart));
    }

    CString& m_output;
    std::vector<CString> m_elementStack;
    int m_todoDepth = 0;
    int m_cryptDepth = 0;
    CString m_attributeName;
    bool m_hasCrypt = false;
    bool m_hasCheckedTodo = false;
    bool m_hasUncheckedTodo = false;
    bool m_currentTodoChecked = false;
};

// The words of image recognition XML: the first reading of each item in
// document order, then the other readings that no item read first, once
// each, in code-unit order.
class CNoteTextImageRecoExtractor : public CXMLParserCallback {
public:
    explicit CNoteTextImageRecoExtractor(CString& output) : m_output(output) {}

    bool OnStartTagEnd(CXMLParser& parser) override
    {
        const std::u16string_view name = parser.GetToken();
        if (name == u"recoIndex") {
            m_firstWords.clear();
            m_otherWords.clear();
            m_wordDepth = 0;
            m_alternativeIndex = 0;
        } else if (name == u"item") {
            m_alternativeIndex = 0;
        } else if (name == u"t") {
            ++m_wordDepth;
        }
        return true;
    }

    bool OnText(CXMLParser& parser) override
    {
        const std::u16string_view text = parser.GetToken();
        if (m_wordDepth <= 0 || !HasNonBlank(text))
            return true;
        CString word(text);
        if (m_alternativeIndex == 0) {
            m_firstWords.insert(word);
            m_output.AppendChar(u' ');
            m_output += word;
        } else if (m_firstWords.count(word) == 0) {
            m_otherWords.insert(word);
        }
        return true;
    }

    bool OnEndElement(CXMLParser& parser) override
    {
        const CString name = GetCurrentElementName(parser);
        if (name == u"t") {
            --m_wordDepth;
            ++m_alternativeIndex;
        } else if (name == u"recoIndex") {
            for (const CString& word : m_otherWords) {
                m_output.AppendChar(u' ');
                m_output += word;
            }
        }
        return true;
    }

private:
    CString& m_output;
    int m_wordDepth = 0;
    int m_alternativeIndex = 0;
    std::set<CString> m_firstWords;
    std::set<CString> m_otherWords;
};

// The words of ink recognition XML: every reading, in document order.
class CNoteTextInkRecoExtractor : public CXMLParserCallback {
public:
    explicit CNoteTextInkRecoExtractor(CString& output) : m_output(output) {}

    bool OnStartTagEnd(CXMLParser& parser) override
    {
        const std::u16string_view name = parser.GetToken();
        if (name == u"recoIndex")
            m_wordDepth = 0;
        else if (name == u"t")
            ++m_wordDepth;
        return true;
    }

    bool OnText(CXMLParser& parser) override
    {
        const std::u16string_view text = parser.GetToken();
        if (m_wordDepth > 0 && HasNonBlank(text)) {
            m_output.AppendChar(u' ');
            m_output.Append(text.data(), static_cast<int>(text.size()));
        }
        return true;
    }

    bool OnEndElement(CXMLParser& parser) override
    {
        if (GetCurrentElementName(parser) == u"t")
            --m_wordDepth;
        return true;
    }

private:
    CString& m_output;
    int m_wordDepth = 0;
};

// Feeds the whole text; where a malformed text stops the parser, the text
// gathered so far stays.
bool ParseWith(IXMLParserCallback& callback, const CString& xml)
{
    CXMLParser parser(&callback);
    return parser.ParseText(xml.GetString(), static_cast<size_t>(xml.GetLength()));
}

CString Md5Key(const CItem& resource, CQBBase& base)
{
    BYTE digest[16];
    if (!base.GetItemResourceMd5(resource, digest))
        return CString();
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    CString key;
    for (const BYTE byte : digest) {
        key.AppendChar(kHex[byte >> 4]);
        key.AppendChar(kHex[byte & 0xF]);
    }
    return key;
}

// A stored value of the key is removed, so that the commit deletes its row
// while the item keeps the key in memory.
void ForgetStoredValue(CItem& item, UINT aid, UINT afl)
{
    const CAttr* value = item.GetAttrs().Contains(aid, afl) ? item.GetAttrs().FindByKey(aid, afl) : nullptr;
    if (value && value->GetStatus() != asMemOnly)
        item.RemoveAttr(aid, afl);
}

}  // namespace

void SetTextExtractionFlags(UINT set, UINT clear)
{
    UINT current = g_extractionFlags.load();
    while (!g_extractionFlags.compare_exchange_weak(current, (current & ~clear) | set)) {
    }
}

UINT GetTextExtractionFlags()
{
    return g_extractionFlags.load();
}

void SetPdfTextFilter(IPdfTextFilter* filter)
{
    g_pdfFilter.store(filter);
}

bool CNoteTextBuilder::BuildNoteText(CTran& tran, CItem& note)
{
    CString text;
    ExtractQBMLText(note, text, true);
    const int noteLength = text.GetLength();

    std::vector<UINT> resources;
    note.GetLinks(m_base.Aid(AttrDict::RESOURCE), kManyAfl, resources);
    for (const UINT resource : resources)
        AppendResourceText(tran, resource, text);

    // In memory only: a stored row of either key goes with the commit.
    const UINT plainAid = m_base.Aid(AttrDict::CONTENT_PLAIN);
    ForgetStoredValue(note, plainAid, TypedAttrAfl(0, atText));
    if (CAttr* plain = note.SetTextAttr(plainAid, text.GetString()))
        plain->SetStatus(asMemOnly);
    if (text.GetLength() > noteLength) {
        const UINT indexAid = m_base.Aid(AttrDict::RESOURCE_INDEX);
        ForgetStoredValue(note, indexAid, TypedAttrAfl(0, atUInt));
        if (CAttr* index = note.SetUIntAttr(indexAid, static_cast<UINT>(noteLength)))
            index->SetStatus(asMemOnly);
    }
    return true;
}

bool CNoteTextBuilder::ExtractQBMLText(CItem& note, CString& output, bool withMarkers)
{
    CString qbml;
    if (!note.GetTextAttr(m_base.GetContentAttrUid(), qbml, 1))
        return false;
    CNoteTextQBMLScanner scanner(output);
    ParseWith(scanner, qbml);
    if (withMarkers)
        scanner.AppendMarkers();
    return true;
}

bool CNoteTextBuilder::GetNoteText(CItem& note, CString& text, bool withMarkers)
{
    return ExtractQBMLText(note, text, withMarkers);
}

bool CNoteTextBuilder::AppendResourceText(CTran& tran, UINT uid, CString& output)
{
    CItem* resource = tran.GetItem(uid);
    if (!resource)
        return false;
    CString mime;
    if (m_base.GetItemResourceMime(*resource, mime)) {
        if (mime.View().starts_with(u"image/"))
            AppendImageRecoText(tran, *resource, output);
        else if (mime == u"application/pdf")
            AppendPdfText(*resource, output);
        else if (mime == u"application/vnd.quillbox.ink")
            AppendInkRecoText(tran, *resource, output);

        CString searchText;
        if (resource->GetTextAttr(m_base.Aid(AttrDict::SEARCHTEXT), searchText) && !searchText.IsEmpty()) {
            AppendLineSeparation(output);
            output += searchText;
        }
    }
    if ((GetTextExtractionFlags() & TEXT_EXTRACT_NO_ALT_RESOURCES) == 0 && m_depth < kMaxAltDepth) {
        std::vector<UINT> alternatives;
        resource->GetLinks(m_base.Aid(AttrDict::ALT_RESOURCE), kManyAfl, alternatives);
        ++m_depth;
        for (const UINT alternative : alternatives)
            AppendResourceText(tran, alternative, output);
        --m_depth;
    }
    return true;
}

bool CNoteTextBuilder::ReadRecoData(CItem& resource, CString& xml)
{
    return resource.GetTextAttr(m_base.Aid(AttrDict::RECODATA), xml);
}

bool CNoteTextBuilder::AppendImageRecoText(CTran&, CItem& resource, CString& output)
{
    CString xml;
    if ((GetTextExtractionFlags() & TEXT_EXTRACT_NO_IMAGE_RECO) != 0 || !ReadRecoData(resource, xml))
        return false;
    AppendLineSeparation(output);
    CNoteTextImageRecoExtractor extractor(output);
    return ParseWith(extractor, xml);
}

bool CNoteTextBuilder::AppendInkRecoText(CTran&, CItem& resource, CString& output)
{
    CString xml;
    if ((GetTextExtractionFlags() & TEXT_EXTRACT_NO_INK_RECO) != 0 || !ReadRecoData(resource, xml))
        return false;
    AppendLineSeparation(output);
    CNoteTextInkRecoExtractor extractor(output);
    return ParseWith(extractor, xml);
}

bool CNoteTextBuilder::AppendPdfText(CItem& resource, CString& output)
{
    CBuffer data;
    if (!m_base.GetItemResourceData(resource, data))
        return false;
    const CString key = Md5Key(resource, m_base);
    AppendLineSeparation(output);
    IPdfTextFilter* filter = g_pdfFilter.load();
    return filter && filter->AppendPdfText(m_base, data, key, output);
}
