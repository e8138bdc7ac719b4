#include "qbink/kvt/KvtAnswer.h"

#include "qbink/include/Itp4.h"
#include "qbink/kvt/EscapedText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kx::kvt {

namespace {

enum Element : int32_t { Result, P, Line, Word, Conf, Style, Aliases, Alt, Chart, Shape, Name, X, Y };

constexpr xml::CXmlParser::ElementEntry kElements[] = {
    {Result, "KVT_RESULT"}, {P, "P"},       {Line, "Line"},   {Word, "Word"},   {Conf, "Conf"},
    {Style, "Style"},       {Aliases, "Aliases"}, {Alt, "Alt"}, {Chart, "Chart"}, {Shape, "Shape"},
    {Name, "Name"},         {X, "X"},       {Y, "Y"},
};

}  // namespace

int32_t shapeKindOf(std::string_view name)
{
    static constexpr std::string_view kNames[] = {"TRIG", "PARA", "ELLI", "ARR1", "ARR2", "POLY", "CURV"};
    if (name.size() < 4)
        return -1;
    std::string head(name.substr(0, 4));
    for (char& c : head)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (head == kNames[i])
            return int32_t(i + 1);
    return -1;
}

int32_t styleFlagsOf(std::string_view text)
{
    int32_t flags = 0;
    for (const char c : text) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'B':
            flags |= StyleFlag::Bold;
            break;
        case 'U':
            flags |= StyleFlag::Underline;
            break;
        case 'S':
            flags |= StyleFlag::Strikeout;
            break;
        default:
            break;
        }
    }
    return flags;
}

std::vector<ShapePoint> decodeShapePoints(std::string_view xs, std::string_view ys)
{
    std::vector<ShapePoint> points;
    size_t atX = 0, atY = 0;
    int64_t x = 0, y = 0;
    while (kx::ink::itp4::decodeItem(xs, atX, x, x) && kx::ink::itp4::decodeItem(ys, atY, y, y))
        points.push_back({int32_t(x), int32_t(y)});
    return points;
}

// ---- the parser ---------------------------------------------------------

KvtAnswerParser::KvtAnswerParser(KvtModelBuilder* model)
    : xml::CXmlParser(kElements, int32_t(std::size(kElements))), m_model(model)
{
}

void KvtAnswerParser::Release()
{
    if (m_candidate)
        m_candidate->End();
    if (m_word)
        m_word->End();
    if (m_line)
        m_line->End();
    if (m_shape)
        m_shape->End();
    m_candidate = nullptr;
    m_word = nullptr;
    m_line = nullptr;
    m_shape = nullptr;
    m_xs.reset();
    m_ys.reset();
}

bool KvtAnswerParser::parse(std::string_view answer)
{
    Release();
    reset();
    const bool accepted = xml::CXmlParser::parse(answer.data(), answer.size());
    return accepted;
}

void KvtAnswerParser::elementStart(int32_t code, const Attribute* attributes)
{
    switch (code) {
    case Line:
        if (m_model && !m_line)
            if (const auto id = xml::findInt(attributes, "id"))
                m_line = m_model->BeginLine(*id);
        break;
    case Word:
        if (m_line && !m_word)
            if (const auto id = xml::findInt(attributes, "id"))
                m_word = m_line->BeginWord(*id);
        break;
    case Alt:
        if (m_word && !m_candidate)
            if (const auto weight = xml::findInt(attributes, "w"))
                m_candidate = m_word->BeginCandidate(*weight);
        break;
    case Shape:
        if (m_model && !m_shape) {
            const int32_t id = xml::findInt(attributes, "id").value_or(-1);
            const int32_t align = xml::findInt(attributes, "align").value_or(0);
            m_shape = m_model->BeginShape(id, align != 0 ? ShapeFlag::Align : 0);
            m_xs.reset();
            m_ys.reset();
        }
        break;
    default:
        break;
    }
}

void KvtAnswerParser::text(int32_t code, std::string_view text)
{
    switch (code) {
    case Conf:
        if (m_word)
            m_word->SetConfidence(xml::parseDecimal(text));
        break;
    case Style:
        if (m_word)
            m_word->SetStyle(styleFlagsOf(text));
        break;
    case Aliases: {
        size_t start = 0;
        while (start <= text.size()) {
            const size_t space = std::min(text.find(' ', start), text.size());
            const std::string_view piece = text.substr(start, space - start);
            start = space + 1;
            if (piece.empty())
                continue;
            const int32_t id = xml::parseDecimal(piece);
            if (m_shape)
                m_shape->AddAlias(id);
            else if (m_word)
                m_word->AddAlias(id);
        }
        break;
    }
    case Alt:
        if (m_candidate)
            m_candidate->SetText(decodeEscapedText(text).text);
        break;
    case Name:
        if (m_shape)
            m_shape->SetType(shapeKindOf(text));
        break;
    case X:
        if (m_shape && !m_xs)
            m_xs.emplace(text);
        break;
    case Y:
        if (m_shape && !m_ys)
            m_ys.emplace(text);
        break;
    default:
        break;
    }
}

void KvtAnswerParser::elementEnd(int32_t code)
{
    switch (code) {
    case Line:
        if (m_line)
            m_line->End();
        m_line = nullptr;
        break;
    case Word:
        if (m_word)
            m_word->End();
        m_word = nullptr;
        break;
    case Alt:
        if (m_candidate)
            m_candidate->End();
        m_candidate = nullptr;
        break;
    case Shape:
        if (m_shape) {
            if (m_xs && m_ys) {
                const auto points = decodeShapePoints(*m_xs, *m_ys);
                if (!points.empty())
                    m_shape->SetPoints(points.data(), int32_t(points.size()));
            }
            m_shape->End();
        }
        m_xs.reset();
        m_ys.reset();
        m_shape = nullptr;
        break;
    default:
        break;
    }
}

// ---- the shape record ---------------------------------------------------

void ShapeBuilder::SetType(int32_t kind)
{
    if (m_record)
        m_record->kind = kind;
}

void ShapeBuilder::AddAlias(int32_t id)
{
    if (m_record)
        m_record->strokeIds.push_back(id);
}

void ShapeBuilder::SetPoints(const ShapePoint* points, int32_t count)
{
    if (m_record)
        m_record->points.insert(m_record->points.end(), points, points + count);
}

}  // namespace kx::kvt
