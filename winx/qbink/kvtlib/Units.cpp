#include "Units.h"

#include "Engines.h"
#include "Session.h"

#include <new>

namespace kvt {

namespace {

uint32_t ShaperFlagsOfMode(int32_t mode)
{
    if (mode == 0)
        return 130;  // simple, single: every stroke its own shape
    if (mode == 1)
        return 138;  // the same, regularised
    return 268;      // templates, regularisation, pending shapes kept
}

}  // namespace

CKVTUnit::CKVTUnit(CKVTSession* session, int32_t unitKind) : unitKind_(unitKind), session_(session) {}

CKVTUnit::~CKVTUnit()
{
    ReleaseAnswers();
}

std::unique_ptr<CKVTUnit> CKVTUnit::Clone() const
{
    std::unique_ptr<CKVTUnit> copy(new (std::nothrow) CKVTUnit(session_, unitKind_));
    if (!copy || !copy->CopyUnitPart(*this))
        return nullptr;
    return copy;
}

bool CKVTUnit::CopyUnitPart(const CKVTUnit& other)
{
    unitKind_ = other.unitKind_;
    flags = other.flags;
    session_ = other.session_;
    parent_ = other.parent_;
    if (!strokes_.Grow(other.strokes_.Capacity()))
        return false;
    for (int32_t index : other.strokes_)
        strokes_.Append(index);
    if (session_ && session_->ShapeLibrary()) {
        for (const ShapeAnswer* answer : other.answersB_)
            AddAnswerCopy(*answer, AnswerList::B);
        for (const ShapeAnswer* answer : other.answersA_)
            AddAnswerCopy(*answer, AnswerList::A);
    }
    return true;
}

void CKVTUnit::ReleaseList(CDataArr<ShapeAnswer*>& list)
{
    ShapeLibraryBinding* library = session_ ? session_->ShapeLibrary() : nullptr;
    if (library)
        for (ShapeAnswer* answer : list)
            library->destroyShapeAnswer(answer);
    list.Empty();
}

void CKVTUnit::ReleaseAnswers()
{
    ReleaseList(answersA_);
    ReleaseList(answersB_);
}

void CKVTUnit::Clear()
{
    ReleaseAnswers();
    unitKind_ = 0;
    flags = 0;
    session_ = nullptr;
    parent_ = nullptr;
    box_ = FRect{};
    secondBox_ = FRect{};
    meanX_ = meanY_ = 0;
    weight_ = 0;
    strokes_.Empty();
}

int32_t CKVTUnit::WriteXml(CCharArray&, int32_t)
{
    return 0;
}

bool CKVTUnit::AddStroke(int32_t inkIndex, bool statistics)
{
    if (!strokes_.Append(inkIndex))
        return false;
    if (!statistics || !session_)
        return true;
    const CKVTStroke* stroke = session_->Ink().At(inkIndex);
    if (!stroke)
        return true;
    box_.Union(stroke->box);
    const int64_t p = stroke->pointCount;
    if (p + weight_ > 0) {
        meanX_ = int32_t((int64_t(stroke->meanX) * p + int64_t(meanX_) * weight_) / (p + weight_));
        meanY_ = int32_t((int64_t(stroke->meanY) * p + int64_t(meanY_) * weight_) / (p + weight_));
    }
    weight_ += p;
    return true;
}

CKVTStroke* CKVTUnit::StrokeAt(int32_t position) const
{
    if (!session_ || position < 0 || position >= strokes_.Count())
        return nullptr;
    return session_->Ink().At(strokes_[position]);
}

int32_t CKVTUnit::StrokeId(int32_t inkIndex) const
{
    return session_ ? session_->StrokeIdAt(inkIndex) : -1;
}

const ShapeAnswer* CKVTUnit::AnswerOf(int32_t position, AnswerList list) const
{
    const CKVTStroke* stroke = StrokeAt(position);
    if (!stroke)
        return nullptr;
    const uint16_t id = uint16_t(stroke->id);
    for (const ShapeAnswer* answer : Answers(list))
        for (uint16_t i = 0; i < answer->strokeCount; ++i)
            if (answer->strokeIds && answer->strokeIds[i] == id)
                return answer;
    return nullptr;
}

bool CKVTUnit::AddAnswerCopy(const ShapeAnswer& answer, AnswerList list)
{
    ShapeLibraryBinding* library = session_ ? session_->ShapeLibrary() : nullptr;
    if (!library)
        return false;
    ShapeAnswer* copy = library->copyVSAnswer(&answer);
    if (!copy)
        return false;
    if (!List(list).Append(copy)) {
        library->destroyShapeAnswer(copy);
        return false;
    }
    return true;
}

int32_t CKVTUnit::AverageWidth() const
{
    const int64_t count = strokes_.Count();
    if (count == 0)
        return -1;
    int64_t sum = 0;
    for (int32_t position = 0; position < count; ++position)
        if (const CKVTStroke* stroke = StrokeAt(position))
            sum += stroke->width;
    return int32_t((sum + count / 2) / count);
}

int32_t CKVTUnit::ShapePass(int32_t mode)
{
    if (strokes_.Count() == 0)
        return 1;
    ShapeLibraryBinding* library = session_ ? session_->ShapeLibrary() : nullptr;
    if (!library)
        return 0;
    CDataArr<ShapeAnswer*>& target = List(mode < 2 ? AnswerList::A : AnswerList::B);
    ReleaseList(target);
    const ShaperHandle shaper(*library);
    if (!shaper.get())
        return 0;
    library->setShaperProperty(shaper.get(), session_->ScaleAddress(), ShaperPropertyResolution);
    const int32_t x0 = box_.left;
    const int32_t y0 = box_.top;
    CDataArr<ShapePoint> points;
    for (int32_t position = 0; position < strokes_.Count(); ++position) {
        if (position % 8 == 0)
            session_->ReportProgress(1, 1);
        const CKVTStroke* stroke = StrokeAt(position);
        if (!stroke || !stroke->Valid())
            continue;
        if (!points.Grow(stroke->pointCount))
            return 0;
        for (int32_t i = 0; i < stroke->pointCount; ++i)
            points[i] = ShapePoint{int16_t(int64_t(stroke->Point(i).x) - x0),
                                   int16_t(int64_t(stroke->Point(i).y) - y0)};
        const ShaperStroke record{uint16_t(stroke->id), 0, uint32_t(stroke->pointCount), points.Data(), 0, 0};
        library->addStroke2ShaperEx(shaper.get(), &record, ShaperFlagsOfMode(mode));
    }
    if (mode >= 2)
        library->finalizeShapesEx(shaper.get(), mode == 2 ? 0 : AlignFlagAlign);
    const int16_t count = int16_t(library->getShapeNum(shaper.get()));
    if (count < 1)
        return 0;
    target.Grow(target.Count() + count);
    for (int16_t k = 0; k < count; ++k) {
        ::Shape* shape = library->getShapeAt(shaper.get(), uint16_t(k));
        if (!shape || library->getShapeAnswerNum(shape) < 1)
            continue;
        ShapeAnswer* answer = library->createShapeAnswerAt(shape, 0);
        if (!answer)
            continue;
        for (int16_t i = 0; i < answer->pointCount; ++i) {
            answer->points[i].x = int16_t(uint16_t(answer->points[i].x) + uint16_t(x0));
            answer->points[i].y = int16_t(uint16_t(answer->points[i].y) + uint16_t(y0));
        }
        if (!target.Append(answer))
            library->destroyShapeAnswer(answer);
    }
    return 1;
}

CKVTGroup::CKVTGroup(CKVTSession* session, int32_t groupKind) : CKVTUnit(session), groupKind_(groupKind) {}

CKVTGroup::~CKVTGroup()
{
    DeleteChildren();
}

void CKVTGroup::Init()
{
    DeleteChildren();
}

void CKVTGroup::DeleteChildren()
{
    units_.DeleteAll();
    children_.DeleteAll();
}

int32_t CKVTGroup::WriteXml(CCharArray& answer, int32_t offset)
{
    int32_t written = 0;
    for (CKVTUnit* unit : units_)
        written += std::max(unit->WriteXml(answer, offset + written), 0);
    for (CKVTGroup* child : children_)
        written += std::max(child->WriteXml(answer, offset + written), 0);
    return written;
}

bool CKVTGroup::CopyGroupPart(const CKVTGroup& other)
{
    const int32_t kind = groupKind_;
    if (!CopyUnitPart(other))
        return false;
    groupKind_ = kind;
    for (const CKVTUnit* unit : other.units_) {
        std::unique_ptr<CKVTUnit> copy = unit->Clone();
        if (!copy || !AddUnit(std::move(copy)))
            return false;
    }
    for (const CKVTGroup* child : other.children_) {
        std::unique_ptr<CKVTGroup> copy = child->CloneGroup();
        if (!copy || !AddChild(std::move(copy)))
            return false;
    }
    return true;
}

std::unique_ptr<CKVTGroup> CKVTGroup::CloneGroup() const
{
    std::unique_ptr<CKVTGroup> copy(new (std::nothrow) CKVTGroup(session_, groupKind_));
    if (!copy || !copy->CopyGroupPart(*this))
        return nullptr;
    return copy;
}

int32_t CKVTGroup::RecogniseContent()
{
    for (CKVTUnit* unit : units_)
        if (const int32_t result = unit->Recognise(); result != 0)
            return result;
    for (CKVTGroup* child : children_) {
        const int32_t result = child->RecogniseContent();
        if (result != 0 && child->StrokeCount() > 0)
            return result;
    }
    return 0;
}

bool CKVTGroup::AddChild(std::unique_ptr<CKVTGroup> child)
{
    if (!children_.Append(child.get()))
        return false;
    child.release()->SetParent(this);
    return true;
}

bool CKVTGroup::AddUnit(std::unique_ptr<CKVTUnit> unit)
{
    if (!units_.Append(unit.get()))
        return false;
    unit.release()->SetParent(this);
    return true;
}

void CChartGroup::Init()
{
    CKVTGroup::Init();
    groupKind_ = kChartGroup;
}

std::unique_ptr<CChartGroup> CChartGroup::CopyOf(const CKVTGroup& band)
{
    std::unique_ptr<CChartGroup> copy(new (std::nothrow) CChartGroup(band.Session()));
    if (!copy || !copy->CopyGroupPart(band))
        return nullptr;
    return copy;
}

std::unique_ptr<CKVTGroup> CChartGroup::CloneGroup() const
{
    return CopyOf(*this);
}

}  // namespace kvt
