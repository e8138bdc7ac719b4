#include "qbink/kvt/RecoStore.h"

#include "qbink/kvt/EscapedText.h"
#include "qbink/kvtlib/WordEscape.h"
#include "qbink/xml/XmlParser.h"

#include <cstdlib>

namespace kx::kvt {

// ---- writing ------------------------------------------------------------

struct KVTStoreGenerator::Encoder {
    explicit Encoder(std::string& out)
        : encoder([](void* user, const char* bytes, size_t length) { static_cast<std::string*>(user)->append(bytes, length); },
                  &out)
    {
    }
    ::kvt::WordEscapeEncoder encoder;
};

KVTStoreGenerator::KVTStoreGenerator(WordsStore* store)
    : m_store(store), m_encoder(std::make_shared<Encoder>(m_out))
{
}

void KVTStoreGenerator::Tag(std::string_view tag)
{
    m_encoder->encoder.Finish();
    m_out += tag;
}

void KVTStoreGenerator::Escaped(std::u16string_view text)
{
    for (const char16_t c : text)
        m_encoder->encoder.Feed(uint16_t(c));
    m_encoder->encoder.Finish();
}

void KVTStoreGenerator::SetRuns(int32_t flags)
{
    m_runs.Change(flags, [this](const char* name, bool opening) {
        Tag(std::string(opening ? "<" : "</") + name + ">");
    });
}

void KVTStoreGenerator::VisitLineBreak()
{
    SetRuns(0);
    Tag("<br/>");
}

void KVTStoreGenerator::VisitChar(char16_t c, int32_t flags)
{
    SetRuns(flags);
    m_encoder->encoder.Feed(uint16_t(c));
}

bool KVTStoreGenerator::VisitWordBegin(int32_t key, std::u16string_view shown)
{
    StoreWord* word = m_store ? m_store->Find(key) : nullptr;
    if (!word)
        return false;
    size_t active = 0;
    while (active < word->candidates.size() && word->candidates[active]->text != shown)
        ++active;
    if (active == word->candidates.size())
        return false;  // typed over: the text goes as ordinary characters
    word->activeCandidate = int32_t(active);
    SetRuns(0);
    Tag("<Word><Conf>" + std::to_string(word->confidence) + "</Conf><Aliases>");
    std::string aliases;
    for (const int32_t id : word->strokeIds)
        if (const int32_t index = m_store->CurrentStrokeIndex(id); index >= 0)
            aliases += (aliases.empty() ? "" : " ") + std::to_string(index);
    std::string style;
    if (word->style & StyleFlag::Bold)
        style += 'b';
    if (word->style & StyleFlag::Strikeout)
        style += 's';
    if (word->style & StyleFlag::Underline)
        style += 'u';
    Tag(aliases + "</Aliases><Style>" + style + "</Style>");
    for (const auto& candidate : word->candidates) {
        Tag("<Alt w=\"" + std::to_string(candidate->weight) + "\">");
        Escaped(candidate->text);
        Tag("</Alt>");
    }
    Tag("<ActiveAlt num=\"" + std::to_string(active) + "\">");
    return true;
}

void KVTStoreGenerator::VisitWordEnd(int32_t)
{
    SetRuns(0);
    Tag("</ActiveAlt></Word>");
}

bool KVTStoreGenerator::Generate(io::Stream& out, const ViewVisit& visit)
{
    if (!visit)
        return false;
    m_out.clear();
    m_runs = RunTags{ViewStyle::Bold, ViewStyle::Underline, ViewStyle::Strikeout};
    Tag("<KvtStore>");
    const bool visited = visit(*this);
    SetRuns(0);
    Tag("</KvtStore>");
    const auto length = int32_t(m_out.size());
    if (out.write(m_out.data(), length) != length)
        return false;
    return visited;
}

// ---- reading ------------------------------------------------------------

namespace {

enum Element : int32_t { Store, Br, B, U, S, I, Word, Conf, Aliases, StyleTag, Col, Alt, ActiveAlt };

constexpr xml::CXmlParser::ElementEntry kElements[] = {
    {Store, "KvtStore"}, {Br, "br"},     {B, "b"},         {U, "u"},   {S, "s"},   {I, "i"},
    {Word, "Word"},      {Conf, "Conf"}, {Aliases, "Aliases"}, {StyleTag, "Style"}, {Col, "Col"}, {Alt, "Alt"},
    {ActiveAlt, "ActiveAlt"},
};

int32_t runFlag(int32_t code)
{
    switch (code) {
    case B:
        return StoreStyle::Bold;
    case U:
        return StoreStyle::Underline;
    case S:
        return StoreStyle::Strikeout;
    case I:
        return StoreStyle::Italic;
    default:
        return 0;
    }
}

class StoreParser final : public xml::CXmlParser {
public:
    explicit StoreParser(KvtStoreReaderCallbacks& sink)
        : xml::CXmlParser(kElements, int32_t(std::size(kElements))), m_sink(sink)
    {
    }
    bool malformed = false;

private:
    void elementStart(int32_t code, const Attribute* attributes) override
    {
        m_runs |= runFlag(code);
        switch (code) {
        case Word:
            m_inWord = true;
            m_sink.WordStart();
            break;
        case Alt:
            m_inAlt = true;
            m_weight = xml::findInt(attributes, "w").value_or(0);
            break;
        case ActiveAlt:
            m_inActive = true;
            if (const auto num = xml::findInt(attributes, "num"))
                m_sink.ActiveStart(*num);
            break;
        default:
            break;
        }
    }

    void elementEnd(int32_t code) override
    {
        m_runs &= ~runFlag(code);
        switch (code) {
        case Br:
            m_sink.LineBreak();
            break;
        case Word:
            m_sink.WordEnd();
            m_inWord = false;
            break;
        case Alt:
            m_inAlt = false;
            break;
        case ActiveAlt:
            m_sink.ActiveEnd();
            m_inActive = false;
            break;
        default:
            break;
        }
    }

    void text(int32_t code, std::string_view text) override
    {
        switch (code) {
        case Conf:
            m_sink.Confidence(xml::parseDecimal(text));
            return;
        case Col:
            m_sink.Colour(uint32_t(std::strtoul(std::string(text).c_str(), nullptr, 16)));
            return;
        case StyleTag: {
            int32_t flags = 0;
            for (const char c : text)
                flags |= c == 'b' ? StoreStyle::Bold : c == 'u' ? StoreStyle::Underline
                                                     : c == 's' ? StoreStyle::Strikeout
                                                     : c == 'i' ? StoreStyle::Italic : 0;
            m_sink.Style(flags);
            return;
        }
        case Aliases: {
            std::vector<int32_t> ids;
            size_t start = 0;
            while (start < text.size()) {
                const size_t space = std::min(text.find(' ', start), text.size());
                if (space > start)
                    ids.push_back(xml::parseDecimal(text.substr(start, space - start)));
                start = space + 1;
            }
            m_sink.Aliases(ids);
            return;
        }
        default:
            break;
        }
        const DecodedText decoded = decodeEscapedText(text);
        if (decoded.result == -2) {
            malformed = true;
            requestStop();
            return;
        }
        if (m_inActive)
            m_sink.ActiveText(decoded.text, m_runs);
        else if (m_inAlt)
            m_sink.Candidate(m_weight, decoded.text);
        else if (!m_inWord)
            m_sink.Text(decoded.text, m_runs);
    }

    KvtStoreReaderCallbacks& m_sink;
    int32_t m_runs = 0;
    bool m_inWord = false;
    bool m_inAlt = false;
    bool m_inActive = false;
    int32_t m_weight = 0;
};

}  // namespace

bool KvtStoreReader::Read(io::Stream& in, KvtStoreReaderCallbacks& callbacks)
{
    StoreParser parser(callbacks);
    char piece[4096];
    for (;;) {
        const int32_t got = in.read(piece, int32_t(sizeof piece));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!parser.parse(piece, size_t(got)) || parser.malformed)
            return false;
    }
}

}  // namespace kx::kvt
