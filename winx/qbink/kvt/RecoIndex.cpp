#include "qbink/kvt/RecoIndex.h"

#include <algorithm>
#include <cstdio>

namespace kx::kvt {

namespace {

enum Element : int32_t { Index, Item, T };

constexpr xml::CXmlParserW::ElementEntry kElements[] = {{Index, u"recoIndex"}, {Item, u"item"}, {T, u"t"}};

// Candidate texts keep at most this many characters once escaped.
constexpr size_t kMaxEscapedText = 254;
// The root tag is formatted into a buffer of this many characters.
constexpr size_t kRootTagBuffer = 255;

std::u16string widen(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

std::u16string escapeForXml(std::u16string_view text)
{
    std::u16string out;
    for (const char16_t c : text) {
        std::u16string_view piece;
        switch (c) {
        case u'"':
            piece = u"&quot;";
            break;
        case u'&':
            piece = u"&amp;";
            break;
        case u'\'':
            piece = u"&apos;";
            break;
        case u'<':
            piece = u"&lt;";
            break;
        case u'>':
            piece = u"&gt;";
            break;
        default:
            piece = std::u16string_view(&c, 1);
            break;
        }
        if (out.size() + piece.size() > kMaxEscapedText)
            break;  // what does not fit is cut, an entity whole
        out += piece;
    }
    return out;
}

}  // namespace

int32_t indexWeight(int32_t weight, int32_t firstWeight)
{
    const int64_t scaled = firstWeight >= 200 ? int64_t(weight) * 100 / firstWeight : weight / 2;
    return int32_t(std::min<int64_t>(scaled, 100));
}

std::u16string CRecoIndexGenerator::Generate(const RecoIndexHeader& header) const
{
    std::u16string out = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += u"<!DOCTYPE recoIndex SYSTEM \"http://" + widen(header.xmlHost) + u"/pub/recoIndex.dtd\">";

    const auto [width, height] = header.pageSize.value_or(std::pair<int32_t, int32_t>{0, 0});
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%d.%d.0\" objWidth=\"%u\" objHeight=\"%u\">", header.major, header.minor,
                  uint32_t(width), uint32_t(height));
    std::u16string root = u"<recoIndex docType=\"handwritten\" objType=\"ink\" objID=\"" +
                          (header.objectId.empty() ? std::u16string(u"0") : header.objectId) + u"\" recoType=\"" +
                          (header.serviceRecognition ? u"service" : u"client") + u"\" lang=\"" + header.language +
                          u"\" engineVersion=\"" + widen(numbers);
    // As formatted into a fixed buffer: a longer tag is cut.
    if (root.size() > kRootTagBuffer - 1)
        root.resize(kRootTagBuffer - 1);
    out += root;

    for (const auto& [key, word] : m_store.words()) {
        if (word->strokeIds.empty())
            continue;
        std::string strokes;
        for (const int32_t id : word->strokeIds)
            strokes += (strokes.empty() ? "" : ",") + std::to_string(id);
        out += u"<item strokeList=\"" + widen(strokes) + u"\">";
        const int32_t first = word->candidates.empty() ? 0 : word->candidates.front()->weight;
        for (const auto& candidate : word->candidates) {
            out += u"<t w=\"" + widen(std::to_string(indexWeight(candidate->weight, first))) + u"\">";
            out += escapeForXml(candidate->text);
            out += u"</t>";
        }
        out += u"</item>";
    }
    out += u"</recoIndex>";
    out += u'\0';
    return out;
}

// ---- reading ------------------------------------------------------------

RecoIndexParser::RecoIndexParser(WordsStore& store)
    : xml::CXmlParserW(kElements, int32_t(std::size(kElements))), m_store(store)
{
}

bool RecoIndexParser::parse(std::u16string_view index)
{
    reset();
    m_items = 0;
    m_word = nullptr;
    m_candidate = nullptr;
    // The index ends in a NUL; the reader wants the text before it.
    const size_t end = index.find(u'\0');
    return xml::CXmlParserW::parse(index.data(), end == std::u16string_view::npos ? index.size() : end);
}

void RecoIndexParser::elementStart(int32_t code, const Attribute* attributes)
{
    switch (code) {
    case Index:
        m_store.Clear();
        m_word = nullptr;
        m_candidate = nullptr;
        break;
    case Item: {
        auto word = std::make_unique<StoreWord>();
        word->id = m_items++;
        if (const char16_t* list = xml::find(attributes, u"strokeList")) {
            std::u16string_view rest(list);
            while (!rest.empty()) {
                const size_t comma = std::min(rest.find(u','), rest.size());
                word->strokeIds.push_back(xml::parseDecimal(rest.substr(0, comma)));
                rest.remove_prefix(std::min(comma + 1, rest.size()));
            }
        }
        m_word = word.get();
        m_candidate = nullptr;
        m_store.Insert(std::move(word));
        break;
    }
    case T:
        if (m_word) {
            if (const auto weight = xml::findInt(attributes, u"w")) {
                m_word->candidates.push_back(std::make_unique<WordCandidate>(WordCandidate{{}, *weight}));
                m_word->activeCandidate = int32_t(m_word->candidates.size() - 1);
                m_candidate = m_word->candidates.back().get();
            }
        }
        break;
    default:
        break;
    }
}

void RecoIndexParser::text(int32_t code, std::u16string_view text)
{
    if (code == T && m_candidate)
        m_candidate->text.assign(text);
}

std::optional<std::u16string> recoIndexText(std::u16string_view index, bool searched)
{
    WordsStore store;
    if (!RecoIndexParser(store).parse(index))
        return std::nullopt;
    std::u16string out;
    bool first = true;
    for (const auto& [key, word] : store.words()) {
        if (word->candidates.empty())
            continue;
        for (const auto& candidate : word->candidates) {
            if (!first)
                out += u' ';
            first = false;
            out += candidate->text;
            if (!searched)
                break;
        }
    }
    out += u'\0';
    return out;
}

bool resultUpdateRequired(std::u16string_view index)
{
    static constexpr std::u16string_view kKey = u"engineVersion=\"";
    const size_t at = index.find(kKey);
    if (at == std::u16string_view::npos)
        return true;
    std::u16string_view rest = index.substr(at + kKey.size());
    int64_t numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9' && digits < 9) {
            numbers[i] = numbers[i] * 10 + (rest[digits] - u'0');
            ++digits;
        }
        const char16_t expected = i < 2 ? u'.' : u'"';
        if (digits == 0 || digits >= rest.size() || rest[digits] != expected)
            return true;
        rest.remove_prefix(digits + 1);
    }
    if (numbers[0] == 0)
        return true;
    return numbers[0] * 1000 + numbers[1] < int64_t(kCurrentEngineMajor) * 1000 + kCurrentEngineMinor;
}

void copyRecoStamp(char16_t* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    const size_t copied = std::min(kRecoStamp.size(), size_t(size));
    std::copy_n(kRecoStamp.data(), copied, buffer);
    std::fill(buffer + copied, buffer + size, u'\0');
}

}  // namespace kx::kvt
