#include "qbink/ink/QBInkParser.h"

#include "qbink/include/Itp4.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpAnswerRoute.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpText.h"
#include "qbink/kx/Error.h"

#include <cmath>
#include <new>

namespace kx::ink {

namespace {

int32_t Decimal(std::string_view text)
{
    return xml::parseDecimal(text);
}

// One list of a stroke being decoded: ITP4 items and the previous value.
struct ListCursor {
    std::string_view text;
    size_t at = 0;
    int64_t previous = 0;

    bool Next(int64_t& value)
    {
        if (!itp4::decodeItem(text, at, previous, value))
            return false;
        previous = value;
        return true;
    }
    bool HasMore() const { return at < text.size(); }
};

uint8_t Pressure(int64_t value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

int32_t clampRealCoordinate(double value)
{
    if (std::isnan(value))
        return 0;
    return clampCoordinate(static_cast<int64_t>(std::trunc(std::fmax(std::fmin(value, 1e9), -1e9))));
}

QBInkParser::QBInkParser(InkMessage& message, RmpExtensionMap* extensions, RmpAnswerRoute* answers, uint32_t flags)
    : RMPEnvelopeBase(flags & kEnveloped), m_message(message), m_extensions(extensions),
      m_answers((flags & kParseAnswers) ? answers : nullptr), m_decoder(&QBInkParser::OnBlock, this),
      m_keptBytes(extensions ? extensions->totalBytes() : 0)
{
    m_tokenizer.setCallbacks(
        [](void* user, const char* name, const xml::BasicAttribute<char>* attributes) {
            static_cast<QBInkParser*>(user)->OnStart(name, attributes);
        },
        [](void* user, std::string_view text) { static_cast<QBInkParser*>(user)->OnText(text); },
        [](void* user, const char* name) { static_cast<QBInkParser*>(user)->OnEnd(name); }, this);
}

void QBInkParser::Fail(int32_t code, const char* text)
{
    if (!m_failed)
        raiseIn(kInkIoFacility, code, text);
    Stop();
}

void QBInkParser::Stop()
{
    m_failed = true;
    m_tokenizer.requestStop();
}

bool QBInkParser::Tokenize(const char* bytes, size_t count)
{
    if (m_failed)
        return false;
    try {
        if (m_tokenizer.parse(bytes, count) != 0)
            m_failed = true;  // the tokenizer has raised "out of memory"
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
        m_failed = true;
    }
    return !m_failed;
}

bool QBInkParser::OnBlock(void* user, const char* block, size_t count)
{
    return static_cast<QBInkParser*>(user)->Tokenize(block, count);
}

bool QBInkParser::content(const char* bytes, size_t count)
{
    if (m_failed)
        return false;
    if (!enveloped())
        return Tokenize(bytes, count);
    if (m_decoderResult != RmpBlockDecoder::kDone && m_decoderResult != RmpBlockDecoder::kPartialBlock)
        return false;
    m_decoderResult = m_decoder.feed(bytes, count);
    if (m_failed)
        return false;
    if (m_decoderResult != RmpBlockDecoder::kDone && m_decoderResult != RmpBlockDecoder::kPartialBlock) {
        raiseEnvelopeError(m_decoderResult);
        return false;
    }
    return true;
}

// --- The request dispatcher ---

void QBInkParser::OnStart(const char* name, const xml::BasicAttribute<char>* attributes)
{
    ++m_depth;
    if (m_requestDepth == 0) {
        if (equalsIgnoringCase(name, "RM_Request")) {
            m_requestDepth = m_depth;
            m_sawRequest = true;
        }
        return;
    }
    if (m_depth == m_requestDepth + 1) {
        const std::string_view child(name);
        if (child == "User" || child == "UFName" || child == "ULName" || child == "RM_Message") {
            m_route = Route::Document;
        } else if (child == "KVT_RESULT" && m_answers) {
            m_route = Route::Answer;
        } else {
            if (m_keptBlocks >= kMaxExtensionBlocks) {
                Fail(InkIoCode::InvalidData, "too many unknown ink elements");
                return;
            }
            ++m_keptBlocks;
            m_route = Route::Extension;
            m_childName = child;
            m_childBytes.clear();
        }
    }
    switch (m_route) {
    case Route::Document:
        DocumentStart(name);
        break;
    case Route::Answer:
        m_answers->answerStart(name, attributes);
        break;
    case Route::Extension:
        ExtensionStart(name, attributes);
        break;
    case Route::None:
        break;
    }
}

void QBInkParser::OnText(std::string_view text)
{
    if (m_requestDepth == 0)
        return;
    switch (m_route) {
    case Route::Document:
        DocumentText(text);
        break;
    case Route::Answer:
        m_answers->answerText(text);
        break;
    case Route::Extension:
        AppendExtension(text);
        break;
    case Route::None:
        break;
    }
}

void QBInkParser::OnEnd(const char* name)
{
    if (m_depth == 0)
        return;  // an end without a start
    const int64_t depth = m_depth--;
    if (m_requestDepth == 0)
        return;
    if (depth == m_requestDepth) {
        // The request closes; a later one would be read again.
        m_requestDepth = 0;
        m_route = Route::None;
        return;
    }
    switch (m_route) {
    case Route::Document:
        DocumentEnd(name);
        break;
    case Route::Answer:
        m_answers->answerEnd(name);
        break;
    case Route::Extension:
        AppendExtension("</");
        AppendExtension(name);
        AppendExtension(">");
        if (depth == m_requestDepth + 1 && m_extensions && !m_failed) {
            m_extensions->append(m_childName, m_childBytes);
            m_keptBytes += m_childBytes.size();
            m_childBytes.clear();
        }
        break;
    case Route::None:
        break;
    }
    if (depth == m_requestDepth + 1)
        m_route = Route::None;
}

void QBInkParser::ExtensionStart(const char* name, const xml::BasicAttribute<char>* attributes)
{
    AppendExtension("<");
    AppendExtension(name);
    for (; attributes && attributes->name; ++attributes) {
        AppendExtension(" ");
        AppendExtension(attributes->name);
        AppendExtension("=\"");
        // Every value is re-quoted in double quotes: one held inside the
        // value must not end it.
        std::string_view value(attributes->value);
        for (size_t quote; (quote = value.find('"')) != std::string_view::npos;) {
            AppendExtension(value.substr(0, quote));
            AppendExtension("&quot;");
            value.remove_prefix(quote + 1);
        }
        AppendExtension(value);
        AppendExtension("\"");
    }
    // A name ending in "/" must not read back as an empty element.
    if (m_childBytes.ends_with('/'))
        AppendExtension(" ");
    AppendExtension(">");
}

void QBInkParser::AppendExtension(std::string_view bytes)
{
    if (m_failed)
        return;
    if (m_keptBytes + m_childBytes.size() + bytes.size() > kMaxExtensionBytes) {
        Fail(InkIoCode::InvalidData, "unknown ink elements are too large");
        return;
    }
    m_childBytes.append(bytes);
}

// --- The document handler ---

void QBInkParser::DocumentStart(std::string_view name)
{
    if (name == "Paper")
        m_inPaper = true;
    else if (name == "CtrlPrefs")
        m_inPrefs = true;
    m_current = name;
}

void QBInkParser::DocumentText(std::string_view text)
{
    const std::string_view name = m_current;
    if (name.empty())
        return;
    if (name == "X") {
        m_x = text;
    } else if (name == "Y") {
        m_y = text;
    } else if (name == "P") {
        m_p = text;
        m_hasP = true;
    } else if (name == "A") {
        m_penIndex = Decimal(text);
    } else if (name == "Ui") {
        m_ui = static_cast<float>(parseReal(text));
    } else if (name == "Upp") {
        m_upp = static_cast<float>(parseReal(text));
    } else if (name == "Up") {
        m_upp = static_cast<float>(Decimal(text) * 0.03125);
    } else if (name == "F") {
        m_f = static_cast<uint8_t>(Decimal(text) & 0xFF);
    } else if (m_inPrefs && (name == "BrushType" || name == "BrushWidth" || name == "BrushCol" || name == "CtrlFlags")) {
        const int32_t value = Decimal(text);
        (name == "BrushType" ? m_message.brushType
         : name == "BrushWidth" ? m_message.brushWidth
         : name == "BrushCol" ? m_message.brushColour
                              : m_message.ctrlFlags) = value;
    } else if (m_inPaper && (name == "SizeHor" || name == "SizeVer" || name == "PaperCol" || name == "GridCol" ||
                             name == "GridHor" || name == "GridVer")) {
        const int32_t value = Decimal(text);
        (name == "SizeHor"   ? m_message.sizeHor
         : name == "SizeVer" ? m_message.sizeVer
         : name == "PaperCol" ? m_message.paperColour
         : name == "GridCol" ? m_message.gridColour
         : name == "GridHor" ? m_message.gridHor
                             : m_message.gridVer) = value;
    } else if (name == "Tl") {
        m_pen.type = brushTypeOf(text);
    } else if (name == "Wd") {
        const int32_t width = Decimal(text);
        m_pen.width = width < 0 ? 0 : width > kMaxPenWidth ? kMaxPenWidth : width;
    } else if (name == "Cl") {
        m_pen.colour = Decimal(text);
    } else if (name == "Tp") {
        m_tpSeen = true;
        if (text == "1")
            m_pen.flags |= PenFlag::Shape;
    } else if (name == "AddrTo") {
        m_message.addrTo = std::string(text);
    } else if (name == "AddrCC") {
        m_message.addrCc = std::string(text);
    } else if (name == "AddrBCC") {
        m_message.addrBcc = std::string(text);
    } else if (name == "AddrFrom") {
        m_message.addrFrom = std::string(text);
    } else if (name == "User") {
        m_message.user = std::string(text);
    } else if (name == "Id") {
        m_message.id = std::string(text);
    } else if (name == "Ver") {
        m_message.ver = std::string(text);
    } else if (name == "UFName") {
        m_message.firstName = hexDecode(text);
    } else if (name == "ULName") {
        m_message.lastName = hexDecode(text);
    } else if (name == "Subj") {
        m_message.subject = hexDecode(text);
    }
    // Any other name (ExtraAttrs, Tr, Sender fields of newer writers) has no
    // effect.
}

void QBInkParser::DocumentEnd(std::string_view name)
{
    // Text after an end tag (indentation) belongs to no field.
    m_current.clear();
    if (name == "Sa") {
        if (m_message.ink && m_message.ink->appendPen(m_pen) < 0)
            Stop();  // out of memory, raised by the pen array
        m_pen = InkPen{};
    } else if (name == "St") {
        AssembleStroke();
    } else if (name == "Paper") {
        m_inPaper = false;
    } else if (name == "CtrlPrefs") {
        m_inPrefs = false;
    }
}

void QBInkParser::AssembleStroke()
{
    InkData* ink = m_message.ink;
    ListCursor xs{m_x}, ys{m_y}, ps{m_p};
    int64_t x = 0, y = 0, p = kNoPressure;
    const bool withPressure = m_hasP;
    bool pressureOk = true;
    if (ink && xs.Next(x) && ys.Next(y)) {
        if (withPressure)
            pressureOk = ps.Next(p);
        if (!pressureOk)
            p = kNoPressure;
        const int32_t begun = ink->beginStroke(m_penIndex, clampCoordinate(x), clampCoordinate(y), Pressure(p), 0);
        if (begun == kOutOfMemory) {
            Stop();
        } else if (begun > 0) {
            // A malformed item ends the stroke where it stands: never read
            // past a list's end.
            while (pressureOk && xs.HasMore() && ys.HasMore()) {
                if (!xs.Next(x) || !ys.Next(y) || (withPressure && !ps.Next(p)))
                    break;
                if (ink->addPoint(clampCoordinate(x), clampCoordinate(y), withPressure ? Pressure(p) : kNoPressure) < 0) {
                    Stop();
                    break;
                }
            }
            InkStroke& stroke = *ink->lastStroke();
            if (m_ui != 0 || m_upp != 0) {
                InkData::setStrokeUi(stroke, m_ui);
                InkData::setStrokeUpp(stroke, m_upp);
            }
            if (m_f != 0)
                InkData::setStrokeF(stroke, m_f);
            // Documents without Tp mark their closed strokes as shapes.
            const auto points = InkData::points(stroke);
            if (!m_tpSeen && points.front().x == points.back().x && points.front().y == points.back().y) {
                InkPen shape = ink->pen(stroke.pen);
                shape.flags |= PenFlag::Shape;
                const int32_t pen = ink->findOrAddPen(shape);
                if (pen >= 0)
                    stroke.pen = pen;
                else
                    Stop();
            }
        }
    }
    m_x.clear();
    m_y.clear();
    m_p.clear();
    m_hasP = false;
    m_ui = 0;
    m_upp = 0;
    m_f = 0;
}

}  // namespace kx::ink
