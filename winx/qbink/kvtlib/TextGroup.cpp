#include "TextGroup.h"

#include "Context.h"
#include "Engines.h"
#include "Session.h"

#include <algorithm>
#include <new>

namespace kvt {

namespace {

int32_t Fail(int32_t error, int32_t result)
{
    LastError() = error;
    return result;
}

}  // namespace

CTextGroup::~CTextGroup()
{
    FreeLines();
}

std::unique_ptr<CTextGroup> CTextGroup::CopyOf(const CKVTGroup& band)
{
    std::unique_ptr<CTextGroup> copy(new (std::nothrow) CTextGroup(band.Session()));
    if (!copy || !copy->CopyGroupPart(band))
        return nullptr;
    return copy;
}

void CTextGroup::FreeLines()
{
    lines.DeleteAll();
}

void CTextGroup::Init()
{
    CKVTGroup::Init();
    lineScoring = true;
    wordRecords.Empty();
    underlineStrokes.Empty();
    selectionMap.Empty();
    groupKind_ = kTextGroup;
}

void CTextGroup::DeleteChildren()
{
    FreeLines();
    CKVTGroup::DeleteChildren();
    lineScoring = true;
    wordRecords.Empty();
}

std::unique_ptr<CKVTGroup> CTextGroup::CloneGroup() const
{
    std::unique_ptr<CTextGroup> copy = CopyOf(*this);
    if (!copy)
        return nullptr;
    copy->lineScoring = lineScoring;
    copy->typicalWordHeight = typicalWordHeight;
    // The copy's lines lead to its own copies of the words.
    if (!copy->wordRecords.Grow(wordRecords.Count()))
        return nullptr;
    for (const _LSTRAPEZ& record : wordRecords) {
        _LSTRAPEZ own = record;
        for (int32_t u = 0; u < units_.Count(); ++u)
            if (units_[u] == record.word)
                own.word = static_cast<CTextUnit*>(copy->units_[u]);
        copy->wordRecords.Append(own);
    }
    for (const _LSLINE* line : lines) {
        _LSLINE* own = copy->AddLine();
        if (!own)
            return nullptr;
        for (const _LSTRAPEZ* record : line->words)
            if (!own->words.Append(&copy->wordRecords[int32_t(record - wordRecords.Data())]))
                return nullptr;
        _LSLINE& target = *own;
        target.top = line->top, target.bottom = line->bottom, target.averageHeight = line->averageHeight;
        target.item = line->item, target.listStart = line->listStart, target.listEnd = line->listEnd;
        target.startValue = line->startValue, target.marker = line->marker, target.separator = line->separator;
        target.paragraphEnd = line->paragraphEnd, target.styleChange = line->styleChange;
        target.indented = line->indented, target.allUnderlined = line->allUnderlined;
        target.attributeClass = line->attributeClass, target.widthClass = line->widthClass;
        target.isText = line->isText, target.noWords = line->noWords, target.textScore = line->textScore;
    }
    return copy;
}

_LSLINE* CTextGroup::AddLine()
{
    std::unique_ptr<_LSLINE> line(new (std::nothrow) _LSLINE);
    if (!line || !lines.Append(line.get()))
        return nullptr;
    return line.release();
}

int32_t CTextGroup::Step(int32_t done)
{
    return session_ ? session_->ReportProgress(done, 0) : 0;
}

std::unique_ptr<CTextUnit> CTextGroup::MakeWord(int32_t block, int32_t x0, int32_t y0, int32_t capacity)
{
    TextEngineBinding* engine = session_ ? session_->TextEngine() : nullptr;
    std::unique_ptr<CTextUnit> word(new (std::nothrow) CTextUnit(session_));
    if (!engine || !word)
        return nullptr;
    word->SetParent(this);
    const FedStrokes fed{std::min({capacity, strokeNumbers.Capacity(), fedStrokes.Count()}), strokeNumbers.Data(),
                         fedStrokes.Data()};
    if (!word->ReadAnswerBlock(block, *engine, fed, x0, y0))
        return nullptr;
    return word;
}

bool CTextGroup::RemoveWord(CTextUnit* word)
{
    for (int32_t u = 0; u < units_.Count(); ++u)
        if (units_[u] == word) {
            delete word;
            units_.RemoveAt(u);
            return true;
        }
    return false;
}

void CTextGroup::ReplaceWord(CTextUnit* old, CTextUnit* replacement)
{
    for (int32_t u = 0; u < units_.Count(); ++u)
        if (units_[u] == old) {
            units_[u] = replacement;
            replacement->SetParent(this);
        }
    for (_LSTRAPEZ& record : wordRecords)
        if (record.word == old)
            record.word = replacement;
    delete old;
}

bool CTextGroup::BuildWordRecords()
{
    wordRecords.Empty();
    if (!wordRecords.Grow(units_.Count()))
        return false;
    int64_t sum = 0;
    for (CKVTUnit* unit : units_) {
        auto* word = static_cast<CTextUnit*>(unit);
        const WordGeometry& g = word->geometry;
        const _LSTRAPEZ record{g, word};
        int32_t at = wordRecords.Count();
        while (at > 0 && wordRecords[at - 1].meanStroke > record.meanStroke)
            --at;
        wordRecords.InsertAt(at, record);
        sum += g.height;
    }
    const int64_t count = wordRecords.Count();
    if (count == 0)
        return false;
    const int64_t mean = (sum + count / 2) / count;
    int64_t k = 0, small = 0;
    for (const _LSTRAPEZ& record : wordRecords)
        if (3 * int64_t(record.height) <= 4 * mean)
            ++k, small += record.height;
    typicalWordHeight = int32_t(k <= std::min<int64_t>(count / 4, 3) ? mean : (small + k / 2) / k);
    return true;
}

int32_t CTextGroup::RecogniseContent()
{
    const int32_t n = StrokeCount();
    if (children_.Count() > 0)
        return Fail(102, 1);
    if (!session_)
        return Fail(101, 1);
    TextEngineBinding* engine = session_->TextEngine();
    if (!engine || !engine->Ready())
        return Fail(103, 1);
    if (n < 1)
        return Fail(104, 1);
    FreeLines();
    units_.DeleteAll();
    underlineStrokes.Empty();
    selectionMap.Empty();
    CKVTUnit selection(session_);
    if (!underlineStrokes.Grow(n) || !selectionMap.Grow(n))
        return Fail(2, 2);
    if (!SelectStrokes(*this, selection))
        return Fail(2, 2);
    if (selection.StrokeCount() == 0)
        return 0;
    CDataArr<int32_t> pieceOf;
    const int32_t pieces = AssignLinePieces(selection, session_->Scale(), pieceOf);
    if (pieces == 0)
        return Fail(2, 2);
    if (Step(n / 5) != 0)
        return Fail(6, 6);
    fedCapacity = n;
    strokeNumbers.Empty();
    fedStrokes.Empty();
    if (!strokeNumbers.Grow(std::max(n, 128)) || !fedStrokes.Grow(n))
        return Fail(2, 2);

    for (int32_t piece = 0; piece < pieces; ++piece) {
        if (session_->StartEngineSession(3) != 0)
            return Fail(105, 1);
        int64_t x0 = INT64_MAX, y0 = INT64_MAX;
        for (int32_t s = 0; s < selection.StrokeCount(); ++s)
            if (pieceOf[s] == piece) {
                x0 = std::min<int64_t>(x0, selection.StrokeAt(s)->box.left);
                y0 = std::min<int64_t>(y0, selection.StrokeAt(s)->box.top);
            }
        x0 -= 100, y0 -= 100;
        fedStrokes.Empty();
        for (int32_t s = 0; s < selection.StrokeCount() && fedStrokes.Count() < n; ++s)
            if (pieceOf[s] == piece && session_->FeedStroke(selection.InkIndexAt(s), int32_t(x0), int32_t(y0)))
                fedStrokes.Append(selection.InkIndexAt(s));
        if (fedStrokes.Count() == 0) {
            session_->EndEngineSession();
            return Fail(107, 1);
        }
        if (engine->addInkToRecSession(engine->recognitionContext, nullptr, 0, 0, 0, 1) != 0) {
            session_->EndEngineSession();
            return Fail(108, 1);
        }
        if (Step(fedStrokes.Count()) != 0) {
            session_->EndEngineSession();
            return Fail(6, 6);
        }
        const int32_t blocks = engine->getNumAnswerBlocks(engine->recognitionContext);
        for (int32_t b = 0; b < blocks; ++b) {
            std::unique_ptr<CTextUnit> word = MakeWord(b, int32_t(x0), int32_t(y0), fedCapacity);
            if (!word || !AddUnit(std::move(word)))
                LastError() = 109;
        }
        session_->EndEngineSession();
    }
    SplitCharacters();
    if (units_.Count() == 0)
        return Fail(110, 1);
    if (!BuildWordRecords())
        return Fail(2, 2);
    if (ChainLines() <= 0)
        return Fail(111, 1);
    if (Step(n / 5) != 0)
        return Fail(6, 6);
    // Lines from top to bottom; equal sums keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t l = 0; l + 1 < lines.Count(); ++l) {
            if (!lines[l] || !lines[l + 1])
                return Fail(112, 1);
            if (int64_t(lines[l]->top) + lines[l]->bottom > int64_t(lines[l + 1]->top) + lines[l + 1]->bottom) {
                std::swap(lines[l], lines[l + 1]);
                swapped = true;
            }
        }
    }
    if (!ApplyUnderlineStrokes())
        return Fail(113, 1);
    if (Step(n / 7) != 0)
        return Fail(6, 6);
    if (!RerecognizeCrossedWords())
        return Fail(114, 1);
    if (Step(n / 5) != 0)
        return Fail(6, 6);
    if (!LinesIntoUnderlines())
        return Fail(115, 1);
    if (Step(n / 7) != 0)
        return Fail(6, 6);
    ClassifyLines();
    FindParagraphs();
    if (lineScoring)
        ScoreLines();
    MarkLinesWithoutWords();
    DetectLists();
    if (Step(n / 5) != 0)
        return Fail(6, 6);
    return 0;
}

void CTextGroup::SplitCharacters()
{
    TextEngineBinding* engine = session_ ? session_->TextEngine() : nullptr;
    if (!engine || !engine->Ready())
        return;
    for (int32_t u = units_.Count() - 1; u >= 0; --u) {
        auto* word = static_cast<CTextUnit*>(units_[u]);
        if (word->readingCount < 1 || word->readings[0].characterCount <= 1)
            continue;
        const ReadingPoint* p = word->baseline;
        const int64_t x0 = 2 * int64_t(p[0].x) - p[2].x - 100;
        const int64_t y0 = 5 * (int64_t(p[0].y) - 20) - 4 * int64_t(p[1].y);
        units_.RemoveAt(u);
        const std::unique_ptr<CTextUnit> old(word);
        const int32_t capacity = old->StrokeCount();
        const int32_t characters = std::min<int32_t>(old->readings[0].characterCount, CTextUnit::kMaxCharacters);
        for (int32_t c = 0; c < characters; ++c) {
            if (session_->StartEngineSession(0) != 0) {
                session_->EndEngineSession();
                return;
            }
            fedStrokes.Empty();
            for (int32_t index : old->characterStrokes[c])
                if (fedStrokes.Count() < fedStrokes.Capacity() && session_->FeedStroke(index, int32_t(x0), int32_t(y0)))
                    fedStrokes.Append(index);
            engine->addInkToRecSession(engine->recognitionContext, nullptr, 0, 0, 0, 1);
            const int32_t blocks = engine->getNumAnswerBlocks(engine->recognitionContext);
            for (int32_t b = 0; b < blocks; ++b) {
                std::unique_ptr<CTextUnit> split = MakeWord(b, int32_t(x0), int32_t(y0), capacity);
                if (split && !AddUnit(std::move(split))) {
                    session_->EndEngineSession();
                    return;
                }
            }
            session_->EndEngineSession();
        }
    }
    session_->EndEngineSession();
}

std::unique_ptr<CTextUnit> CTextGroup::Rerecognize(CTextUnit& word)
{
    TextEngineBinding* engine = session_ ? session_->TextEngine() : nullptr;
    if (!engine || word.confidence > 90 || word.StrokeCount() == 0 || !word.Parent())
        return nullptr;
    const WordGeometry& g = word.geometry;
    int32_t best = -1;
    int64_t bestCoverage = -1, bxl = 0, byl = 0, bxr = 0, byr = 0;
    for (int32_t s = 0; s < word.StrokeCount(); ++s) {
        int32_t position = -1;
        for (int32_t p = 0; p < StrokeCount() && position < 0; ++p)
            if (InkIndexAt(p) == word.InkIndexAt(s))
                position = p;
        const ShapeAnswer* answer = position >= 0 ? AnswerOf(position, AnswerList::A) : nullptr;
        if (!answer || answer->kind != ShapeKindPolyline || answer->pointCount != 2)
            continue;
        int64_t xl = answer->points[0].x, yl = answer->points[0].y, xr = answer->points[1].x, yr = answer->points[1].y;
        if (3 * std::abs(yr - yl) > std::abs(xr - xl))
            continue;
        if (xl > xr)
            std::swap(xl, xr), std::swap(yl, yr);
        const int64_t coverage = ((std::min<int64_t>(g.right, xr) - std::max<int64_t>(g.left, xl)) * 1024) /
                                 std::max<int64_t>(int64_t(g.right) - g.left, 1);
        if (coverage > bestCoverage)
            best = s, bestCoverage = coverage, bxl = xl, byl = yl, bxr = xr, byr = yr;
    }
    if (best < 0 || bestCoverage < 799)
        return nullptr;
    if (session_->StartEngineSession(11) != 0)
        return nullptr;
    const int64_t x0 = int64_t(g.left) - 200, y0 = std::min(g.topLeft, g.topRight) - int64_t(200);
    std::unique_ptr<CTextUnit> fresh(new (std::nothrow) CTextUnit(session_));
    bool accepted = false;
    if (fresh) {
        fresh->SetParent(this);
        fedStrokes.Empty();
        for (int32_t s = 0; s < word.StrokeCount(); ++s)
            if (s != best && fedStrokes.Count() < fedStrokes.Capacity() &&
                session_->FeedStroke(word.InkIndexAt(s), int32_t(x0), int32_t(y0)))
                fedStrokes.Append(word.InkIndexAt(s));
        int32_t confidence = 0;
        if (fedStrokes.Count() > 0 &&
            engine->addInkToRecSession(engine->recognitionContext, nullptr, 0, 0, 0, 1) == 0 &&
            engine->getNumAnswerBlocks(engine->recognitionContext) == 1 &&
            engine->getAnswerConfidence(engine->recognitionContext, 0, &confidence) == 0) {
            const FedStrokes fed{std::min(fedStrokes.Count(), strokeNumbers.Capacity()), strokeNumbers.Data(),
                                 fedStrokes.Data()};
            if (fresh->ReadAnswerBlock(0, *engine, fed, int32_t(x0), int32_t(y0))) {
                bool underline = false, strike = false;
                TestUnderline(bxl, byl, bxr, byr, *fresh, typicalWordHeight, underline, strike);
                const WordGeometry& n = fresh->geometry;
                if (underline && confidence - 5 > word.confidence) {
                    fresh->flags |= CTextUnit::kUnderlined;
                    accepted = true;
                } else if (strike && (int64_t(n.right) - n.left) * bestCoverage >= int64_t(n.height) * 1024 &&
                           confidence - 20 > word.confidence) {
                    fresh->flags |= CTextUnit::kStruck;
                    accepted = true;
                }
            }
        }
    }
    session_->EndEngineSession();
    return accepted ? std::move(fresh) : nullptr;
}

bool CTextGroup::RerecognizeCrossedWords()
{
    for (_LSLINE* line : lines) {
        if (!line)
            return false;
        for (_LSTRAPEZ* record : line->words) {
            if (!record || !record->word)
                return false;
            std::unique_ptr<CTextUnit> fresh = Rerecognize(*record->word);
            if (fresh)
                ReplaceWord(record->word, fresh.release());
        }
    }
    return true;
}

int32_t CTextGroup::WriteXml(CCharArray& answer, int32_t offset)
{
    if (lines.Count() == 0)
        return 0;
    int32_t at = offset;
    auto add = [&](int32_t length) {
        if (length > 0)
            at += length;
    };
    add(AppendFormat(answer, at, "<P>"));
    bool open = false;  // a list is open
    bool blank = false;
    for (int32_t i = 0; i < lines.Count(); ++i) {
        const _LSLINE& line = *lines[i];
        if (!line.isText && !line.item) {
            if (!blank)
                add(AppendFormat(answer, at, "<Line id=\"0\"/>"));
            blank = true;
            continue;
        }
        blank = false;
        if (line.listStart) {
            const char* type = "\"1";
            switch (line.marker) {
            case ListMarker::LowerLetter: type = "\"a"; break;
            case ListMarker::UpperLetter: type = "\"A"; break;
            case ListMarker::Bullet: type = "\"*"; break;
            case ListMarker::Dash: type = "\"-"; break;
            default: break;
            }
            const bool plain = line.marker == ListMarker::Bullet || line.marker == ListMarker::Dash;
            const char* delimiter = plain || line.separator == 1 ? "_\"" : line.separator == 2 ? ")\"" : ".\"";
            add(AppendFormat(answer, at, "<List Type=%s%s", type, delimiter));
            if (line.marker == ListMarker::Number)
                add(AppendFormat(answer, at, " Start=\"%d\"", line.startValue));
            else if (!plain)
                add(AppendFormat(answer, at, " Start=\"%c\"", char(line.startValue)));
            add(AppendFormat(answer, at, ">"));
            open = true;
        }
        if (line.item) {
            if (!line.listStart)
                add(AppendFormat(answer, at, "</LI>"));
            add(AppendFormat(answer, at, "<LI>"));
        }
        add(AppendFormat(answer, at, "<Line id=\"%d\">", i));
        if (!line.noWords)
            for (int32_t j = 0; j < line.words.Count(); ++j) {
                add(AppendFormat(answer, at, "<Word id=\"%d\">", j));
                if (CTextUnit* word = line.words[j]->word)
                    add(word->WriteXml(answer, at));
                add(AppendFormat(answer, at, "</Word>"));
            }
        add(AppendFormat(answer, at, "</Line>"));
        if (line.listEnd) {
            add(AppendFormat(answer, at, "</LI></List>"));
            open = false;
        }
        if (!open && line.paragraphEnd)
            add(AppendFormat(answer, at, "<Line id=\"0\"/>"));
        const bool nextStarts = i + 1 < lines.Count() && lines[i + 1]->StartsParagraph();
        if (!open && (line.paragraphEnd || nextStarts))
            add(AppendFormat(answer, at, "</P><P>"));
    }
    add(AppendFormat(answer, at, "</P>"));
    return at - offset;
}

}  // namespace kvt
