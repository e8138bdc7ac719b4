#pragma once
// Units and groups: sets of the session's strokes with the shape answers
// found for them. A group holds further units and child groups and writes
// their XML in order; the session's root group holds the page's bands.

#include "DataArr.h"
#include "Ink.h"
#include "qbink/include/VellShape2Api.h"

#include <memory>

namespace kvt {

class CKVTSession;
class CKVTGroup;

enum class AnswerList { A, B };

class CKVTUnit {
public:
    enum Kind : int32_t { kPlain = 0, kText = 1, kShape = 2 };

    explicit CKVTUnit(CKVTSession* session, int32_t unitKind = kPlain);
    virtual ~CKVTUnit();
    CKVTUnit(const CKVTUnit&) = delete;
    CKVTUnit& operator=(const CKVTUnit&) = delete;

    // A plain unit with the same kind, flags, session, parent, strokes and
    // copies of both answer lists; empty geometry. Null without memory.
    virtual std::unique_ptr<CKVTUnit> Clone() const;
    virtual void Reset() { Clear(); }
    virtual void Clear();
    virtual int32_t Recognise() { return 0; }
    // Writes at offset; answers the number of characters written.
    virtual int32_t WriteXml(CCharArray& answer, int32_t offset);

    // False only when the stroke list cannot grow.
    bool AddStroke(int32_t inkIndex, bool statistics);
    int32_t StrokeCount() const { return strokes_.Count(); }
    int32_t InkIndexAt(int32_t position) const { return strokes_[position]; }
    CKVTStroke* StrokeAt(int32_t position) const;
    int32_t StrokeId(int32_t inkIndex) const;
    const ShapeAnswer* AnswerOf(int32_t position, AnswerList list) const;
    bool AddAnswerCopy(const ShapeAnswer& answer, AnswerList list);
    const CDataArr<ShapeAnswer*>& Answers(AnswerList list) const { return list == AnswerList::A ? answersA_ : answersB_; }
    int32_t AverageWidth() const;
    // Feeds the strokes to a shaper of the shape library in the given mode
    // (0 simple, 1 regularised, 2 and above full) and keeps its answers in
    // list A (modes 0, 1) or list B; 1 when shapes were found.
    int32_t ShapePass(int32_t mode);

    CKVTSession* Session() const { return session_; }
    CKVTGroup* Parent() const { return parent_; }
    void SetParent(CKVTGroup* parent) { parent_ = parent; }
    int32_t UnitKind() const { return unitKind_; }
    const FRect& Box() const { return box_; }

    int32_t flags = 0;

protected:
    // Copies kind, flags, session, parent, strokes and answers from other.
    bool CopyUnitPart(const CKVTUnit& other);
    void ReleaseAnswers();

    int32_t unitKind_;
    CKVTSession* session_;
    CKVTGroup* parent_ = nullptr;
    CDataArr<int32_t> strokes_;
    CDataArr<ShapeAnswer*> answersB_;
    CDataArr<ShapeAnswer*> answersA_;
    FRect box_;
    FRect secondBox_;
    int32_t meanX_ = 0;
    int32_t meanY_ = 0;
    int64_t weight_ = 0;

private:
    CDataArr<ShapeAnswer*>& List(AnswerList list) { return list == AnswerList::A ? answersA_ : answersB_; }
    void ReleaseList(CDataArr<ShapeAnswer*>& list);
};

class CKVTGroup : public CKVTUnit {
public:
    enum GroupKind : int32_t { kPlainGroup = 0, kTextGroup = 1, kChartGroup = 3, kTableGroup = 4, kRootGroup = 5,
                               kShapesRootGroup = 6 };

    CKVTGroup(CKVTSession* session, int32_t groupKind);
    ~CKVTGroup() override;

    virtual void Init();
    virtual void DeleteChildren();
    int32_t WriteXml(CCharArray& answer, int32_t offset) override;
    // A copy of this group with clones of its units and child groups.
    virtual std::unique_ptr<CKVTGroup> CloneGroup() const;
    virtual int32_t RecogniseContent();

    // Both take the object and set its parent; false when the list cannot grow.
    bool AddChild(std::unique_ptr<CKVTGroup> child);
    bool AddUnit(std::unique_ptr<CKVTUnit> unit);

    int32_t GroupKindOf() const { return groupKind_; }
    const COwningArr<CKVTUnit>& Units() const { return units_; }
    const COwningArr<CKVTGroup>& Children() const { return children_; }

protected:
    bool CopyGroupPart(const CKVTGroup& other);

    int32_t groupKind_;
    COwningArr<CKVTGroup> children_;
    COwningArr<CKVTUnit> units_;
};

// A chart: one text group per frame, written in frame order, no element of
// its own.
class CChartGroup : public CKVTGroup {
public:
    explicit CChartGroup(CKVTSession* session) : CKVTGroup(session, kChartGroup) {}
    // A chart group made as a copy of a band's group; null without memory.
    static std::unique_ptr<CChartGroup> CopyOf(const CKVTGroup& band);
    void Init() override;
    std::unique_ptr<CKVTGroup> CloneGroup() const override;
};

}  // namespace kvt
