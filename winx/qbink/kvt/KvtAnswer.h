#pragma once
// The recognition engine's answer (KVT_RESULT) as the ink library reads it:
// kx::kvt::KvtAnswerParser turns the XML into calls on a family of builders
// (lines of words with their candidates, and shapes). Only the builders that
// are open decide what an element does, so elements in the wrong place are
// skipped and content errors never stop the reading.
//
// A builder returned by a Begin call belongs to its parent and stays valid
// until its End. One thread per parser.

#include "qbink/xml/XmlParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::kvt {

namespace StyleFlag {
inline constexpr int32_t Bold = 1;
inline constexpr int32_t Underline = 4;
inline constexpr int32_t Strikeout = 8;
}  // namespace StyleFlag

struct ShapePoint {
    int32_t x;
    int32_t y;
    bool operator==(const ShapePoint&) const = default;
};

class KvtCandidateBuilder {
public:
    virtual ~KvtCandidateBuilder() = default;
    virtual void End() = 0;
    virtual void SetText(std::u16string_view) {}
};

class KvtWordBuilder {
public:
    virtual ~KvtWordBuilder() = default;
    virtual void End() = 0;
    virtual void SetConfidence(int32_t) {}
    virtual void SetStyle(int32_t) {}
    virtual void AddAlias(int32_t) {}
    virtual KvtCandidateBuilder* BeginCandidate(int32_t weight) = 0;
};

class KvtLineBuilder {
public:
    virtual ~KvtLineBuilder() = default;
    virtual void End() = 0;
    virtual KvtWordBuilder* BeginWord(int32_t id) = 0;
};

class KvtShapeBuilder {
public:
    virtual ~KvtShapeBuilder() = default;
    virtual void End() = 0;
    virtual void SetType(int32_t) {}
    virtual void AddAlias(int32_t) {}
    virtual void SetPoints(const ShapePoint*, int32_t) {}
};

namespace ShapeFlag {
inline constexpr int32_t Align = 1;
}

class KvtModelBuilder {
public:
    virtual ~KvtModelBuilder() = default;
    virtual KvtLineBuilder* BeginLine(int32_t id) = 0;
    virtual KvtShapeBuilder* BeginShape(int32_t id, int32_t flags) = 0;
};

// The kind of a shape name: TRIG 1, PARA 2, ELLI 3, ARR1 4, ARR2 5, POLY 6,
// CURV 7 by the first four characters in any case; else −1.
int32_t shapeKindOf(std::string_view name);
// The style flags of the letters B, U and S (any case) in the text.
int32_t styleFlagsOf(std::string_view text);
// The points of two ITP4 number lists read in step, until either ends or
// holds a malformed item.
std::vector<ShapePoint> decodeShapePoints(std::string_view xs, std::string_view ys);

class KvtAnswerParser final : private xml::CXmlParser {
public:
    explicit KvtAnswerParser(KvtModelBuilder* model);
    // True when the XML reader accepted the whole text. A new parse releases
    // any builders left open.
    bool parse(std::string_view answer);

private:
    void elementStart(int32_t code, const Attribute* attributes) override;
    void elementEnd(int32_t code) override;
    void text(int32_t code, std::string_view text) override;
    void Release();

    KvtModelBuilder* m_model;
    KvtLineBuilder* m_line = nullptr;
    KvtWordBuilder* m_word = nullptr;
    KvtCandidateBuilder* m_candidate = nullptr;
    KvtShapeBuilder* m_shape = nullptr;
    std::optional<std::string> m_xs;
    std::optional<std::string> m_ys;
};

// Fills a shape record: what the ink control turns into a shape stroke.
struct ShapeRecord {
    int32_t kind = -1;
    std::vector<int32_t> strokeIds;
    std::vector<ShapePoint> points;
};

class ShapeBuilder : public KvtShapeBuilder {
public:
    void Aim(ShapeRecord* record) { m_record = record; }
    void End() override { m_record = nullptr; }
    void SetType(int32_t kind) override;
    void AddAlias(int32_t id) override;
    void SetPoints(const ShapePoint* points, int32_t count) override;

private:
    ShapeRecord* m_record = nullptr;
};

}  // namespace kx::kvt
