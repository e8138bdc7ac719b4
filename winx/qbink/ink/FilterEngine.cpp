#include "qbink/ink/FilterEngine.h"

namespace kx::ink {

void FilterEngine::setUnits(float, float) {}

void FilterEngine::setInputRate(int32_t) {}

bool TrivialFilterEngine::startStroke(const InkPen& pen, const InkPoint& first)
{
    if (!store || !store->BeginStroke(pen, first, StrokeKind::Original))
        return false;
    if (view) {
        view->BeginLiveStroke(pen, nullptr);
        if (!outputs[0])
            return false;
        outputs[0]->putFirstPoint(first);
        view->AddLivePoints(nullptr, 0);
    }
    return true;
}

bool TrivialFilterEngine::continueStroke(const InkPoint* points, int32_t count)
{
    if (!store)
        return false;
    const int32_t kept = store->AddPoints(points, count);
    if (kept > 0 && view) {
        if (!outputs[0])
            return false;
        outputs[0]->putPoints(store->LastStrokePoints(kept), kept);
        view->AddLivePoints(nullptr, 0);
    }
    return true;
}

bool TrivialFilterEngine::endStroke(const InkPoint* last)
{
    if (!store)
        return false;
    if (last && store->EndStroke(*last) && view) {
        if (!outputs[0])
            return false;
        outputs[0]->putPoints(last, 1);
        view->AddLivePoints(nullptr, 0);
    }
    return true;
}

bool TrivialFilterEngine::finishStroke()
{
    if (!view || !outputs[0])
        return false;
    outputs[0]->finalizeStroke();
    view->EndLiveStroke();
    return true;
}

void TrivialFilterEngine::restoreStroke(const InkStroke& stroke)
{
    replay(outputs[0], stroke, true);
}

}  // namespace kx::ink
