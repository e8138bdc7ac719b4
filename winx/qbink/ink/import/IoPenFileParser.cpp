#include "qbink/ink/import/IoPenFileParser.h"

#include "qbclient/core/encoding/Base64.h"
#include "qbink/geom/Numeric.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/QBInkParser.h"
#include "qbink/kx/Error.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <new>

namespace kx::ink {

namespace {

const xml::CXmlParser::ElementEntry kElements[] = {
    {PenElement::Doc, "Doc"},       {PenElement::AreasInfo, "AreasInfo"}, {PenElement::AreaInfo, "AreaInfo"},
    {PenElement::EditEmbedTags, "EditEmbedTags"},                          {PenElement::Subject, "Subject"},
    {PenElement::To, "To"},         {PenElement::Area, "Area"},           {PenElement::Stroke, "Stroke"},
    {PenElement::X, "X"},           {PenElement::Y, "Y"},                 {PenElement::F, "F"},
    {PenElement::Pages, "Pages"},   {PenElement::Page, "Page"},           {PenElement::Layers, "Layers"},
    {PenElement::Paper, "Paper"},
};
constexpr int32_t kElementCount = static_cast<int32_t>(sizeof kElements / sizeof kElements[0]);

int32_t IntOr(const xml::BasicAttribute<char>* attributes, const char* name, int32_t fallback)
{
    return xml::findInt(attributes, name).value_or(fallback);
}

bool IsSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Calls `each` with every number of a space-separated text.
template <class Each>
void ForEachNumber(std::string_view text, Each each)
{
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size() && !IsSpace(text[end]))
            ++end;
        if (end > at) {
            std::string_view word = text.substr(at, end - at);
            if (word.front() == '+')
                word.remove_prefix(1);
            double value = 0;
            std::from_chars(word.data(), word.data() + word.size(), value);
            each(value);
        }
        at = end;
    }
}

}  // namespace

CIoPenFileParser::CIoPenFileParser(InkMessage& message) : xml::CXmlParser(kElements, kElementCount), m_message(message)
{
}

CV2InnerParser::CV2InnerParser(CIoPenFileParser& outer) : xml::CXmlParser(kElements, kElementCount), m_outer(outer) {}

void CIoPenFileParser::Fail(int32_t code, const char* text)
{
    if (!m_failed && text)
        raiseIn(kInkIoFacility, code, text);
    m_failed = true;
    requestStop();
}

void CIoPenFileParser::elementStart(int32_t code, const Attribute* attributes)
{
    if (m_failed)
        return;
    switch (code) {
    case PenElement::Doc: {
        const char* version = xml::find(attributes, "version");
        const std::string_view v = version ? version : "";
        m_version = v == "1.0" ? 1 : v == "2.0" ? 2 : v == "3.0" ? 3 : 0;
        break;
    }
    case PenElement::AreasInfo:
        m_areas.clear();
        m_area = -1;
        break;
    case PenElement::AreaInfo: {
        const char* type = xml::find(attributes, "type");
        if (type && std::string_view(type) != "drawing")
            break;
        const char* name = xml::find(attributes, "name");
        const int32_t left = IntOr(attributes, "left", 0);
        const int32_t top = IntOr(attributes, "top", 0);
        m_areas.push_back(AreaRecord{name ? name : "", left, top});
        if (m_version == 1) {
            m_extentWidth = std::max<int64_t>(m_extentWidth, int64_t(left) + IntOr(attributes, "width", 0));
            m_extentHeight = std::max<int64_t>(m_extentHeight, int64_t(top) + IntOr(attributes, "height", 0));
        }
        break;
    }
    case PenElement::Page:
        m_inPage = true;
        break;
    case PenElement::Paper:
        if (!m_inPage)
            break;
        m_pageLeft = IntOr(attributes, "left", 0);
        m_pageTop = IntOr(attributes, "top", 0);
        m_pageWidth = IntOr(attributes, "width", 0);
        m_pageHeight = IntOr(attributes, "height", 0);
        if (m_pageWidth > 0)
            m_scale = 2560.0f / float(m_pageWidth);
        break;
    case PenElement::Area: {
        const char* name = xml::find(attributes, "name");
        m_area = -1;
        for (size_t i = 0; name && i < m_areas.size(); ++i) {
            if (m_areas[i].name == name) {
                m_area = static_cast<int>(i);
                break;
            }
        }
        break;
    }
    case PenElement::Stroke: {
        const int32_t width = IntOr(attributes, "width", 1);
        const int32_t colour = IntOr(attributes, "color", 0) & 0xFFFFFF;
        const InkPen pen{BrushType::Pencil, width > 0 ? std::min(width, kMaxPenWidth) : 1, 0, colour};
        m_pen = m_message.ink->findOrAddPen(pen);
        if (m_pen < 0)
            Fail(0, nullptr);  // out of memory, raised by the pen array
        m_x.clear();
        m_y.clear();
        m_f.clear();
        break;
    }
    case PenElement::Layers: {
        const char* compressed = xml::find(attributes, "compressed");
        if (!compressed || std::string_view(compressed) != "True" || !m_inPage)
            break;
        if (m_inInnerLayer) {
            Fail(InkIoCode::InvalidData, "pen file layer inside a compressed layer");
            break;
        }
        m_length = IntOr(attributes, "length", 0);
        if (m_length < 1 || m_length > kMaxLayerBytes) {
            Fail(InkIoCode::InvalidData, "pen file layer length is not valid");
            break;
        }
        m_compressedLayer = true;
        break;
    }
    default:
        break;
    }
}

void CIoPenFileParser::elementEnd(int32_t code)
{
    if (m_failed)
        return;
    switch (code) {
    case PenElement::Stroke:
        EndStroke();
        break;
    case PenElement::Page:
        if (m_pageWidth > 0) {
            m_pageOffset += geom::mulDiv(m_pageHeight, 2560, m_pageWidth);
            m_pageOffset = clampCoordinate(m_pageOffset);
        }
        m_inPage = false;
        break;
    case PenElement::Layers:
        m_compressedLayer = false;
        break;
    case PenElement::Doc:
        EndDoc();
        break;
    default:
        break;
    }
}

void CIoPenFileParser::ReadCoordinates(std::string_view text, std::vector<int32_t>& out, int32_t areaOrigin,
                                       int32_t pageOrigin, int64_t offset) const
{
    out.clear();
    if (m_area < 0)
        return;
    ForEachNumber(text, [&](double n) {
        const double v = double(m_scale) * (n + double(areaOrigin) - double(pageOrigin));
        out.push_back(clampCoordinate(int64_t(clampRealCoordinate(v)) + offset));
    });
}

void CIoPenFileParser::text(int32_t code, std::string_view text)
{
    if (m_failed)
        return;
    try {
        switch (code) {
        case PenElement::X:
            ReadCoordinates(text, m_x, m_area < 0 ? 0 : m_areas[size_t(m_area)].left, m_pageLeft, 0);
            break;
        case PenElement::Y:
            ReadCoordinates(text, m_y, m_area < 0 ? 0 : m_areas[size_t(m_area)].top, m_pageTop, m_pageOffset);
            break;
        case PenElement::F:
            m_f.clear();
            if (m_area < 0)
                break;
            ForEachNumber(text, [&](double f) {
                const double pressure = 2 * std::trunc(std::fmax(std::fmin(f, 1e6), -1e6)) + 1;
                m_f.push_back(static_cast<int32_t>(std::fmax(0, std::fmin(pressure, 255))));
            });
            break;
        case PenElement::Layers:
            if (m_compressedLayer)
                ParseLayer(text);
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
        Fail(0, nullptr);
    }
}

void CIoPenFileParser::ParseLayer(std::string_view base64)
{
    m_compressedLayer = false;  // one text per layer
    std::string compressed(base64.size() / 4 * 3 + 3, '\0');
    const UINT compressedSize = Base64Decode(base64.data(), static_cast<int>(base64.size()),
                                             reinterpret_cast<BYTE*>(compressed.data()),
                                             static_cast<UINT>(compressed.size()), Base64Mode::Lenient);
    if (compressedSize == 0 || int64_t(m_length) > int64_t(compressedSize) * kMaxInflateRatio) {
        Fail(InkIoCode::InvalidData, "pen file layer length is not valid");
        return;
    }
    std::string fragment(static_cast<size_t>(m_length), '\0');
    uLongf produced = static_cast<uLongf>(fragment.size());
    uLong consumed = compressedSize;
    const int result = uncompress2(reinterpret_cast<Bytef*>(fragment.data()), &produced,
                                   reinterpret_cast<const Bytef*>(compressed.data()), &consumed);
    // A stream longer than the declared length is read up to that length.
    if (result != Z_OK && result != Z_BUF_ERROR) {
        Fail(InkIoCode::InvalidData, "pen file layer cannot be decompressed");
        return;
    }
    fragment.resize(produced);
    CV2InnerParser inner(*this);
    m_inInnerLayer = true;
    const bool parsed = inner.parse(fragment.data(), fragment.size());
    m_inInnerLayer = false;
    if (!parsed)
        Fail(0, nullptr);  // out of memory, raised by the tokenizer
}

void CIoPenFileParser::EndStroke()
{
    InkData& ink = *m_message.ink;
    if (m_area < 0 || m_x.empty() || m_y.size() != m_x.size())
        return;
    const bool withF = !m_f.empty();
    if (withF && m_f.size() != m_x.size())
        return;
    auto pressure = [&](size_t i) { return withF ? static_cast<uint8_t>(m_f[i]) : kNoPressure; };
    if (ink.beginStroke(m_pen, m_x[0], m_y[0], pressure(0), 0) == kOutOfMemory) {
        Fail(0, nullptr);
        return;
    }
    if (m_pen < 0 || m_pen >= ink.penCount())
        return;
    for (size_t i = 1; i < m_x.size(); ++i) {
        if (ink.addPoint(m_x[i], m_y[i], pressure(i)) < 0) {
            Fail(0, nullptr);
            return;
        }
    }
}

void CIoPenFileParser::EndDoc()
{
    m_message.sizeHor = 2560;
    if (m_version <= 1) {
        if (m_extentWidth > 0) {
            m_scale = 2560.0f / float(m_extentWidth);
            m_message.sizeVer = clampRealCoordinate(double(m_extentHeight + m_pageTop) * double(m_scale));
        }
    } else {
        m_message.sizeVer = m_pageOffset > 0 ? static_cast<int32_t>(m_pageOffset) : 256;
    }
}

}  // namespace kx::ink
