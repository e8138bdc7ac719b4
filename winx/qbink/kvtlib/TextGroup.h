#pragma once
// A text group: the strokes of one piece of handwriting (a text band, a
// table cell, a column, the text beside a table). Its recognition cuts the
// strokes into line pieces, reads each piece with the handwriting text
// engine, chains the words into lines and decides underlines, paragraphs,
// blank lines and lists; it then writes one text block.

#include "TextUnit.h"
#include "Units.h"

namespace kvt {

// The trapezoid a word (or a line piece) covers: its two ends' tops and
// bottoms, its height and mean stroke index, and the word it describes.
struct _LSTRAPEZ : WordGeometry {
    CTextUnit* word = nullptr;

    int64_t MeanHeight() const { return ((int64_t(bottomLeft) - topLeft) + (int64_t(bottomRight) - topRight)) / 2; }
    int64_t Middle() const { return (int64_t(topLeft) + bottomLeft + topRight + bottomRight) / 4; }
    int64_t Centre() const { return (int64_t(left) + right) / 2; }
    int64_t Top() const { return std::min(topLeft, topRight); }
    int64_t Bottom() const { return std::max(bottomLeft, bottomRight); }
};

enum class ListMarker : int32_t { None = 0, Number, Dash, LowerLetter, UpperLetter, Bullet };

struct _LSLINE {
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t averageHeight = 0;
    CDataArr<_LSTRAPEZ*> words;

    bool item = false;
    bool listStart = false;
    bool listEnd = false;
    int32_t startValue = 0;
    ListMarker marker = ListMarker::None;
    int32_t separator = 0;  // 1 none, 2 ")", 3 "."

    bool paragraphEnd = false;
    bool styleChange = false;
    bool indented = false;
    bool allUnderlined = false;
    int32_t attributeClass = -1;
    int32_t widthClass = -1;
    bool isText = true;
    bool noWords = false;
    int32_t textScore = 0;

    // Top, bottom and average height from the words.
    void Update();
    bool StartsParagraph() const { return styleChange || indented || allUnderlined; }
};

class CTextGroup : public CKVTGroup {
public:
    explicit CTextGroup(CKVTSession* session) : CKVTGroup(session, kTextGroup) {}
    ~CTextGroup() override;
    // A text group made as a copy of a band's group; null without memory.
    static std::unique_ptr<CTextGroup> CopyOf(const CKVTGroup& band);

    void Init() override;
    void DeleteChildren() override;
    std::unique_ptr<CKVTGroup> CloneGroup() const override;
    int32_t WriteXml(CCharArray& answer, int32_t offset) override;
    // 0 on success; 1, 2, 5 or 6 with the library's last error set.
    int32_t RecogniseContent() override;

    // A word read from the engine's block b, or null (last error set).
    std::unique_ptr<CTextUnit> MakeWord(int32_t block, int32_t x0, int32_t y0, int32_t capacity);
    void SplitCharacters();
    bool RerecognizeCrossedWords();

    // The line stage, public for the layout passes and their tests.
    bool BuildWordRecords();
    int32_t ChainLines();
    void DetectLists();
    bool ApplyUnderlineStrokes();
    bool LinesIntoUnderlines();
    void ClassifyLines();
    void FindParagraphs();
    void ScoreLines();
    void MarkLinesWithoutWords();

    // Takes the word record's ownership through the group's units.
    int32_t LineCount() const { return lines.Count(); }
    _LSLINE* Line(int32_t i) const { return lines[i]; }
    // A new empty line at the end; null without memory.
    _LSLINE* AddLine();

    bool lineScoring = true;
    CDataArr<int32_t> underlineStrokes;
    CDataArr<int32_t> selectionMap;
    CDataArr<int32_t> strokeNumbers;
    CDataArr<int32_t> fedStrokes;
    int32_t fedCapacity = 0;
    CDataArr<_LSTRAPEZ> wordRecords;
    COwningArr<_LSLINE> lines;
    int32_t typicalWordHeight = 0;

private:
    void FreeLines();
    void ReplaceWord(CTextUnit* old, CTextUnit* replacement);
    bool RemoveWord(CTextUnit* word);
    std::unique_ptr<CTextUnit> Rerecognize(CTextUnit& word);
    int32_t Step(int32_t done);
};

// The typical stroke height of a unit (-1 for an empty one).
int32_t TypicalStrokeHeight(const CKVTUnit& unit);
// The stroke selection: the strokes that take part in the line analysis go
// into selection (their group positions into the group's selectionMap);
// underline strokes into the group's underline list. False without memory.
bool SelectStrokes(CTextGroup& group, CKVTUnit& selection);
// The line piece of every selected stroke; the number of pieces.
int32_t AssignLinePieces(const CKVTUnit& selection, int32_t scale, CDataArr<int32_t>& lineOfStroke);
// Join score of b after a on a line of height h and slope k (1/1024); -1: no.
int32_t JoinScore(const _LSTRAPEZ& a, const _LSTRAPEZ& b, int64_t h, int64_t k, int64_t u, int64_t g);
int32_t Interpolate(int64_t x, int64_t x0, int64_t x1, int64_t v0, int64_t v1);
// Average gap between line a and line b below it; smallest gap out.
int64_t LineGap(const _LSLINE& a, const _LSLINE& b, int64_t& smallest);
// The underline and strike-through test of a straight stroke.
void TestUnderline(int64_t xl, int64_t yl, int64_t xr, int64_t yr, const CTextUnit& word, int64_t typical,
                   bool& underline, bool& strike);

}  // namespace kvt
