#pragma once
// Fixed sets of names and words: the elements that end a line of a note's
// plain text, the elements the mark-up parser handles itself, and the word
// lists of the tag-suggestion tokenizer.
//
// Each set is a small chained hash table built entirely at compile time from
// its list (nothing is filled in at run time, so any thread may use any set
// at any moment). A name's hash is a 32-bit FNV-1 over the low byte of each
// UTF-16 unit; an entry sits in bucket hash mod N (N per set). A name listed
// twice is linked once. Look-ups compare the stored hash and then the name
// unit by unit: case-sensitive, without normalisation, so names that differ
// only in the high byte of a unit share a hash and are still told apart.

#include "platform/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The FNV-1 hash of a name (0x811C9DC5 for the empty name).
constexpr DWORD NameSetHash(std::u16string_view name)
{
    DWORD hash = 0x811C9DC5u;
    for (char16_t unit : name) {
        hash *= 0x01000193u;
        hash ^= static_cast<DWORD>(unit & 0xFF);
    }
    return hash;
}

template <std::size_t Entries, std::size_t Buckets>
class CStaticNameSet {
    static_assert(Entries > 0 && Entries < 0x7FFF && Buckets > 0 && Buckets < 0x7FFF);

public:
    explicit constexpr CStaticNameSet(const std::array<std::u16string_view, Entries>& names) : m_names(names)
    {
        m_heads.fill(kNone);
        m_next.fill(kNone);
        for (std::size_t i = 0; i < Entries; ++i) {
            m_hashes[i] = NameSetHash(m_names[i]);
            const std::size_t bucket = m_hashes[i] % Buckets;
            if (Lookup(m_names[i], m_hashes[i]) != kNone)
                continue;  // listed before: the first copy stands for both
            m_next[i] = m_heads[bucket];
            m_heads[bucket] = static_cast<std::int16_t>(i);
            ++m_linked;
        }
    }

    constexpr bool Contains(std::u16string_view text) const { return Find(text).has_value(); }

    // The position in the list of the entry that matches, if any.
    constexpr std::optional<std::size_t> Find(std::u16string_view text) const
    {
        const std::int16_t found = Lookup(text, NameSetHash(text));
        if (found == kNone)
            return std::nullopt;
        return static_cast<std::size_t>(found);
    }

    // Entries in the list, and entries linked into the set (duplicates once).
    static constexpr std::size_t ListedCount() { return Entries; }
    constexpr std::size_t LinkedCount() const { return m_linked; }
    static constexpr std::size_t BucketCount() { return Buckets; }
    constexpr std::u16string_view NameAt(std::size_t index) const { return m_names[index]; }

private:
    static constexpr std::int16_t kNone = -1;

    constexpr std::int16_t Lookup(std::u16string_view text, DWORD hash) const
    {
        for (std::int16_t i = m_heads[hash % Buckets]; i != kNone; i = m_next[static_cast<std::size_t>(i)]) {
            const auto index = static_cast<std::size_t>(i);
            if (m_hashes[index] == hash && m_names[index] == text)
                return i;
        }
        return kNone;
    }

    std::array<std::u16string_view, Entries> m_names{};
    std::array<DWORD, Entries> m_hashes{};
    std::array<std::int16_t, Entries> m_next{};
    std::array<std::int16_t, Buckets> m_heads{};
    std::size_t m_linked = 0;
};

// The elements the mark-up parser's callback handles itself, in list order.
enum class MarkupElementHandler {
    Note,    // "qb-note"
    Media,   // "qb-media"
    Crypt,   // "qb-crypt"
    Todo,    // "qb-todo"
    Anchor,  // "a"
    Break,   // "br"
    Rule,    // "hr"
    Table,   // "table"
    Script,  // "script"
};

namespace qbnames {

// Elements whose end appends a line break to a note's plain text.
extern const CStaticNameSet<14, 39> kLineEndElements;
// The elements of MarkupElementHandler, in its order.
extern const CStaticNameSet<9, 29> kMarkupElements;
// Conjunctions that join two named entities ("or", "And", "&").
extern const CStaticNameSet<3, 4> kEntityConjunctions;
// Stop words of English, Spanish, French, German, Italian and Russian, and
// the tokenizer's three marker tokens.
extern const CStaticNameSet<506, 3224> kStopWords;
// English and German common words ("into" is listed twice).
extern const CStaticNameSet<163, 710> kCommonWords;
// Words that are never suggested as tags.
extern const CStaticNameSet<377, 1940> kBlockedWords;
extern const CStaticNameSet<40, 127> kBlockedCjkWords;
extern const CStaticNameSet<46, 119> kChineseStopCharacters;
extern const CStaticNameSet<44, 87> kJapaneseParticles;
extern const CStaticNameSet<44, 143> kKoreanParticles;
extern const CStaticNameSet<90, 239> kCjkSingleCharacters;

}  // namespace qbnames

// The handler of an element name, if the parser's callback handles it.
std::optional<MarkupElementHandler> FindMarkupElementHandler(std::u16string_view elementName);
