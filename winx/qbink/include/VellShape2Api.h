#pragma once
// The plain C interface of the shape library VellShape2 (libVellShape2.so),
// shared by the library and its one caller, the recognition library KVT.
//
// The library turns single ink strokes into geometric shapes, joins strokes
// that continue each other, ranks alternative interpretations of each shape
// and writes each interpretation as a small XML fragment. Everything is
// integer arithmetic; nothing is global beyond constant tables.
//
// Records cross the boundary in their natural 64-bit layout: the fields keep
// their documented order, but pointers are 8 bytes wide, so the byte offsets
// of the original 32-bit layout do not hold. Both sides are compiled from
// this header, so no code computes offsets by hand.
//
// Ownership: a Shaper owns its shapes and their answers; a ShapeAnswer
// record owns every buffer it points to (released by ClearShapeAnswer).
// Records made by CreateShapeAnswerAt and CopyVSAnswer belong to the caller.
//
// Threads: no locks. A shaper and everything it owns is used by one thread
// at a time; different shapers may be used on different threads.
//
// Failures: -1, 0 or null, as each function says; no global error state.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Shaper Shaper;
typedef struct Shape Shape;
// The disposition matrix handed out by GetpDisposition: n x n uint32_t
// relation words of the last alignment's n entries, row-major.
typedef struct DispositionMatrix DispositionMatrix;

typedef struct ShapePoint {
    int16_t x;
    int16_t y;
} ShapePoint;

// One cell of a recognised table: its corners in the caller's units and a
// text buffer of TableCellTextSize bytes holding the cell's opening HTML at
// 0 and its closing HTML at TableCellClosingAt, both NUL-terminated.
typedef struct TableCell {
    ShapePoint topLeft;
    ShapePoint topRight;
    ShapePoint bottomRight;
    ShapePoint bottomLeft;
    char* text;
} TableCell;

enum { TableCellTextSize = 1400, TableCellClosingAt = 700 };

// One table of the last alignment that found tables. Lengths and counts are
// 32-bit so that a large ruled table keeps its text. offsets holds
// cellCount + 2 positions: [0] = 0, [k + 1] just after cell k's opening
// text, [cellCount + 1] = textLength; they never decrease.
typedef struct TableRecord {
    int32_t valid;       // 1 when the cells were built
    TableCell* cells;    // row-major by each cell's top-left grid cell
    int32_t cellCount;
    int32_t textLength;  // 0 until GenerateTablesXML
    char* text;          // NUL-terminated HTML, null until GenerateTablesXML
    uint32_t* offsets;
} TableRecord;

// One stroke handed to AddStroke2ShaperEx and StrokeToShapeAnswer.
typedef struct ShaperStroke {
    uint16_t id;          // the caller's stroke id; comes back in the answers' Aliases
    uint16_t reserved1;
    uint32_t pointCount;  // only the low 16 bits are read
    const ShapePoint* points;
    int16_t align;        // initial align value of the shape (0 when none)
    uint16_t reserved2;
} ShaperStroke;

// One interpretation of a shape.
typedef struct ShapeAnswer {
    uint16_t kind;               // ShapeKind
    int16_t score;               // lower is better; -1 when none was given
    char name[32];               // NUL-terminated kind name ("TRIG", "ELLI_c", "POLY_3" ...)
    uint16_t strokeCount;
    uint16_t reserved1;
    uint16_t* sequenceNumbers;   // strokeCount running stroke numbers of the shaper
    uint16_t* strokeIds;         // strokeCount caller's ids (0xFFFF: added without an id)
    int16_t pointCount;
    uint16_t reserved2;
    ShapePoint* points;          // pointCount points in the caller's units
    ShapePoint* secondPoints;    // unfitted positions; only inside the library, null when handed out
    uint16_t* pointIndexes;      // pointCount indexes of the outline points in the stroke
    int32_t size;                // larger side of the outline's bounding box
    uint16_t extraLength;        // bytes of extra: 6 for a circle, 12 for an ellipse
    int16_t* extra;              // centre x, centre y, a, b, cosine, sine (x 1024)
    int32_t fresh;               // 1 in the first record handed out of an answer only
    int32_t show;                // the caller writes the answer as a shape while non-zero
    int32_t closed;              // 1 when the last point repeats the first
    int32_t orientation;         // template answers only: 1 for positive signed area
    int16_t align;               // alignment state of the shape
    int16_t table;               // table number, -1 for none
    uint16_t textCapacity;       // size of the text buffer
    char* text;                  // Shape element written by SetXMLforShapeAnswer
} ShapeAnswer;

enum ShapeKind {
    ShapeKindTriangle = 1,
    ShapeKindParallelogram = 2,
    ShapeKindEllipse = 3,
    ShapeKindArrow1 = 4,
    ShapeKindArrow2 = 5,
    ShapeKindPolyline = 6,
    ShapeKindCurve = 7,
    ShapeKindPoint = 8
};

// Stroke flags.
enum ShapeFlag {
    ShapeFlagSimple = 0x2,        // polygons and curves without templates
    ShapeFlagFull = 0x4,          // templates, closure tests and arrows (wins over 0x2)
    ShapeFlagRegularise = 0x8,    // snap recognised shapes to ideal forms
    ShapeFlagAlignEach = 0x10,    // align after a stroke that finished shapes
    ShapeFlagOutline = 0x20,      // the stroke is an outline already drawn as a shape
    ShapeFlagSingle = 0x80,       // never merged; finished at once
    ShapeFlagKeepPending = 0x100  // pending shapes are not flushed by the stroke
};

// Alignment flags of FinalizeShapesEx and ApplyVellAlignEx.
enum AlignFlag {
    AlignFlagAlign = 0x10,
    AlignFlagTables = 0x200
};

// Property ids of SetShaperProperty.
enum ShaperProperty {
    ShaperPropertyOriginReset = 0,  // value may be null
    ShaperPropertyOrigin = 1,       // two int32_t x, y
    ShaperPropertyResolution = 2,   // one int32_t r, 1 ... 16384: the Ex stroke scale becomes 16384 / r
    ShaperPropertyTableOption = 3   // one uint16_t
};

// Shaper handle.
Shaper* InitShaper(void);
void DestroyShaper(Shaper* shaper);
void ResetShaper(Shaper* shaper);
int32_t SetShaperProperty(Shaper* shaper, const void* value, uint16_t id);
double GetPolyThreshold(const Shaper* shaper);
void SetPolyThreshold(Shaper* shaper, double threshold);
const char* GetShaperVerNumber(void);

// Strokes.
int32_t AddStroke2Shaper(Shaper* shaper, uint16_t pointCount, const ShapePoint* points, uint32_t flags);
int32_t AddStroke2ShaperEx(Shaper* shaper, const ShaperStroke* stroke, uint32_t flags);
int16_t Stroke2Shape(Shaper* shaper, int32_t pointCount, const double* points, uint32_t flags);
uint16_t GetShapedStrokesNum(const Shaper* shaper);

// Shapes.
int16_t FinalizeShapes(Shaper* shaper);
int16_t FinalizeShapesEx(Shaper* shaper, uint32_t flags);
int32_t ApplyVellAlign(Shaper* shaper);
int32_t ApplyVellAlignEx(Shaper* shaper, uint32_t flags);
int32_t GetShapeNum(const Shaper* shaper);
Shape* GetShapeAt(Shaper* shaper, uint16_t index);
int32_t GetFinishedShapeNum(const Shaper* shaper);
Shape* GetFinishedShapeAt(Shaper* shaper, uint16_t index);
int32_t isShapeFinished(const Shape* shape);
void ClearShaperOutput(Shaper* shaper);

// Answers.
int32_t GetShapeAnswerNum(const Shape* shape);
int32_t GetShapeAnswerAt(Shape* shape, int32_t index, ShapeAnswer* answer);
ShapeAnswer* CreateShapeAnswerAt(Shape* shape, int32_t index);
void ClearShapeAnswer(ShapeAnswer* answer);
void DestroyShapeAnswer(ShapeAnswer* answer);
ShapeAnswer* CopyVSAnswer(const ShapeAnswer* answer);
int32_t StrokeToShapeAnswer(ShapeAnswer* answer, const ShaperStroke* stroke);
void SetXMLforShapeAnswer(const Shaper* shaper, ShapeAnswer* answer, int32_t id);

// Tables.
int32_t GenerateTablesXML(Shaper* shaper);
TableRecord* GetTable(Shaper* shaper, uint16_t* count);
int32_t GetStrokeTable(const Shaper* shaper, uint16_t index);
int32_t SetTableInfo(Shaper* shaper, uint16_t shapeIndex, int32_t answerIndex, uint16_t table);
int32_t isFromTable(const ShapeAnswer* answer);
int32_t SetTableCellXML(void);
DispositionMatrix* GetpDisposition(const Shaper* shaper);

// Iterators over the pending shapes (Buf) and the finished shapes (Out):
// output points as pairs of doubles x, y in internal units.
const double* GetFirstStrokeFromBuf(Shaper* shaper, int32_t* count);
const double* GetNextStrokeFromBuf(Shaper* shaper, int32_t* count);
const int32_t* GetCurrIndexesFromBuf(Shaper* shaper, int32_t* count);
const double* GetFirstStrokeFromOut(Shaper* shaper, int32_t* count);
const double* GetNextStrokeFromOut(Shaper* shaper, int32_t* count);
const int32_t* GetCurrIndexesFromOut(Shaper* shaper, int32_t* count);

#ifdef __cplusplus
}
#endif
