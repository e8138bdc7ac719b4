#pragma once
// Vertex extraction: the polygonal approximation of a shape's point array
// by recursive splitting, its refinement passes, the curviness and
// sharpness figures, end-hook removal, and area and orientation.

#include "qbink/vellshape2/Shape.h"

namespace vellshape {

// The recognition parameters of a shaper.
struct Parameters {
    int32_t regularise = 1;
    int32_t alignEach = 0;
    int32_t single = 0;
    int16_t segmentTolerance = 5;
    int16_t splitTolerance = 8;
    int16_t shortEdgeRatio = 180;
    int16_t curveLimit = 15;
    int16_t joinDistance = 30;
    int16_t closureGap = 20;

    // The size-dependent tolerances of a stroke of size z.
    void SetStrokeTolerances(int32_t z);
};

// False (and the error mark 100) for a shape without points.
bool ExtractVertices(Shape& shape, const Parameters& parameters);
void RemoveEndHooks(Shape& shape);
void ComputeAreaAndOrientation(Shape& shape);

// The straightness of the segment P..N as the refinement pass rates it.
int32_t RefinedSegmentValue(const PointArray& array, int32_t p, int32_t n);

}  // namespace vellshape
