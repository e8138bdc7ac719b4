#pragma once
// The candidate tables of one alignment: the anchor coordinates every box
// edge, box centre and connector vertex offers, their snap radii, the
// stroke proximity of shapes, and per subject anchor and candidate the
// normalised distance (Tx, Ty) and the plausibility weight (Wx, Wy).
//
// Ownership: everything here belongs to one main-stage call.

#include "qbink/vellshape2/tables/AlignModel.h"
#include "qbink/vellshape2/tables/ShapePrep.h"

#include <cstdint>
#include <vector>

namespace vellshape {

struct AlignContext {
    AlignModel& model;
    uint32_t option = 0;
    bool tableOption = false;
    size_t A = 0;  // circles
    size_t N = 0;  // boxes
    size_t C = 0;  // connectors
    size_t M = 0;  // anchors: 3N + all vertices

    std::vector<int32_t> X, Y, Rx, Ry, Rc;
    std::vector<int32_t> sizes;  // width, height per box; 0 stored as 4
    std::vector<int32_t> drawnX, drawnY;
    std::vector<int32_t> Tx, Ty, Wx, Wy;  // M x M

    // Stroke proximity: corners and pieces of every element.
    std::vector<size_t> cornerOffset, pieceOffset;  // per element, plus the total
    std::vector<uint16_t> P;  // corner x piece
    std::vector<uint16_t> Q;  // corner x corner

    std::vector<int32_t> owner;  // per anchor: its connector, or -1 for box anchors
    Attachment attachment;
    bool attachFlag = false;
    bool allActive = false;

    explicit AlignContext(AlignModel& m) : model(m) {}

    size_t Anchor(size_t c, size_t v) const { return 3 * N + model.offsets[c] + v; }
    bool IsCircleAnchor(size_t k) const { return k < 3 * A; }
    bool IsRectangleAnchor(size_t k) const { return k >= 3 * A && k < 3 * N; }
    bool IsVertex(size_t k) const { return k >= 3 * N; }
    int32_t* T(bool y, size_t s) { return (y ? Ty : Tx).data() + s * M; }
    int32_t* W(bool y, size_t s) { return (y ? Wy : Wx).data() + s * M; }
    std::vector<int32_t>& Axis(bool y) { return y ? Y : X; }
    std::vector<int32_t>& Radius(bool y) { return y ? Ry : Rx; }
    size_t CornerOf(size_t c, size_t v) const { return cornerOffset[N + c] + v; }
    uint16_t PieceDistance(size_t corner, size_t piece) const;
    uint16_t CornerDistance(size_t a, size_t b) const;
    // The vertex index within connector c of anchor k.
    size_t LocalVertex(size_t k) const { return k - 3 * N - model.offsets[size_t(owner[k])]; }
};

// Which vertices of a connector the alignment moves, and which are ends.
bool IsSubjectVertex(int32_t cls, size_t n, size_t v);
bool IsEndVertex(int32_t cls, size_t n, size_t v);

// Calls onBox(i) for every box and onVertex(c, v) for every vertex the
// alignment may move (shapes with a state >= 0), then onConnector(c) after
// each connector's vertices.
template <class OnBox, class OnVertex, class OnConnector>
void ForEachSubject(const AlignContext& context, OnBox onBox, OnVertex onVertex, OnConnector onConnector)
{
    const AlignModel& model = context.model;
    for (size_t i = 0; i < context.N; ++i)
        if (model.boxState[i] >= 0)
            onBox(i);
    for (size_t c = 0; c < context.C; ++c) {
        if (model.connectorState[c] < 0)
            continue;
        const size_t n = model.VertexCount(c);
        for (size_t v = 0; v < n; ++v)
            if (IsSubjectVertex(model.classes[c], n, v))
                onVertex(c, v);
        onConnector(c);
    }
}

// Anchors, radii, sizes and drawn positions.
void PrepareAnchors(AlignContext& context);
// Corner and piece lists of the elements and the proximity tables P and Q.
void BuildProximity(AlignContext& context);
// Tx and Ty.
void BuildDistanceTables(AlignContext& context);
// Wx and Wy, with Tx and Ty corrected in place.
void BuildWeightTables(AlignContext& context);

// Distance from q to the polyline; -1 when it has fewer than 2 points.
int64_t PointToPolyline(const ShapePoint* points, size_t n, int64_t qx, int64_t qy);

}  // namespace vellshape
