#include "TextUnit.h"

#include "Context.h"
#include "Engines.h"
#include "Session.h"

#include <algorithm>
#include <new>

namespace kvt {

namespace {

bool Fail(int32_t error)
{
    LastError() = error;
    return false;
}

// Engine units (two per ink unit) to ink coordinates.
ReadingPoint ToInk(const PSO_BASEPOINT& point, int32_t x0, int32_t y0)
{
    return ReadingPoint{int32_t(int64_t(point.x) * 16 / CKVTInk::kEngineFactor + x0),
                        int32_t(int64_t(point.y) * 16 / CKVTInk::kEngineFactor + y0)};
}

// y of the line from a to b at x, in 1/1024 steps (arithmetic shift).
int64_t LineAt(const ReadingPoint& a, const ReadingPoint& b, int64_t x)
{
    const __int128 t = ((int64_t(b.x) - x) * 1024) / std::max<int64_t>(int64_t(b.x) - a.x, 1);
    return int64_t(((1024 - t) * b.y + t * a.y) >> 10);
}

}  // namespace

CTextUnit::CTextUnit(CKVTSession* session) : CKVTUnit(session, kText) {}

CTextUnit::~CTextUnit() = default;

std::unique_ptr<CKVTUnit> CTextUnit::Clone() const
{
    std::unique_ptr<CTextUnit> copy(new (std::nothrow) CTextUnit(session_));
    if (!copy || !copy->CopyUnitPart(*this))
        return nullptr;
    copy->confidence = confidence;
    std::copy(std::begin(baseline), std::end(baseline), copy->baseline);
    copy->readingCount = readingCount;
    std::copy(std::begin(readings), std::end(readings), copy->readings);
    copy->geometry = geometry;
    for (int32_t c = 0; c < kMaxCharacters; ++c)
        for (int32_t index : characterStrokes[c])
            if (!copy->characterStrokes[c].Append(index))
                return nullptr;
    return copy;
}

void CTextUnit::Clear()
{
    CKVTSession* session = session_;
    CKVTGroup* parent = parent_;
    CKVTUnit::Clear();
    // A cleared word stays the session's word in its group.
    session_ = session;
    parent_ = parent;
    confidence = 0;
    std::fill(std::begin(baseline), std::end(baseline), ReadingPoint{});
    readingCount = 0;
    std::fill(std::begin(readings), std::end(readings), WordReading{});
    geometry = WordGeometry{};
    for (CDataArr<int32_t>& list : characterStrokes)
        list.Empty();
    unitKind_ = kText;
}

int32_t CTextUnit::TextLength(int32_t reading) const
{
    const uint16_t* text = readings[reading].text;
    int32_t length = 0;
    while (length < 85 && text[length] != 0)
        ++length;
    return length;
}

void CTextUnit::SetReadingText(int32_t reading, const char* text)
{
    WordReading& target = readings[reading];
    int32_t i = 0;
    for (; i < 85 && text[i]; ++i)
        target.text[i] = uint8_t(text[i]);
    target.text[i] = 0;
}

int32_t CTextUnit::MeanStrokeWidth() const
{
    return AverageWidth();
}

bool CTextUnit::ReadAnswerBlock(int32_t block, const TextEngineBinding& engine, const FedStrokes& fed, int32_t x0,
                                int32_t y0)
{
    if (!engine.Ready() || !parent_ || fed.count < 1 || !fed.numbers || !fed.map)
        return false;
    const PSO_HANDLE context = engine.recognitionContext;
    readingCount = int16_t(std::clamp(engine.getNumWordsInAnswerBlock(context, block), 0, kMaxReadings));
    int32_t reported = 0;
    if (engine.getAnswerConfidence(context, block, &reported) != 0 || readingCount <= 0)
        return Fail(116);
    confidence = int16_t(reported);
    PSO_BASEPOINT corners[4] = {};
    if (engine.getRecWordBaseline(context, block, 0, &corners[0], &corners[1], &corners[2], &corners[3]) != 0)
        return Fail(118);
    for (int32_t i = 0; i < 4; ++i)
        baseline[i] = ToInk(corners[i], x0, y0);

    const int32_t room = std::min(fed.count, 128);
    // The engine's answers are outside input: the word buffer gets a forced
    // terminator and stroke numbers outside the fed strokes are skipped.
    auto readWord = [&](int32_t k, uint16_t* text, int32_t& weight, int32_t& count) {
        std::fill(text, text + PSO_WORD_CAPACITY, uint16_t(0));
        count = 0;
        weight = 0;
        const int32_t status = engine.getWordFromAnswerBlockW(context, block, k, text, &weight, fed.numbers, &count, room);
        text[PSO_WORD_CAPACITY - 1] = 0;
        count = std::clamp(count, 0, room);
        return status;
    };

    uint16_t text[PSO_WORD_CAPACITY];
    const bool noExtent = corners[0].x == corners[1].x && corners[0].y == corners[1].y && corners[0].x == corners[2].x &&
                          corners[0].y == corners[2].y && corners[0].x == corners[3].x && corners[0].y == corners[3].y;
    if (noExtent) {
        confidence = 50;
        readingCount = 1;
        int32_t weight = 0, count = 0;
        readWord(0, text, weight, count);
        WordReading& reading = readings[0];
        reading.strokeCount = 0;
        if (count > 0 && fed.numbers[0] >= 0 && fed.numbers[0] < fed.count) {
            reading.strokeCount = 1;
            reading.strokes[0] = fed.map[fed.numbers[0]];
            if (!AddStroke(reading.strokes[0], false))
                return Fail(2);
        }
        reading.characterCount = 1;
        SetReadingText(0, ".");
    } else {
        for (int32_t k = 0; k < readingCount; ++k) {
            WordReading& reading = readings[k];
            int32_t weight = 0, count = 0;
            if (readWord(k, text, weight, count) != 0) {
                if (k == 0)
                    return Fail(119);
                continue;
            }
            reading.weight = weight;
            reading.strokeCount = 0;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t m = fed.numbers[i];
                if (m < 0 || m >= fed.count)
                    continue;
                reading.strokes[reading.strokeCount++] = fed.map[m];
                if (k == 0 && !AddStroke(fed.map[m], false))
                    return Fail(2);
            }
            std::copy(text, text + PSO_WORD_CAPACITY, reading.text);
            reading.characterCount = 1;
            if (k != 0)
                continue;
            int32_t characters = 0;
            engine.getExtraAnswerData(context, block, 0, 1, 0, &characters);
            reading.characterCount = uint16_t(std::clamp(characters, 0, 0xFFFF));
            if (characters <= 1)
                continue;
            if (StrokeCount() == 0)
                return Fail(120);
            for (int32_t c = 0; c < kMaxCharacters && c < characters; ++c) {
                int32_t strokes = 0;
                engine.getExtraAnswerData(context, block, 0, 2, c, &strokes);
                if (strokes < 1)
                    return Fail(121);
                // The engine writes as many numbers as it reported; a count
                // no word can have is not asked for.
                if (strokes > kMaxCharacterStrokes)
                    continue;
                CDataArr<int32_t> numbers;
                if (!numbers.Grow(strokes))
                    return Fail(2);
                engine.getExtraAnswerData(context, block, 0, 3, c, numbers.Data());
                const int32_t taken = std::min(strokes, std::min(StrokeCount(), fed.count));
                for (int32_t i = 0; i < taken; ++i) {
                    const int32_t m = numbers[i];
                    if (m >= 0 && m < fed.count && !characterStrokes[c].Append(fed.map[m]))
                        return Fail(2);
                }
            }
        }
    }
    if (session_ && StrokeCount() > 0 && MeanStrokeWidth() > session_->Ink().AverageWidth())
        flags |= kBold;
    ComputeGeometry();
    unitKind_ = kText;
    return true;
}

bool CTextUnit::ComputeGeometry()
{
    const int32_t count = StrokeCount();
    if (!session_ || count == 0)
        return false;
    int64_t indexSum = 0, heightSum = 0, middleSum = 0;
    for (int32_t position = 0; position < count; ++position) {
        const CKVTStroke* stroke = StrokeAt(position);
        if (!stroke)
            return false;
        indexSum += InkIndexAt(position);
        heightSum += stroke->box.Height();
        middleSum += (int64_t(stroke->box.top) + stroke->box.bottom) / 2;
    }
    const int64_t meanIndex = indexSum / count;
    const int64_t hs = heightSum / count;
    const int64_t middle = middleSum / count;
    const int64_t hb = ((int64_t(baseline[1].y) - baseline[0].y) + (int64_t(baseline[3].y) - baseline[2].y)) / 2;
    const int64_t q = (hb + hs) / 2;

    int64_t left = 0, right = 0, topL = 0, botL = 0, topR = 0, botR = 0, tL = 0, bL = 0, tR = 0, bR = 0;
    bool any = false;
    for (int32_t position = 0; position < count; ++position) {
        const FRect& box = StrokeAt(position)->box;
        const int64_t w = box.Width(), h = box.Height();
        if (h * 10 < 3 * hs || (w + h) * 5 < 3 * hs)
            continue;
        const int64_t e = std::max<int64_t>(w - q, 0);
        if (!any) {
            any = true;
            left = box.left;
            right = box.right;
            topL = topR = box.top;
            botL = botR = box.bottom;
            tL = tR = box.top + e;
            bL = bR = box.bottom - e;
            continue;
        }
        if (box.left < left) {
            const int64_t d = (left - box.left) / 2;
            topL = std::min<int64_t>(box.top, topL + d);
            botL = std::max<int64_t>(box.bottom, botL - d);
            left = box.left;
            tL = box.top + e;
            bL = box.bottom - e;
        }
        if (box.right > right) {
            const int64_t d = (box.right - right) / 2;
            topR = std::min<int64_t>(box.top, topR + d);
            botR = std::max<int64_t>(box.bottom, botR - d);
            right = box.right;
            tR = box.top + e;
            bR = box.bottom - e;
        }
    }
    if (!any)
        return false;
    if (baseline[2].x - baseline[0].x >= 1 && baseline[3].x - baseline[1].x >= 1) {
        topL = (topL + LineAt(baseline[0], baseline[2], left)) / 2;
        topR = (topR + LineAt(baseline[0], baseline[2], right)) / 2;
        botL = (botL + LineAt(baseline[1], baseline[3], left)) / 2;
        botR = (botR + LineAt(baseline[1], baseline[3], right)) / 2;
    }
    auto stretch = [&](int64_t& top, int64_t& bottom) {
        const int64_t d = top + hs / 2 - bottom;
        if (d <= 0)
            return;
        if (bottom < middle)
            bottom += d;
        else if (top > middle)
            top -= d;
        else {
            bottom += d / 2;
            top -= d / 2;
        }
    };
    stretch(topL, botL);
    stretch(topR, botR);
    geometry.left = int32_t(left);
    geometry.right = int32_t(right);
    geometry.height = int32_t(((botL + botR) - (topL + topR)) / 2);
    geometry.topLeft = int32_t(std::min(topL, tL));
    geometry.bottomLeft = int32_t(std::max(botL, bL));
    geometry.topRight = int32_t(std::min(topR, tR));
    geometry.bottomRight = int32_t(std::max(botR, bR));
    geometry.meanStroke = int32_t(meanIndex);
    return true;
}

bool CTextUnit::IsBulletMark(int64_t h) const
{
    if (StrokeCount() != 1)
        return false;
    const CKVTStroke* stroke = StrokeAt(0);
    if (!stroke)
        return false;
    const int64_t w = stroke->box.Width(), t = stroke->box.Height(), p = stroke->pathLength;
    if ((w + t) * 3 > 5 * h)
        return false;
    if ((t + 1 + w) * 3 <= p)
        return true;
    if ((w + t) * 2 + 2 > p)
        return false;
    return w * t <= (2 * int64_t(stroke->width) * p) / 3;
}

int32_t CTextUnit::WriteXml(CCharArray& answer, int32_t offset)
{
    if (!session_ || !session_->HasEncoder())
        return 0;
    int32_t at = offset;
    auto add = [&](int32_t length) {
        if (length > 0)
            at += length;
    };
    add(AppendFormat(answer, at, "<Conf>%d</Conf>", confidence));
    if (flags & (kUnderlined | kStruck | kBold)) {
        add(AppendFormat(answer, at, "<Style>"));
        const char* separator = "";
        for (auto [bit, letter] : {std::pair{kUnderlined, "U"}, std::pair{kStruck, "S"}, std::pair{kBold, "B"}}) {
            if (!(flags & bit))
                continue;
            add(AppendFormat(answer, at, "%s%s", separator, letter));
            separator = " ";
        }
        add(AppendFormat(answer, at, "</Style>"));
    }
    for (int32_t position = 0; position < StrokeCount(); ++position)
        add(AppendFormat(answer, at, position == 0 ? "<Aliases>%d" : " %d", StrokeId(InkIndexAt(position))));
    if (StrokeCount() > 0)
        add(AppendFormat(answer, at, "</Aliases>"));
    for (int32_t k = 0; k < readingCount && k < kMaxReadings; ++k) {
        const std::string_view word = session_->EncodeWord(readings[k].text, size_t(TextLength(k)));
        add(AppendFormat(answer, at, "<Alt w=\"%d\">%.*s</Alt>", readings[k].weight, int(word.size()), word.data()));
    }
    return at - offset;
}

}  // namespace kvt
