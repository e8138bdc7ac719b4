#include "ShapeSession.h"

#include "Engines.h"

#include <algorithm>
#include <new>

namespace kvt {

void CShapesGroup::Init()
{
    CKVTGroup::Init();
    groupKind_ = kShapesRootGroup;
}

std::unique_ptr<CKVTGroup> CShapesGroup::CloneGroup() const
{
    std::unique_ptr<CShapesGroup> copy(new (std::nothrow) CShapesGroup(session_));
    if (!copy || !copy->CopyGroupPart(*this))
        return nullptr;
    return copy;
}

CShapeUnit::CShapeUnit(CKVTSession* session) : CKVTUnit(session, kShape)
{
    if (ShapeLibraryBinding* library = session ? session->ShapeLibrary() : nullptr)
        shaper_ = library->initShaper();
}

CShapeUnit::~CShapeUnit()
{
    CShapeUnit::Clear();
}

void CShapeUnit::Reset()
{
    Clear();
    unitKind_ = kShape;
}

void CShapeUnit::Clear()
{
    if (ShapeLibraryBinding* library = session_ ? session_->ShapeLibrary() : nullptr; library && shaper_)
        library->destroyShaper(shaper_);
    shaper_ = nullptr;
    bandTop_ = 0;
    bandBottom_ = kBandHeight;
    CKVTUnit::Clear();
}

void CShapeUnit::SetBand(int32_t top)
{
    bandTop_ = top;
    bandBottom_ = int32_t(std::min<int64_t>(int64_t(top) + kBandHeight, INT32_MAX));
    if (ShapeLibraryBinding* library = session_ ? session_->ShapeLibrary() : nullptr; library && shaper_) {
        const int32_t origin[2] = {0, top};
        library->setShaperProperty(shaper_, origin, ShaperPropertyOrigin);
    }
}

bool CShapeUnit::AcceptsStroke(const CKVTStroke& stroke) const
{
    return int64_t(stroke.box.bottom) < int64_t(bandBottom_) + kBandMargin &&
           int64_t(stroke.box.top) > int64_t(bandTop_) - kBandMargin;
}

bool CShapeUnit::AddInkStroke(int32_t inkIndex)
{
    CKVTStroke* stroke = session_ ? session_->Ink().At(inkIndex) : nullptr;
    if (!stroke)
        return false;
    if (stroke->flags & KVT_STROKE_FLAG_NO_ALIGN)
        stroke->reserved = -1;
    ShapeLibraryBinding* library = session_->ShapeLibrary();
    if (!stroke->Valid() || !library || !shaper_)
        return true;
    CDataArr<ShapePoint> points;
    if (!points.Grow(stroke->pointCount))
        return true;
    for (int32_t i = 0; i < stroke->pointCount; ++i)
        points[i] = ShapePoint{int16_t(stroke->Point(i).x), int16_t(int64_t(stroke->Point(i).y) - bandTop_)};
    const ShaperStroke record{uint16_t(stroke->id), 0, uint32_t(stroke->pointCount), points.Data(),
                              int16_t(uint16_t(stroke->reserved)), 0};
    library->setShaperProperty(shaper_, session_->ScaleAddress(), ShaperPropertyResolution);
    uint32_t flags = 12;
    if (stroke->flags & KVT_STROKE_FLAG_NO_LAYOUT)
        flags += 32;
    if (session_->Flags() & KVT_SESSION_SHAPES)
        flags += 16;
    library->addStroke2ShaperEx(shaper_, &record, flags);
    return true;
}

int32_t CShapeUnit::Recognise()
{
    ShapeLibraryBinding* library = session_ ? session_->ShapeLibrary() : nullptr;
    if (library && shaper_ && (session_->Flags() & KVT_SESSION_SHAPE_UNITS_OPTION))
        library->finalizeShapes(shaper_);
    return 0;
}

int32_t CShapeUnit::WriteXml(CCharArray& answer, int32_t offset)
{
    ShapeLibraryBinding* library = session_ ? session_->ShapeLibrary() : nullptr;
    if (!library || !shaper_)
        return 0;
    const int16_t count = int16_t(library->getShapeNum(shaper_));
    int32_t written = 0;
    for (int16_t i = 0; i < count; ++i) {
        ::Shape* shape = library->getShapeAt(shaper_, uint16_t(i));
        if (!shape)
            continue;
        ShapeAnswer* best = library->createShapeAnswerAt(shape, 0);
        if (!best)
            continue;
        if (best->show != 0) {
            library->setXMLforShapeAnswer(shaper_, best, i);
            if (best->text)
                written += std::max(AppendFormat(answer, offset + written, "%s", best->text), 0);
        }
        library->destroyShapeAnswer(best);
    }
    return written;
}

int32_t CShaperSession::Start(uint32_t flags)
{
    if (!TextEngine())
        return 1;
    root_.reset(new (std::nothrow) CShapesGroup(this));
    if (!root_)
        return 1;
    flags_ = flags;
    return 0;
}

int32_t CShaperSession::ReleaseParts()
{
    return ShapeLibrary() ? 0 : 1;
}

int32_t CShaperSession::AddStroke(std::unique_ptr<CKVTStroke> stroke)
{
    const int64_t top = stroke->box.top;
    if (!Ink().Append(std::move(stroke)))
        return KVT_ERROR_MEMORY;
    const int32_t index = Ink().Count() - 1;
    const CKVTStroke& added = *Ink().At(index);
    CShapeUnit* unit = nullptr;
    for (CKVTUnit* candidate : root_->Units()) {
        auto* band = static_cast<CShapeUnit*>(candidate);
        if (band->AcceptsStroke(added)) {
            unit = band;
            break;
        }
    }
    if (!unit) {
        std::unique_ptr<CShapeUnit> band(new (std::nothrow) CShapeUnit(this));
        if (!band)
            return KVT_ERROR_MEMORY;
        band->SetBand(int32_t(std::max<int64_t>(top - CShapeUnit::kBandMargin, -256)));
        unit = band.get();
        if (!root_->AddUnit(std::move(band)))
            return KVT_ERROR_MEMORY;
    }
    return unit->AddInkStroke(index) ? KVT_OK : KVT_ERROR_ARGUMENT;
}

int32_t CShaperSession::Recognise()
{
    root_->RecogniseContent();
    WriteAnswer(false, 1);
    return 0;
}

int32_t CShaperSession::WriteAnswer(bool empty, uint32_t)
{
    if (answer_.Capacity() > 0)
        std::memset(answer_.Data(), 0, size_t(answer_.Capacity()));
    answer_.Empty();
    if (empty || !root_) {
        AppendFormat(answer_, 0, "<KVT_RESULT  ver=\"%s\"></KVT_RESULT>", KVT_RESULT_VERSION);
        return 0;
    }
    int32_t at = AppendFormat(answer_, 0, "<KVT_RESULT  ver=\"%s\">", KVT_RESULT_VERSION);
    if (at < 0)
        return 0;
    at += std::max(root_->WriteXml(answer_, at), 0);
    AppendFormat(answer_, at, "</KVT_RESULT>");
    return 0;
}

}  // namespace kvt
