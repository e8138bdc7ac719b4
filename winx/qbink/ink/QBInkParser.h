#pragma once
// kx::ink::QBInkParser: the push parser behind the RMP reader.
//
// Input goes through the envelope scanner (enveloped form: the block decoder
// too) into the XML tokenizer. Until an element named RM_Request opens
// (without regard to case) everything is ignored; its direct children are
// routed by exact name: the sender fields and RM_Message to the document
// handler, "KVT_RESULT" to the answer route when there is one, and any other
// child into the extension block map, re-written from its tokens.
//
// What a hostile document can make it hold is bounded: coordinates are
// clamped to ±kMaxCoordinate, pen widths to kMaxPenWidth, and the extension
// blocks kept to kMaxExtensionBlocks children and kMaxExtensionBytes bytes
// (past that the read fails: nothing is dropped silently).
//
// The message, the map and the route are borrowed for the parser's life.

#include "qbink/ink/RmpEnvelope.h"
#include "qbink/ink/InkData.h"
#include "qbink/xml/XmlTokenizer.h"

#include <cstdint>
#include <string>

namespace kx::ink {

struct InkMessage;
class RmpExtensionMap;
class RmpAnswerRoute;

// Coordinates fit 23 bits, so the filters' core points (×256) fit 32.
inline constexpr int32_t kMaxCoordinate = (1 << 22) - 1;
// The highest page is 61,440 units; no pen is wider.
inline constexpr int32_t kMaxPenWidth = 61440;
inline constexpr size_t kMaxExtensionBlocks = 256;
inline constexpr size_t kMaxExtensionBytes = size_t(16) << 20;

// Clamps a coordinate to ±kMaxCoordinate.
constexpr int32_t clampCoordinate(int64_t value)
{
    return value > kMaxCoordinate ? kMaxCoordinate : value < -kMaxCoordinate ? -kMaxCoordinate : int32_t(value);
}
// A real coordinate of a device file, truncated toward zero; clamped before
// the conversion, NaN giving 0.
int32_t clampRealCoordinate(double value);

class QBInkParser final : public RMPEnvelopeBase {
public:
    static constexpr uint32_t kEnveloped = 1u << 0;
    static constexpr uint32_t kParseAnswers = 1u << 1;

    // `extensions` and `answers` may be null.
    QBInkParser(InkMessage& message, RmpExtensionMap* extensions, RmpAnswerRoute* answers, uint32_t flags);

    // True once an RM_Request element has opened.
    bool sawRequest() const { return m_sawRequest; }

protected:
    bool content(const char* bytes, size_t count) override;

private:
    enum class Route { None, Document, Answer, Extension };

    static bool OnBlock(void* user, const char* block, size_t count);
    bool Tokenize(const char* bytes, size_t count);
    // Ends the read; the error is already raised (Fail raises it).
    void Stop();
    void Fail(int32_t code, const char* text);

    void OnStart(const char* name, const xml::BasicAttribute<char>* attributes);
    void OnText(std::string_view text);
    void OnEnd(const char* name);

    void DocumentStart(std::string_view name);
    void DocumentText(std::string_view text);
    void DocumentEnd(std::string_view name);
    void ExtensionStart(const char* name, const xml::BasicAttribute<char>* attributes);
    void AppendExtension(std::string_view bytes);
    void AssembleStroke();

    InkMessage& m_message;
    RmpExtensionMap* m_extensions;
    RmpAnswerRoute* m_answers;
    RmpBlockDecoder m_decoder;
    xml::XmlTokenizer m_tokenizer;
    int m_decoderResult = RmpBlockDecoder::kDone;
    bool m_failed = false;

    // The request dispatcher.
    int64_t m_depth = 0;
    int64_t m_requestDepth = 0;  // 0: outside RM_Request
    bool m_sawRequest = false;
    Route m_route = Route::None;
    std::string m_childName;
    std::string m_childBytes;
    size_t m_keptBlocks = 0;
    size_t m_keptBytes;  // in the map, this read's blocks and the caller's

    // The document handler.
    bool m_inPaper = false;
    bool m_inPrefs = false;
    bool m_tpSeen = false;
    std::string m_current;
    InkPen m_pen{};
    std::string m_x, m_y, m_p;
    bool m_hasP = false;
    int32_t m_penIndex = 0;
    float m_ui = 0;
    float m_upp = 0;
    uint8_t m_f = 0;
};

}  // namespace kx::ink
