#pragma once
// kx::ink::CIoPenFileParser: converts an XML pen file (kind "pen") into ink.
//
// A pen file names its writing areas (AreasInfo), then gives pages with
// their paper and strokes in named areas; version 2 and 3 files may carry a
// page's strokes as a compressed layer: Base64 of a zlib stream holding a
// fragment of the same vocabulary, parsed in place by CV2InnerParser. Page
// coordinates are scaled onto a page 2560 units wide; each page lies below
// the ones before it.
//
// A compressed layer's declared length must lie in 1 … min(64 MiB, 1032 ×
// its compressed size) (zlib cannot expand more than that), and a layer
// inside a layer is refused: a hostile file ends in an error, never in an
// allocation of the size it claims. Reals are read in the C locale and
// clamped before they are converted. A file that is no pen file reads as an
// empty ink.
//
// The message is borrowed for the parse. One import, one thread.

#include "qbink/xml/XmlParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx::ink {

struct InkMessage;

// Element codes of pen files.
namespace PenElement {
inline constexpr int32_t Doc = 0, AreasInfo = 1, AreaInfo = 2, EditEmbedTags = 3, Subject = 4, To = 5, Area = 6,
                         Stroke = 7, X = 8, Y = 9, F = 10, Pages = 11, Page = 12, Layers = 13, Paper = 15;
}

class CIoPenFileParser final : public xml::CXmlParser {
public:
    static constexpr int32_t kMaxLayerBytes = 64 << 20;
    static constexpr int32_t kMaxInflateRatio = 1032;

    explicit CIoPenFileParser(InkMessage& message);

    // True once the parse met an error (raised, with "InkIOError" or
    // "out of memory").
    bool failed() const { return m_failed; }

    void elementStart(int32_t code, const Attribute* attributes) override;
    void elementEnd(int32_t code) override;
    void text(int32_t code, std::string_view text) override;

private:
    struct AreaRecord {
        std::string name;
        int32_t left;
        int32_t top;
    };

    void Fail(int32_t code, const char* text);
    void ParseLayer(std::string_view base64);
    void ReadCoordinates(std::string_view text, std::vector<int32_t>& out, int32_t areaOrigin, int32_t pageOrigin,
                         int64_t offset) const;
    void EndStroke();
    void EndDoc();

    InkMessage& m_message;
    int32_t m_version = 0;
    std::vector<AreaRecord> m_areas;
    int m_area = -1;
    float m_scale = 1.0f;
    bool m_inPage = false;
    bool m_compressedLayer = false;
    bool m_inInnerLayer = false;
    int32_t m_length = 0;
    int32_t m_pen = -1;
    std::vector<int32_t> m_x, m_y, m_f;
    int32_t m_pageLeft = 0, m_pageTop = 0, m_pageWidth = 0, m_pageHeight = 0;
    int64_t m_pageOffset = 0;
    int64_t m_extentWidth = 0, m_extentHeight = 0;
    bool m_failed = false;
};

// Parses a decompressed layer in place, handing every element to the
// parser of the file.
class CV2InnerParser final : public xml::CXmlParser {
public:
    explicit CV2InnerParser(CIoPenFileParser& outer);

    void elementStart(int32_t code, const Attribute* attributes) override { m_outer.elementStart(code, attributes); }
    void elementEnd(int32_t code) override { m_outer.elementEnd(code); }
    void text(int32_t code, std::string_view text) override { m_outer.text(code, text); }

private:
    CIoPenFileParser& m_outer;
};

}  // namespace kx::ink
