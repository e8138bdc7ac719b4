#pragma once
// The page analysis of a document session: the page is cut into horizontal
// bands, and each band becomes a table, a chart, a text group or a plain
// group of the session's root group. Lengths are in ink units; the session's
// scale is the size unit.

#include "DataArr.h"
#include "Ink.h"
#include "Units.h"

#include <memory>

namespace kvt {

class CKVTSession;

// Fills ascending band boundaries of the strokes that take part in the
// layout; answers their number, 0 when there are none.
int32_t BandBoundaries(const CKVTInk& ink, int32_t scale, CDataArr<int32_t>& boundaries);

// The session's segment operation; 1 when every band was placed.
int32_t SegmentPage(CKVTSession& session);

// A chart group when the band holds two or more frames with most of its
// other strokes inside them; null otherwise.
std::unique_ptr<CChartGroup> DetectChart(CKVTGroup& band);

// The text test's score: the band is text when it is below 3. False when
// a stroke's features cannot be computed (not text).
bool TextScore(CKVTGroup& band, int32_t& score);
bool IsTextBand(CKVTGroup& band);

// The handwriting features of one stroke: oscillation, irregularity and
// backtracking; false without memory.
bool ComputeHandwritingFeatures(CKVTStroke& stroke);
// 0 curved, 2 flat straight, 3 other straight.
int32_t StrokeFormCode(const CKVTStroke& stroke, int32_t scale);
// How stroke b sits after stroke a, at size h.
int32_t RelationCode(const CKVTStroke& a, const CKVTStroke& b, int64_t h, bool flag);

}  // namespace kvt
