#pragma once
// kx::kvt::WordsStore: the recognised words of an ink page, each with its
// candidate texts and the ids of the strokes it was read from, and the
// record of strokes hidden since, so that those ids still find their
// strokes among the visible ones. The builders fill it from an answer.
//
// One thread.

#include "qbink/kvt/KvtAnswer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kx::kvt {

struct WordCandidate {
    std::u16string text;
    int32_t weight = 0;
};

struct StoreWord {
    int32_t id = 0;
    int32_t confidence = 0;
    int32_t style = 0;  // StyleFlag
    std::vector<int32_t> strokeIds;
    std::vector<std::unique_ptr<WordCandidate>> candidates;
    int32_t activeCandidate = 0;
};

class StoreWordVisitor {
public:
    virtual ~StoreWordVisitor() = default;
    virtual void Visit(const StoreWord& word) = 0;
};

class WordsStore {
public:
    // The word's key: 1, 2, 3, … in insertion order.
    int32_t Insert(std::unique_ptr<StoreWord> word);
    StoreWord* Find(int32_t key) const;
    // Deletes the words and forgets hidden strokes; keys keep counting.
    void Clear();
    const std::map<int32_t, std::unique_ptr<StoreWord>>& words() const { return m_words; }

    void StrokeHidden(int32_t id);
    void StrokeRestored(int32_t id);
    // The stroke's position among the visible strokes; −1 when hidden.
    int32_t CurrentStrokeIndex(int32_t id) const;
    // The keys of the words using any of the strokes, once per use.
    void WordsUsingStrokes(const std::set<int32_t>& ids, std::vector<int32_t>& keys) const;
    // Terms: NUL-terminated strings ended by an empty one. "abc*" matches
    // word starts, "abc\"" anywhere, other terms whole words (from a word
    // start to the end of the candidate); case is ignored but for
    // substrings.
    void FindWords(const char16_t* terms, StoreWordVisitor& collector) const;

private:
    struct Run {
        int32_t count;
        int32_t total;
    };

    int32_t m_counter = 0;
    std::map<int32_t, std::unique_ptr<StoreWord>> m_words;
    std::map<int32_t, Run> m_hidden;  // keyed by the last id of each run
};

struct WordsLine {
    int32_t id = 0;
    int32_t reserved = 0;
    std::vector<int32_t> keys;
};

struct WordsStoreAnswer {
    WordsStore* store = nullptr;
    std::vector<std::unique_ptr<WordsLine>> lines;
};

class TextCandidateBuilder final : public KvtCandidateBuilder {
public:
    void Aim(WordCandidate* candidate) { m_candidate = candidate; }
    void End() override { m_candidate = nullptr; }
    void SetText(std::u16string_view text) override;

private:
    WordCandidate* m_candidate = nullptr;
};

class TextWordBuilder : public KvtWordBuilder {
public:
    void Aim(StoreWord* word) { m_word = word; }
    void End() override { m_word = nullptr; }
    void SetConfidence(int32_t confidence) override;
    void SetStyle(int32_t flags) override;
    void AddAlias(int32_t id) override;
    KvtCandidateBuilder* BeginCandidate(int32_t weight) override;

private:
    StoreWord* m_word = nullptr;
    TextCandidateBuilder m_candidate;
};

// Builds words into a store; as a model its lines are itself.
class WordsStoreBuilder : public TextWordBuilder, public KvtLineBuilder, public KvtModelBuilder {
public:
    explicit WordsStoreBuilder(WordsStore* store) : m_store(store) {}
    void End() override { TextWordBuilder::End(); }
    KvtWordBuilder* BeginWord(int32_t id) override;
    KvtLineBuilder* BeginLine(int32_t) override { return this; }
    KvtShapeBuilder* BeginShape(int32_t, int32_t) override { return nullptr; }

protected:
    // Makes and inserts a word; its key, or 0 when memory runs out.
    int32_t InsertWord(int32_t id);
    WordsStore* m_store;
};

class WordsLineBuilder final : public KvtLineBuilder {
public:
    explicit WordsLineBuilder(WordsStore* store) : m_words(store) {}
    void Aim(WordsLine* line) { m_line = line; }
    void End() override { m_line = nullptr; }
    KvtWordBuilder* BeginWord(int32_t id) override;

private:
    class Words final : public WordsStoreBuilder {
    public:
        using WordsStoreBuilder::WordsStoreBuilder;
        using WordsStoreBuilder::InsertWord;
    };
    WordsLine* m_line = nullptr;
    Words m_words;
};

class WordsStoreAnswerBuilder final : public KvtModelBuilder {
public:
    explicit WordsStoreAnswerBuilder(WordsStoreAnswer& answer) : m_answer(answer), m_line(answer.store) {}
    KvtLineBuilder* BeginLine(int32_t id) override;
    KvtShapeBuilder* BeginShape(int32_t, int32_t) override { return nullptr; }

private:
    WordsStoreAnswer& m_answer;
    WordsLineBuilder m_line;
};

}  // namespace kx::kvt
