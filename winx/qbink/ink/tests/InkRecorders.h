#pragma once
// Test doubles at the edges of the ink library: a point consumer that
// records what reaches the canvas (with real rollback of its provisional
// points) and an edit view that records what the window would be told.

#include "qbink/ink/edit/EditView.h"
#include "qbink/ink/PointConsumer.h"

#include <string>
#include <vector>

namespace kx::ink::testing {

class RecordingConsumer final : public PointConsumer {
public:
    void putFirstPoint(const InkPoint& point) override
    {
        ++firstCalls;
        points.assign(1, point);
    }
    void putNextPoint(const InkPoint& point) override { points.push_back(point); }
    void finalizeStroke() override { ++finalized; }
    bool setRollbackPoint() override
    {
        rollbackAt = points.size();
        return true;
    }
    bool doRollback() override
    {
        points.resize(rollbackAt);
        return true;
    }
    bool doRollbackAll() override
    {
        points.clear();
        return true;
    }

    std::vector<int32_t> xs() const
    {
        std::vector<int32_t> result;
        for (const InkPoint& point : points)
            result.push_back(point.x);
        return result;
    }

    std::vector<InkPoint> points;  // what stays on the canvas
    size_t rollbackAt = 0;
    int firstCalls = 0;
    int finalized = 0;
};

class RecordingView final : public EditView {
public:
    void OnEditChange(const EditChange& change) override { changes.push_back(change); }
    void OnRedrawAll() override { ++redraws; }
    void BeginLiveStroke(const InkPen&, const InkPoint*) override { ++liveBegins; }
    void AddLivePoints(const InkPoint* points, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            livePoints.push_back(points[i]);
    }
    void EndLiveStroke() override { ++liveEnds; }
    void StartPenInput() override {}
    void StopPenInput() override {}
    bool CanBeginStroke(const InputRecord&) override { return acceptStrokes; }
    void OnCaptureStroke(const void*) override { ++captures; }
    void OnReleaseStroke(const void*) override { ++releases; }
    void OnShapesPending() override { ++shapesPending; }

    std::vector<EditChange> changes;
    std::vector<InkPoint> livePoints;
    int redraws = 0;
    int liveBegins = 0;
    int liveEnds = 0;
    int captures = 0;
    int releases = 0;
    int shapesPending = 0;
    bool acceptStrokes = true;
};

}  // namespace kx::ink::testing
