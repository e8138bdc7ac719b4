#pragma once
// CShaper: one recognition context behind the Shaper handle. It keeps the
// recognition parameters, the pending shapes (which later strokes may still
// extend) and the finished shapes, the templates, the output origin, the
// stroke scales and the table engine, and routes each stroke from its
// points to a shape in one of the lists.
//
// Ownership: owns its shapes, which own their answers. Threads: one thread
// at a time. Failures: a stroke whose recognition fails is in neither
// list; memory exhaustion surfaces as std::bad_alloc, which the exported
// functions turn into their failure values.

#include "qbink/vellshape2/Classifier.h"
#include "qbink/vellshape2/Shape.h"
#include "qbink/vellshape2/tables/TableEngine.h"
#include "qbink/vellshape2/VertexExtractor.h"

#include <memory>
#include <vector>

namespace vellshape {

// A list of shapes with the one cursor of its iterators.
struct ShapeList {
    std::vector<std::unique_ptr<Shape>> shapes;
    int32_t cursor = -1;

    size_t Size() const { return shapes.size(); }
    void Clear()
    {
        shapes.clear();
        cursor = -1;
    }
};

class CShaper {
public:
    static constexpr int32_t kDefaultExScale = 546;

    CShaper();

    // Adds one stroke and recognises it; the finished count, or -1.
    int32_t AddStroke(const ShapePoint* points, size_t count, uint16_t id, int16_t align, int32_t scale,
                      uint32_t flags);
    // Moves every pending shape to the finished list; the finished count.
    int32_t FinalizeShapes();
    // Hands the last finished shapes to the table engine and back.
    int32_t Align(uint32_t flags);
    void Reset();
    void ClearOutput();

    // Finished shapes first, then pending ones; null beyond the end.
    Shape* ShapeAt(size_t index);
    Shape* FinishedAt(size_t index);
    size_t ShapeCount() const { return m_finished.Size() + m_pending.Size(); }
    size_t FinishedCount() const { return m_finished.Size(); }
    ShapeList& Pending() { return m_pending; }
    ShapeList& Finished() { return m_finished; }

    Parameters& Params() { return m_parameters; }
    const Parameters& Params() const { return m_parameters; }
    uint16_t StrokeCounter() const { return m_strokeCounter; }
    int32_t ExScale() const { return m_exScale; }
    void SetExScale(int32_t scale) { m_exScale = scale; }
    void SetOrigin(int32_t x, int32_t y)
    {
        m_originX = x;
        m_originY = y;
    }
    int32_t OriginX() const { return m_originX; }
    int32_t OriginY() const { return m_originY; }
    void SetTableOption(uint16_t option) { m_tableOption = option; }
    CTableEngine& Tables() { return m_tables; }
    const CTableEngine& Tables() const { return m_tables; }
    DispositionMatrix* Disposition() const { return m_disposition; }

private:
    int32_t FinishedTotal() const { return int32_t(m_finished.Size()); }
    // Sets the stroke's tolerances; a stroke too small for anything but a
    // point is finished as one (true).
    bool FinishAsPoint(std::unique_ptr<Shape>& shape);
    bool FullPath(std::unique_ptr<Shape> shape, bool keepPending);
    bool SimplePath(std::unique_ptr<Shape> shape, bool keepPending);
    void Finish(std::unique_ptr<Shape> shape);
    void Place(std::unique_ptr<Shape> shape, bool finished);
    void FinalizePending();
    void FlushPending();
    void Merge(Shape& shape);

    Parameters m_parameters;
    uint16_t m_strokeCounter = 0;
    ShapeList m_pending;
    ShapeList m_finished;
    std::vector<ShapeTemplate> m_templates;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    CTableEngine m_tables;
    int32_t m_exScale = kDefaultExScale;
    uint16_t m_tableOption = 0;
    DispositionMatrix* m_disposition = nullptr;
};

// The output points of a shape: its best answer's points, or its vertices
// (the first once more when closed). False when there is nothing to take.
bool PrepareFromAnswers(Shape& shape);
bool PrepareFromVertices(Shape& shape);

}  // namespace vellshape
