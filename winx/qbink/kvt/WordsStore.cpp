#include "qbink/kvt/WordsStore.h"

#include <cwctype>
#include <iterator>
#include <new>

namespace kx::kvt {

// ---- words --------------------------------------------------------------

int32_t WordsStore::Insert(std::unique_ptr<StoreWord> word)
{
    const int32_t key = ++m_counter;
    m_words[key] = std::move(word);
    return key;
}

StoreWord* WordsStore::Find(int32_t key) const
{
    const auto it = m_words.find(key);
    return it == m_words.end() ? nullptr : it->second.get();
}

void WordsStore::Clear()
{
    m_words.clear();
    m_hidden.clear();
}

void WordsStore::WordsUsingStrokes(const std::set<int32_t>& ids, std::vector<int32_t>& keys) const
{
    for (const auto& [key, word] : m_words)
        for (const int32_t id : word->strokeIds)
            if (ids.contains(id))
                keys.push_back(key);
}

// ---- hidden strokes -----------------------------------------------------
// Runs are keyed by their last id; a run {count, total} covers the ids
// (key − count, key] and total counts every hidden id up to its key.

void WordsStore::StrokeHidden(int32_t id)
{
    auto it = m_hidden.lower_bound(id);
    const auto totalBefore = [this](auto run) { return run == m_hidden.begin() ? 0 : std::prev(run)->second.total; };
    if (it == m_hidden.end()) {
        it = m_hidden.emplace(id, Run{1, totalBefore(it)}).first;
    } else if (id > it->first - it->second.count) {
        return;  // already hidden
    } else if (id == it->first - it->second.count) {
        ++it->second.count;
    } else {
        it = m_hidden.emplace(id, Run{1, totalBefore(it)}).first;
    }
    if (it != m_hidden.begin()) {
        const auto previous = std::prev(it);
        if (previous->first == it->first - it->second.count) {
            it->second.count += previous->second.count;
            m_hidden.erase(previous);
        }
    }
    for (; it != m_hidden.end(); ++it)
        ++it->second.total;
}

void WordsStore::StrokeRestored(int32_t id)
{
    auto it = m_hidden.lower_bound(id);
    if (it == m_hidden.end() || id <= it->first - it->second.count)
        return;
    const int32_t first = it->first - it->second.count + 1;
    if (id == first) {
        --it->second.count;
    } else {
        const int32_t before = it->second.total - it->second.count;
        m_hidden.emplace(id - 1, Run{id - first, before + (id - first)});
        it->second.count = it->first - id;
    }
    if (it->second.count == 0)
        it = m_hidden.erase(it);
    for (; it != m_hidden.end(); ++it)
        --it->second.total;
}

int32_t WordsStore::CurrentStrokeIndex(int32_t id) const
{
    const auto it = m_hidden.lower_bound(id);
    if (it != m_hidden.end() && id > it->first - it->second.count)
        return -1;
    return it == m_hidden.begin() ? id : id - std::prev(it)->second.total;
}

// ---- word search --------------------------------------------------------

namespace {

constexpr size_t kMaxTerm = 127;

bool startsWord(char16_t c)
{
    return std::iswalnum(wint_t(c)) || c == u'$';
}

bool endsWord(char16_t c)
{
    if (c == u' ')
        return true;
    return std::iswpunct(wint_t(c)) && c != u'-' && c != u'\'' && c != u'$';
}

bool equalFolded(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    return true;
}

enum class TermKind { Whole, Prefix, Substring };

bool matches(TermKind kind, std::u16string_view term, std::u16string_view rest)
{
    switch (kind) {
    case TermKind::Prefix:
        return rest.size() >= term.size() && equalFolded(rest.substr(0, term.size()), term);
    case TermKind::Substring:
        return rest.find(term) != std::u16string_view::npos;
    case TermKind::Whole:
        return equalFolded(rest, term);
    }
    return false;
}

}  // namespace

void WordsStore::FindWords(const char16_t* terms, StoreWordVisitor& collector) const
{
    if (!terms)
        return;
    for (const char16_t* at = terms; *at; at += std::char_traits<char16_t>::length(at) + 1) {
        std::u16string_view term(at);
        if (term.size() > kMaxTerm)
            continue;
        TermKind kind = TermKind::Whole;
        if (term.size() >= 2 && term.back() == u'*') {
            kind = TermKind::Prefix;
            term.remove_suffix(1);
        } else if (term.size() >= 2 && term.back() == u'"') {
            kind = TermKind::Substring;
            term.remove_suffix(1);
        }
        for (const auto& [key, word] : m_words) {
            for (const auto& candidate : word->candidates) {
                const std::u16string_view text = candidate->text;
                size_t i = 0;
                while (i < text.size()) {
                    if (!startsWord(text[i])) {
                        ++i;
                        continue;
                    }
                    if (matches(kind, term, text.substr(i)))
                        collector.Visit(*word);
                    while (i < text.size() && !endsWord(text[i]))
                        ++i;
                }
            }
        }
    }
}

// ---- builders -----------------------------------------------------------

void TextCandidateBuilder::SetText(std::u16string_view text)
{
    if (m_candidate)
        m_candidate->text.assign(text);
}

void TextWordBuilder::SetConfidence(int32_t confidence)
{
    if (m_word)
        m_word->confidence = confidence;
}

void TextWordBuilder::SetStyle(int32_t flags)
{
    if (m_word)
        m_word->style = flags;
}

void TextWordBuilder::AddAlias(int32_t id)
{
    if (m_word)
        m_word->strokeIds.push_back(id);
}

KvtCandidateBuilder* TextWordBuilder::BeginCandidate(int32_t weight)
{
    if (!m_word)
        return nullptr;
    try {
        m_word->candidates.push_back(std::make_unique<WordCandidate>(WordCandidate{{}, weight}));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    m_candidate.Aim(m_word->candidates.back().get());
    return &m_candidate;
}

int32_t WordsStoreBuilder::InsertWord(int32_t id)
{
    if (!m_store)
        return 0;
    std::unique_ptr<StoreWord> word(new (std::nothrow) StoreWord);
    if (!word)
        return 0;
    word->id = id;
    StoreWord* raw = word.get();
    const int32_t key = m_store->Insert(std::move(word));
    Aim(raw);
    return key;
}

KvtWordBuilder* WordsStoreBuilder::BeginWord(int32_t id)
{
    return InsertWord(id) ? static_cast<TextWordBuilder*>(this) : nullptr;
}

KvtWordBuilder* WordsLineBuilder::BeginWord(int32_t id)
{
    if (!m_line)
        return nullptr;
    const int32_t key = m_words.InsertWord(id);
    if (!key)
        return nullptr;
    m_line->keys.push_back(key);
    return static_cast<TextWordBuilder*>(&m_words);
}

KvtLineBuilder* WordsStoreAnswerBuilder::BeginLine(int32_t id)
{
    auto line = std::make_unique<WordsLine>();
    line->id = id;
    m_line.Aim(line.get());
    m_answer.lines.push_back(std::move(line));
    return &m_line;
}

}  // namespace kx::kvt
