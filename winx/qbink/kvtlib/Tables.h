#pragma once
// Hand-drawn tables in a band of ink: a column table (long vertical strokes
// that split the band into columns) or a ruled table (a frame and rulings
// whose grid the shape library's table engine finds). A table group holds
// one text group per cell and the table's HTML skeleton; the answer
// interleaves the skeleton with each cell's text.

#include "TextGroup.h"
#include "Units.h"

#include <memory>

namespace kvt {

class CTableGroup : public CKVTGroup {
public:
    explicit CTableGroup(CKVTSession* session) : CKVTGroup(session, kTableGroup) {}
    ~CTableGroup() override;
    // A table group made as a copy of a band's group; null without memory.
    static std::unique_ptr<CTableGroup> CopyOf(const CKVTGroup& band);

    void Init() override;
    void DeleteChildren() override;
    std::unique_ptr<CKVTGroup> CloneGroup() const override;
    int32_t WriteXml(CCharArray& answer, int32_t offset) override;

    // Takes a copy of the HTML and its cellCount + 2 offsets; false when
    // they do not describe the text (offsets out of order or past its end)
    // or without memory.
    bool SetHtml(const char* html, int32_t length, int32_t cells, const uint32_t* offsets);
    int32_t CellCount() const { return cellCount_; }
    const char* Html() const { return html_.Count() > 0 ? html_.Data() : ""; }
    // Replaces cell k's group by a new empty one.
    bool EmptyCell(int32_t k);

    FRect bounds;

private:
    CCharArray html_;
    int32_t htmlLength_ = 0;
    int32_t cellCount_ = 0;
    CDataArr<int32_t> offsets_;
};

// Outside groups of a detected table; each may stay none.
struct TableSurroundings {
    std::unique_ptr<CKVTGroup> left;
    std::unique_ptr<CKVTGroup> above;
    std::unique_ptr<CKVTGroup> right;
    std::unique_ptr<CKVTGroup> below;
};

// The table of a band whose shape pass in mode 0 went through, with the
// band's other writing in the surroundings; null when the band holds none.
std::unique_ptr<CTableGroup> DetectTable(CKVTGroup& band, TableSurroundings* surroundings);

// The place of a stroke against a table: a cell number, or -1 left, -2
// right, -3 above, -4 below, -5 dropped (inside the table but in no cell).
int32_t FindCell(const CKVTStroke& stroke, bool hasLineAnswer, const TableRecord& table, const FRect& bounds,
                 int32_t hint, int32_t x0, int32_t y0);

}  // namespace kvt
