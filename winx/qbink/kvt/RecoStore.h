#pragma once
// The recognition store "KvtStore": the text of the result view with its
// styles and paragraph breaks and, for every recognised word, its
// candidates, the one shown and the strokes behind it, kept inside the ink
// document so that a reopened note shows the corrected text again. All
// texts inside are in the escaped text form.
//
// One thread per generator and reader.

#include "qbink/io/Stream.h"
#include "qbink/kvt/WordsStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::kvt {

// Style flags of the view's characters.
namespace ViewStyle {
inline constexpr int32_t Bold = 1;
inline constexpr int32_t Italic = 2;
inline constexpr int32_t Underline = 4;
inline constexpr int32_t Strikeout = 8;
}  // namespace ViewStyle

// The bold, underline and strike-through run tags around styled text: tags
// no longer wanted close in the order b, u, s, new ones open in the order
// s, u, b, so runs nest the same way in the store and in HTML.
class RunTags {
public:
    // The flag each tag stands for, in the order b, u, s.
    RunTags(int32_t bold, int32_t underline, int32_t strikeout) : m_flags{bold, underline, strikeout} {}
    // Calls emit(name, opening) for each tag to write; the open runs become
    // the wanted ones (other bits are ignored).
    template <typename Emit>
    void Change(int32_t wanted, Emit emit)
    {
        static constexpr const char* kNames[] = {"b", "u", "s"};
        wanted &= m_flags[0] | m_flags[1] | m_flags[2];
        for (int i = 0; i < 3; ++i)
            if ((m_open & m_flags[i]) && !(wanted & m_flags[i]))
                emit(kNames[i], false);
        for (int i = 2; i >= 0; --i)
            if (!(m_open & m_flags[i]) && (wanted & m_flags[i]))
                emit(kNames[i], true);
        m_open = wanted;
    }

private:
    int32_t m_flags[3];
    int32_t m_open = 0;
};

class IKvtViewVisitor {
public:
    virtual ~IKvtViewVisitor() = default;
    virtual void VisitLineBreak() = 0;
    virtual void VisitChar(char16_t c, int32_t flags) = 0;
    virtual void VisitCharAt(int32_t value, char16_t c, int32_t flags) = 0;
    // True when the visitor takes the text as the word's.
    virtual bool VisitWordBegin(int32_t key, std::u16string_view shown) = 0;
    virtual void VisitWordEnd(int32_t key) = 0;
};

class KVTStoreGenerator final : public IKvtViewVisitor {
public:
    // The view's walk over its content, with this generator as visitor.
    using ViewVisit = std::function<bool(IKvtViewVisitor&)>;

    explicit KVTStoreGenerator(WordsStore* store);
    // Writes the whole store; what the view's walk answered, false without one.
    bool Generate(io::Stream& out, const ViewVisit& visit);

    void VisitLineBreak() override;
    void VisitChar(char16_t c, int32_t flags) override;
    void VisitCharAt(int32_t, char16_t c, int32_t flags) override { VisitChar(c, flags); }
    bool VisitWordBegin(int32_t key, std::u16string_view shown) override;
    void VisitWordEnd(int32_t key) override;

private:
    void Tag(std::string_view tag);
    void Escaped(std::u16string_view text);
    void SetRuns(int32_t flags);

    WordsStore* m_store;
    std::string m_out;
    RunTags m_runs{ViewStyle::Bold, ViewStyle::Underline, ViewStyle::Strikeout};
    struct Encoder;
    std::shared_ptr<Encoder> m_encoder;
};

// Reader style flags.
namespace StoreStyle {
inline constexpr int32_t Bold = 1;
inline constexpr int32_t Underline = 2;
inline constexpr int32_t Strikeout = 4;
inline constexpr int32_t Italic = 8;
}  // namespace StoreStyle

// What the store reader reports, in document order.
class KvtStoreReaderCallbacks {
public:
    virtual ~KvtStoreReaderCallbacks() = default;
    virtual void Text(std::u16string_view, int32_t /*styles*/) {}
    virtual void LineBreak() {}
    virtual void WordStart() {}
    virtual void WordEnd() {}
    virtual void Confidence(int32_t) {}
    virtual void Colour(uint32_t) {}
    virtual void Aliases(const std::vector<int32_t>&) {}
    virtual void Style(int32_t /*StoreStyle*/) {}
    virtual void Candidate(int32_t /*weight*/, std::u16string_view) {}
    virtual void ActiveStart(int32_t /*index*/) {}
    virtual void ActiveEnd() {}
    virtual void ActiveText(std::u16string_view, int32_t /*styles*/) {}
};

class KvtStoreReader {
public:
    // False when the XML cannot be read or an escaped text is malformed;
    // what was reported before stays reported.
    static bool Read(io::Stream& in, KvtStoreReaderCallbacks& callbacks);
};

}  // namespace kx::kvt
