// The exported plain C functions: argument checks, handle conversion, and
// memory exhaustion turned into each function's failure value.

#include "qbink/include/VellShape2Api.h"
#include "qbink/vellshape2/AnswerRecord.h"
#include "qbink/vellshape2/Shaper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#define VS_EXPORT extern "C" __attribute__((visibility("default")))

using vellshape::CShaper;

namespace {

// "vellShape" (R) " shape recognition engine v.2.5.38", the sign in the
// Windows-1252 code page.
constexpr char kVersion[] = "vellShape\xAE shape recognition engine v.2.5.38";
static_assert(sizeof kVersion == 45);

CShaper* Impl(Shaper* shaper)
{
    return reinterpret_cast<CShaper*>(shaper);
}

const CShaper* Impl(const Shaper* shaper)
{
    return reinterpret_cast<const CShaper*>(shaper);
}

vellshape::Shape* Impl(Shape* shape)
{
    return reinterpret_cast<vellshape::Shape*>(shape);
}

const vellshape::Shape* Impl(const Shape* shape)
{
    return reinterpret_cast<const vellshape::Shape*>(shape);
}

Shape* Handle(vellshape::Shape* shape)
{
    return reinterpret_cast<Shape*>(shape);
}

// Runs a step that may run out of memory; `failure` when it does.
template <class Result, class Step>
Result Guarded(Result failure, Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return failure;
    }
}

const double* StrokeAt(vellshape::ShapeList& list, int32_t* count)
{
    if (list.cursor < 0 || size_t(list.cursor) >= list.Size()) {
        *count = 0;
        return nullptr;
    }
    const vellshape::Shape& shape = *list.shapes[size_t(list.cursor)];
    *count = int32_t(shape.output.size() / 2);
    return shape.output.data();
}

const double* FirstStroke(Shaper* shaper, int32_t* count, bool pending)
{
    if (!count)
        return nullptr;
    if (!shaper) {
        *count = 0;
        return nullptr;
    }
    vellshape::ShapeList& list = pending ? Impl(shaper)->Pending() : Impl(shaper)->Finished();
    list.cursor = 0;
    return StrokeAt(list, count);
}

const double* NextStroke(Shaper* shaper, int32_t* count, bool pending)
{
    if (!count)
        return nullptr;
    if (!shaper) {
        *count = 0;
        return nullptr;
    }
    vellshape::ShapeList& list = pending ? Impl(shaper)->Pending() : Impl(shaper)->Finished();
    // From a reset cursor (-1) the next shape is the first.
    if (list.cursor < int32_t(list.Size()))
        ++list.cursor;
    return StrokeAt(list, count);
}

const int32_t* CurrentIndexes(Shaper* shaper, int32_t* count, bool pending)
{
    if (!count)
        return nullptr;
    *count = 0;
    if (!shaper)
        return nullptr;
    vellshape::ShapeList& list = pending ? Impl(shaper)->Pending() : Impl(shaper)->Finished();
    if (list.cursor < 0 || size_t(list.cursor) >= list.Size())
        return nullptr;
    const vellshape::Shape& shape = *list.shapes[size_t(list.cursor)];
    *count = shape.StrokeCount();
    return shape.indexTable;
}

}  // namespace

VS_EXPORT Shaper* InitShaper(void)
{
    // The handle owns the shaper until DestroyShaper takes it back.
    return Guarded<Shaper*>(nullptr, [] { return reinterpret_cast<Shaper*>(std::make_unique<CShaper>().release()); });
}

VS_EXPORT void DestroyShaper(Shaper* shaper)
{
    std::unique_ptr<CShaper> owned(Impl(shaper));
}

VS_EXPORT void ResetShaper(Shaper* shaper)
{
    if (shaper)
        Impl(shaper)->Reset();
}

VS_EXPORT int32_t SetShaperProperty(Shaper* shaper, const void* value, uint16_t id)
{
    if (!shaper || (!value && id != ShaperPropertyOriginReset))
        return 0;
    CShaper& s = *Impl(shaper);
    switch (id) {
    case ShaperPropertyOriginReset:
        s.SetOrigin(0, 0);
        return 1;
    case ShaperPropertyOrigin: {
        int32_t xy[2];
        std::memcpy(xy, value, sizeof xy);
        s.SetOrigin(xy[0], xy[1]);
        return 1;
    }
    case ShaperPropertyResolution: {
        int32_t resolution;
        std::memcpy(&resolution, value, sizeof resolution);
        // The scale is 16384 / r: a resolution of 0 or below has none, and
        // one above 16384 would give the scale 0.
        if (resolution <= 0 || resolution > 16384)
            return 0;
        s.SetExScale(16384 / resolution);
        return 1;
    }
    case ShaperPropertyTableOption: {
        uint16_t option;
        std::memcpy(&option, value, sizeof option);
        s.SetTableOption(option);
        return 1;
    }
    default:
        return 0;
    }
}

VS_EXPORT double GetPolyThreshold(const Shaper* shaper)
{
    return shaper ? Impl(shaper)->Params().splitTolerance : 0.0;
}

VS_EXPORT void SetPolyThreshold(Shaper* shaper, double threshold)
{
    if (!shaper || !std::isfinite(threshold))
        return;
    const double truncated = std::trunc(threshold);
    Impl(shaper)->Params().splitTolerance = int16_t(truncated < -32768.0 ? -32768 : truncated > 32767.0 ? 32767 : int(truncated));
}

VS_EXPORT const char* GetShaperVerNumber(void)
{
    return kVersion;
}

VS_EXPORT int32_t AddStroke2Shaper(Shaper* shaper, uint16_t pointCount, const ShapePoint* points, uint32_t flags)
{
    if (!shaper || !points || pointCount < 1)
        return -1;
    return Guarded<int32_t>(-1, [&] { return Impl(shaper)->AddStroke(points, pointCount, 0xFFFF, 0, 1024, flags); });
}

VS_EXPORT int32_t AddStroke2ShaperEx(Shaper* shaper, const ShaperStroke* stroke, uint32_t flags)
{
    const uint16_t count = stroke ? uint16_t(stroke->pointCount & 0xFFFFu) : 0;
    if (!shaper || !stroke || !stroke->points || count < 1)
        return -1;
    CShaper& s = *Impl(shaper);
    return Guarded<int32_t>(-1, [&] {
        return s.AddStroke(stroke->points, count, stroke->id, stroke->align, s.ExScale(), flags);
    });
}

VS_EXPORT int16_t Stroke2Shape(Shaper* shaper, int32_t pointCount, const double* points, uint32_t flags)
{
    if (!shaper || !points || pointCount < 2 || pointCount > 512)
        return -1;
    return Guarded<int16_t>(-1, [&] {
        std::vector<ShapePoint> stroke(static_cast<size_t>(pointCount));
        auto to16 = [](double v) {
            const double t = std::isfinite(v) ? std::trunc(v) : 0.0;
            return int16_t(t < -32768.0 ? -32768 : t > 32767.0 ? 32767 : int(t));
        };
        for (size_t i = 0; i < stroke.size(); ++i)
            stroke[i] = ShapePoint{to16(points[2 * i]), to16(points[2 * i + 1])};
        AddStroke2Shaper(shaper, uint16_t(pointCount), stroke.data(), flags);
        return int16_t(Impl(shaper)->FinishedCount());
    });
}

VS_EXPORT uint16_t GetShapedStrokesNum(const Shaper* shaper)
{
    return shaper ? Impl(shaper)->StrokeCounter() : 0;
}

VS_EXPORT int32_t ApplyVellAlignEx(Shaper* shaper, uint32_t flags)
{
    if (!shaper)
        return 0;
    return Guarded<int32_t>(0, [&] { return Impl(shaper)->Align(flags); });
}

VS_EXPORT int32_t ApplyVellAlign(Shaper* shaper)
{
    return ApplyVellAlignEx(shaper, 0);
}

VS_EXPORT int16_t FinalizeShapesEx(Shaper* shaper, uint32_t flags)
{
    if (!shaper)
        return 0;
    const int16_t finished = Guarded<int16_t>(0, [&] { return int16_t(Impl(shaper)->FinalizeShapes()); });
    if (flags & AlignFlagAlign)
        ApplyVellAlignEx(shaper, flags);
    return finished;
}

VS_EXPORT int16_t FinalizeShapes(Shaper* shaper)
{
    if (!shaper)
        return 0;
    const int16_t finished = Guarded<int16_t>(0, [&] { return int16_t(Impl(shaper)->FinalizeShapes()); });
    ApplyVellAlign(shaper);
    return finished;
}

VS_EXPORT int32_t GetShapeNum(const Shaper* shaper)
{
    return shaper ? int32_t(Impl(shaper)->ShapeCount()) : 0;
}

VS_EXPORT Shape* GetShapeAt(Shaper* shaper, uint16_t index)
{
    return shaper ? Handle(Impl(shaper)->ShapeAt(index)) : nullptr;
}

VS_EXPORT int32_t GetFinishedShapeNum(const Shaper* shaper)
{
    return shaper ? int32_t(Impl(shaper)->FinishedCount()) : 0;
}

VS_EXPORT Shape* GetFinishedShapeAt(Shaper* shaper, uint16_t index)
{
    return shaper ? Handle(Impl(shaper)->FinishedAt(index)) : nullptr;
}

VS_EXPORT int32_t isShapeFinished(const Shape* shape)
{
    return shape ? Impl(shape)->finishedMark : 0;
}

VS_EXPORT void ClearShaperOutput(Shaper* shaper)
{
    if (shaper)
        Impl(shaper)->ClearOutput();
}

VS_EXPORT int32_t GetShapeAnswerNum(const Shape* shape)
{
    return shape ? int32_t(Impl(shape)->answers.size()) : 0;
}

VS_EXPORT int32_t GetShapeAnswerAt(Shape* shape, int32_t index, ShapeAnswer* answer)
{
    if (!shape || !answer || index < 0 || size_t(index) >= Impl(shape)->answers.size())
        return 0;
    vellshape::Shape& s = *Impl(shape);
    return Guarded<int32_t>(0, [&] {
        return vellshape::FillRecord(s, s.answers[size_t(index)], *answer) ? 1 : 0;
    });
}

VS_EXPORT void ClearShapeAnswer(ShapeAnswer* answer)
{
    if (answer)
        vellshape::ClearRecord(*answer);
}

VS_EXPORT void DestroyShapeAnswer(ShapeAnswer* answer)
{
    if (!answer)
        return;
    vellshape::ClearRecord(*answer);
    std::free(answer);
}

VS_EXPORT ShapeAnswer* CreateShapeAnswerAt(Shape* shape, int32_t index)
{
    auto* record = static_cast<ShapeAnswer*>(std::malloc(sizeof(ShapeAnswer)));
    if (!record)
        return nullptr;
    vellshape::InitialiseRecord(*record);
    if (!GetShapeAnswerAt(shape, index, record)) {
        DestroyShapeAnswer(record);
        return nullptr;
    }
    return record;
}

VS_EXPORT ShapeAnswer* CopyVSAnswer(const ShapeAnswer* answer)
{
    return answer ? vellshape::CopyRecord(*answer) : nullptr;
}

VS_EXPORT int32_t StrokeToShapeAnswer(ShapeAnswer* answer, const ShaperStroke* stroke)
{
    if (!answer)
        return 0;
    if (!stroke) {
        vellshape::InitialiseRecord(*answer);
        return 0;
    }
    return Guarded<int32_t>(0, [&] { return vellshape::RecordFromStroke(*answer, *stroke) ? 1 : 0; });
}

VS_EXPORT void SetXMLforShapeAnswer(const Shaper* shaper, ShapeAnswer* answer, int32_t id)
{
    if (!shaper || !answer || answer->kind == 0xFFFF)
        return;
    try {
        vellshape::WriteShapeXml(*answer, id, Impl(shaper)->OriginX(), Impl(shaper)->OriginY());
    } catch (const std::bad_alloc&) {
    }
}

VS_EXPORT int32_t GenerateTablesXML(Shaper* shaper)
{
    return shaper ? Impl(shaper)->Tables().GenerateText() : 0;
}

VS_EXPORT TableRecord* GetTable(Shaper* shaper, uint16_t* count)
{
    uint16_t tables = 0;
    TableRecord* list = shaper ? Impl(shaper)->Tables().Tables(tables) : nullptr;
    if (count)
        *count = tables;
    return list;
}

VS_EXPORT int32_t GetStrokeTable(const Shaper* shaper, uint16_t index)
{
    return shaper ? Impl(shaper)->Tables().StrokeTable(index) : -1;
}

VS_EXPORT int32_t SetTableInfo(Shaper* shaper, uint16_t shapeIndex, int32_t answerIndex, uint16_t table)
{
    if (!shaper || shapeIndex >= Impl(shaper)->FinishedCount())
        return 0;
    vellshape::Shape& shape = *Impl(shaper)->Finished().shapes[shapeIndex];
    if (answerIndex < 0 || size_t(answerIndex) >= shape.answers.size())
        return 0;
    shape.answers[size_t(answerIndex)].table = int16_t(table);
    return 1;
}

VS_EXPORT int32_t isFromTable(const ShapeAnswer* answer)
{
    return answer ? answer->table : -1;
}

VS_EXPORT int32_t SetTableCellXML(void)
{
    return 1;
}

VS_EXPORT DispositionMatrix* GetpDisposition(const Shaper* shaper)
{
    return shaper ? Impl(shaper)->Disposition() : nullptr;
}

VS_EXPORT const double* GetFirstStrokeFromBuf(Shaper* shaper, int32_t* count)
{
    return FirstStroke(shaper, count, true);
}

VS_EXPORT const double* GetNextStrokeFromBuf(Shaper* shaper, int32_t* count)
{
    return NextStroke(shaper, count, true);
}

VS_EXPORT const int32_t* GetCurrIndexesFromBuf(Shaper* shaper, int32_t* count)
{
    return CurrentIndexes(shaper, count, true);
}

VS_EXPORT const double* GetFirstStrokeFromOut(Shaper* shaper, int32_t* count)
{
    return FirstStroke(shaper, count, false);
}

VS_EXPORT const double* GetNextStrokeFromOut(Shaper* shaper, int32_t* count)
{
    return NextStroke(shaper, count, false);
}

VS_EXPORT const int32_t* GetCurrIndexesFromOut(Shaper* shaper, int32_t* count)
{
    return CurrentIndexes(shaper, count, false);
}
