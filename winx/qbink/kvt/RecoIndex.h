#pragma once
// The recognition index: a searchable summary of a recognition answer that
// the host stores with the note (UTF-16LE XML, NUL-terminated). Each word
// with strokes becomes an `item` with its stroke ids and one `t` per
// candidate; the engine version tells whether recognition should run again.
//
// One thread per generator and parser.

#include "qbink/kvt/WordsStore.h"
#include "qbink/xml/XmlParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::kvt {

// The host of the index's document type (the service's XML definitions).
inline constexpr std::string_view kDefaultXmlHost = "xml.coralink.halvora.com";
// The identifier of this recognizer.
inline constexpr std::u16string_view kRecoStamp = u"{CAF3697F-7B5F-49be-8C09-88F062A492E9}";
// The engine version whose answers need no new recognition.
inline constexpr int32_t kCurrentEngineMajor = 1;
inline constexpr int32_t kCurrentEngineMinor = 28;

struct RecoIndexHeader {
    std::u16string objectId;  // "0" when empty
    bool serviceRecognition = false;
    int32_t major = 0;
    int32_t minor = 0;
    std::u16string language;
    // The document's page size; 0 × 0 without one.
    std::optional<std::pair<int32_t, int32_t>> pageSize;
    std::string xmlHost{kDefaultXmlHost};
};

class CRecoIndexGenerator {
public:
    explicit CRecoIndexGenerator(const WordsStore& store) : m_store(store) {}
    // The index text, ended by one NUL.
    std::u16string Generate(const RecoIndexHeader& header) const;

private:
    const WordsStore& m_store;
};

// A candidate's weight in the index: scaled to the first candidate's.
int32_t indexWeight(int32_t weight, int32_t firstWeight);

class RecoIndexParser final : private xml::CXmlParserW {
public:
    explicit RecoIndexParser(WordsStore& store);
    bool parse(std::u16string_view index);

private:
    void elementStart(int32_t code, const Attribute* attributes) override;
    void elementEnd(int32_t) override {}
    void text(int32_t code, std::u16string_view text) override;

    WordsStore& m_store;
    int32_t m_items = 0;
    StoreWord* m_word = nullptr;
    WordCandidate* m_candidate = nullptr;
};

// The first candidate of every word (plain) or all of them (searched),
// separated by spaces and ended by a NUL; nothing when the index does not
// parse.
std::optional<std::u16string> recoIndexText(std::u16string_view index, bool searched);
// Whether an index was made by an older engine than this one's.
bool resultUpdateRequired(std::u16string_view index);
// Copies the stamp into the buffer as a counted copy (NUL-filled, no
// terminator when the buffer is exactly as long).
void copyRecoStamp(char16_t* buffer, int32_t size);

}  // namespace kx::kvt
